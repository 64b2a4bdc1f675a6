// Shows the console model live in a real terminal, inline below earlier
// output, as DOS did: the 25 rows start at the line where the program was
// started and earlier output scrolls up to make room. The renderer only
// produces the bytes to write; it never touches the terminal itself.
//
// It never knows absolute terminal lines. It keeps the terminal cursor's
// place in model coordinates and moves only relatively (up, down, newline)
// and to absolute columns, so it works wherever the region happens to lie.
// A terminal smaller than 80x25 is cropped: columns from the right, rows
// from the top, so row 25 stays visible. Nothing is ever written past the
// terminal's last column and the terminal never wraps a line.
//
// Every cell the program wrote is drawn in its own colours, blanks
// included, so the screen looks the same on a light terminal; cells it
// never wrote keep the terminal's own colours. Glyphs go out in the
// terminal's character set.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "screen/console.h"
#include "screen/glyph_set.h"

namespace quillfern {

struct TerminalSize {
    int rows;
    int cols;
};

// How the terminal shows what it is sent.
struct Appearance {
    GlyphSet glyphs;  // its character set
    // False: no colour is ever sent (NO_COLOR); the progress bar then
    // tells by its glyphs how far the work got.
    bool colours = true;
};

class TerminalRenderer {
public:
    explicit TerminalRenderer(TerminalSize size, Appearance appearance = {});

    // Makes room for the region from the current line down and clears it.
    std::string begin();
    // The bytes that bring the terminal up to date with the console: rows
    // that scrolled off since the last update, then the changed cells, then
    // the cursor. Starts with begin() when that has not been sent yet.
    std::string update(const Console& console);
    // A last update, then default colours, the cursor shown and the cursor
    // at column 1 of the line below everything shown, for the shell prompt.
    // Nothing is to be rendered after it.
    std::string finish(const Console& console);
    // The terminal changed size: the next update redraws every visible cell.
    void resize(TerminalSize size);
    // The same, when the terminal has told the cursor's line (1-based):
    // the region is placed anew around it, kept inside the terminal, and
    // the bytes returned put the cursor on the region's first shown line.
    // Terminals move their contents differently on a resize, so only a
    // line the terminal itself reports can be relied on.
    std::string resizeAt(TerminalSize size, int cursorLine);

private:
    // A cell as the terminal shows it: the text sent for its glyph, and its
    // colours (none: the terminal's own). Bytes that look alike compare
    // alike, so a NUL where a blank stands is not sent again.
    struct Look {
        std::string_view glyph = " ";
        std::optional<Colours> pen;
        friend bool operator==(const Look&, const Look&) = default;
    };
    struct ShadowCell {
        Look look;
        bool known = false;
    };
    using ShadowRow = std::array<ShadowCell, kScreenCols>;

    Look lookOf(const Cell& cell, const CellMarks& marks) const;
    void clearShadow();
    void forgetDrawnRows();
    bool rowLooksBlank(const Console& console, int row) const;
    void moveTo(std::string& out, int row, int col);
    void setPen(std::string& out, const std::optional<Colours>& pen);
    void drawRow(std::string& out, int row, const ScreenRow& cells, const MarksRow& marks);
    void writeCell(std::string& out, int row, int col, const Look& look);
    void slide(std::string& out);
    void placeCursor(std::string& out, const Console& console);

    TerminalSize size_;
    Appearance appearance_;
    int topRow_ = 1;               // first model row the terminal shows
    int shownCols_ = kScreenCols;  // model columns the terminal shows
    std::array<ShadowRow, kScreenRows> shadow_{};
    // The console's row versions as last drawn: a row whose version has not
    // moved since is not compared again. 0: not drawn since the shadow
    // changed under it.
    std::array<std::uint64_t, kScreenRows> drawnVersions_{};
    // The terminal cursor in model coordinates. A column outside the shown
    // ones stands for a column not to be relied on (a wrap pending after the
    // last terminal column, or a resize), so the next move sets the column.
    int row_ = 1;
    int col_ = 1;
    std::optional<Colours> pen_;  // empty: the terminal's default colours
    std::optional<bool> cursorShown_;
    std::size_t scrollsShown_ = 0;
    bool begun_ = false;
};

}  // namespace quillfern
