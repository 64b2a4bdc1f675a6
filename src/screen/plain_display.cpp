#include "screen/plain_display.h"

#include <algorithm>

#include "screen/console.h"
#include "screen/plain_text.h"
#include "screen/terminal_display.h"

namespace quillfern {

std::string questionText(const Console& console, const GlyphSet& glyphs) {
    std::string text;
    const int row = console.cursorRow();
    const int last = std::min(console.cursorCol() - 1, kScreenCols);
    for (int col = 1; col <= last; ++col) {
        text += glyphs.colourless(console.cell(row, col), console.marks(row)[col - 1]);
    }
    return text;
}

// A key is awaited while the cursor shows after the text of a question:
// that is when the question goes to the watching terminal, and its line is
// ended once the key has come.
void PlainDisplay::present(const Console& console) {
    const bool asking = console.cursorVisible() && console.cursorCol() > 1;
    if (promptFd_ < 0 || asking == asking_) {
        return;
    }
    asking_ = asking;
    writeAll(promptFd_, asking ? questionText(console, glyphs_) : std::string("\n"));
}

// A failed write has nobody left to tell: the output is the report.
void PlainDisplay::finish(const Console& console) {
    present(console);
    writeAll(fd_, renderPlainText(console, glyphs_));
}

}  // namespace quillfern
