// A small terminal for the renderer tests: it understands exactly the bytes
// the renderer may send and records anything else as an error, so a test
// sees both what the user would see and every stray control sequence.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillfern::testing {

struct VtCell {
    std::string glyph = " ";
    int fg = 7;  // DOS colour numbers, for comparing with the console
    int bg = 0;
    int writes = 0;  // glyphs printed into this cell
    // Printed or erased in colours the program chose; false: the
    // terminal's own colours (which may well be dark on light).
    bool ownColours = false;
};

using VtLine = std::vector<VtCell>;

class VtScreen {
public:
    VtScreen(int rows, int cols);

    void feed(std::string_view bytes);

    int rows() const { return rows_; }
    int cols() const { return cols_; }
    // 1-based, as the console counts.
    const VtCell& cell(int line, int col) const { return lines_[line - 1][col - 1]; }
    VtCell& cell(int line, int col) { return lines_[line - 1][col - 1]; }
    const VtLine& line(int line) const { return lines_[line - 1]; }
    // The glyphs of a line, trailing blanks trimmed.
    std::string text(int line) const;
    static std::string text(const VtLine& line);
    int cursorLine() const { return line_ + 1; }
    int cursorCol() const { return col_ + 1; }
    bool cursorVisible() const { return cursorVisible_; }
    bool coloursAreDefault() const { return !ownColours_; }
    // Graphic rendition sequences received, resets included.
    int renditions() const { return renditions_; }
    // Lines scrolled off the top, oldest first.
    const std::vector<VtLine>& scrollback() const { return scrollback_; }
    // Every byte or sequence the renderer must never send, and every wrap.
    const std::vector<std::string>& errors() const { return errors_; }

private:
    void lineFeed();
    void print(std::string glyph);
    std::size_t escape(std::string_view bytes, std::size_t at);
    void csi(std::string_view params, char final);
    void sgr(std::string_view params);
    std::size_t utf8(std::string_view bytes, std::size_t at);
    void error(std::string what);

    int rows_;
    int cols_;
    std::vector<VtLine> lines_;
    std::vector<VtLine> scrollback_;
    std::vector<std::string> errors_;
    int line_ = 0;
    int col_ = 0;
    bool wrapPending_ = false;
    bool cursorVisible_ = true;
    int fg_ = 7;
    int bg_ = 0;
    bool ownColours_ = false;
    int renditions_ = 0;
};

}  // namespace quillfern::testing
