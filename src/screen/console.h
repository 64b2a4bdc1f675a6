// The 80x25 text console the program draws on: code page 437 bytes in
// colour cells, a cursor, rows 1 to 24 scrolling and row 25 fixed.
// It models the DOS console exactly as the program relies on it, so every
// screen can be checked cell by cell without a terminal. A file name is
// shown as the characters the locale reads in it, so a cell can also hold
// a character that is no code page 437 byte.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "screen/name_reader.h"

namespace quillfern {

constexpr int kScreenRows = 25;
constexpr int kScreenCols = 80;
constexpr int kScrollRows = 24;  // rows 1 to 24 scroll, row 25 never does

// Text-mode colours: foreground 0 to 15, background 0 to 7.
struct Colours {
    std::uint8_t fg = 7;
    std::uint8_t bg = 0;
    friend bool operator==(const Colours&, const Colours&) = default;
};

struct Cell {
    std::uint8_t ch = ' ';  // a code page 437 byte
    Colours colours{};
    // A character of a file name, one column wide, by its Unicode code
    // point, shown instead of `ch`; 0 for none. `ch` then holds '?', what
    // the cell reads as where only code page 437 is read.
    char32_t character = 0;
    friend bool operator==(const Cell&, const Cell&) = default;
};
// Screens, their scrolled rows and the renderers' copies hold many cells.
static_assert(sizeof(Cell) <= 8, "a cell stays small");

using ScreenRow = std::array<Cell, kScreenCols>;

// What a cell stands for, for output that cannot show its colours.
enum class CellRole : std::uint8_t {
    Text,
    ProgressBar,  // its colour tells whether the work has reached it
};

// What the renderers know of a cell beyond its glyph and colours.
struct CellMarks {
    bool written = false;  // the program printed into it; else it keeps the terminal's colours
    CellRole role = CellRole::Text;
    friend bool operator==(const CellMarks&, const CellMarks&) = default;
};

using MarksRow = std::array<CellMarks, kScreenCols>;

class Console {
public:
    Console();

    // Writes CP437 bytes at the cursor in the current colours. The rest of
    // the row is not cleared. A byte printed past column 80 first wraps to
    // the next row; on row 25 it is dropped, since that row never scrolls.
    void print(std::string_view bytes);
    // Writes a file name at the cursor as its reader reads it, as print
    // writes bytes: one cell for each character, so that no field or wrap
    // ever cuts a character in two.
    void printName(std::string_view name) { printCells(names_.cells(name)); }
    // Writes cells of a name made before, a field's part of it.
    void printCells(std::span<const NameCell> cells);
    // How file names are read from now on; at first no byte of a name is
    // read as a character, and each shows its code page 437 glyph.
    void readNamesWith(NameReader reader) { names_ = std::move(reader); }
    const NameReader& nameReader() const { return names_; }
    // Cursor to column 1 of the next row. Right after the 80th column this
    // advances one row only. On row 24 it scrolls rows 1 to 24 up.
    void endLine();
    // 1-based; a coordinate not given keeps its value.
    void moveTo(std::optional<int> row, std::optional<int> col);
    void showCursor() { cursorVisible_ = true; }
    void hideCursor() { cursorVisible_ = false; }
    void setColours(int fg, int bg);
    void setForeground(int fg);
    void setBackground(int bg);
    // The role given to the cells printed from now on.
    void setCellRole(CellRole role) { role_ = role; }

    const Cell& cell(int row, int col) const { return rows_[row - 1][col - 1]; }
    const ScreenRow& row(int row) const { return rows_[row - 1]; }
    // The row's characters as CP437 bytes, all 80 of them ('?' for a
    // character of a name).
    std::string rowText(int row) const;
    int cursorRow() const { return cursorRow_; }
    // 81 while a wrap is pending after the 80th column.
    int cursorCol() const { return cursorCol_; }
    bool cursorVisible() const { return cursorVisible_; }
    Colours colours() const { return colours_; }

    const MarksRow& marks(int row) const { return marks_[row - 1]; }
    // A number that changes whenever anything shown on the row changes
    // (glyph, colours, marks, or the row scrolling), and differs between
    // consoles: a renderer need only look again at rows whose number moved.
    std::uint64_t rowVersion(int row) const { return versions_[row - 1]; }

    // Rows that scrolled off the top, oldest first.
    const std::vector<ScreenRow>& scrolledOff() const { return scrolledOff_; }
    std::size_t scrollCount() const { return scrolledOff_.size(); }
    // Their marks, in the same order.
    const std::vector<MarksRow>& scrolledOffMarks() const { return scrolledOffMarks_; }

private:
    void put(const Cell& cell);
    void scrollUp();
    void newRow();
    void touch(int row);

    std::array<ScreenRow, kScreenRows> rows_{};
    std::array<MarksRow, kScreenRows> marks_{};
    std::array<std::uint64_t, kScreenRows> versions_{};
    std::vector<ScreenRow> scrolledOff_;
    std::vector<MarksRow> scrolledOffMarks_;
    int cursorRow_ = 1;
    int cursorCol_ = 1;
    bool cursorVisible_ = true;
    Colours colours_{};
    CellRole role_ = CellRole::Text;
    NameReader names_;
};

}  // namespace quillfern
