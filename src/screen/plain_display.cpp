#include "screen/plain_display.h"

#include <algorithm>

#include "screen/console.h"
#include "screen/cp437.h"
#include "screen/plain_text.h"
#include "screen/terminal_display.h"

namespace quillfern {

std::string questionText(const Console& console) {
    std::string text;
    const int last = std::min(console.cursorCol() - 1, kScreenCols);
    for (int col = 1; col <= last; ++col) {
        text += cp437ToUtf8(console.cell(console.cursorRow(), col).ch);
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
    writeAll(promptFd_, asking ? questionText(console) : std::string("\n"));
}

// A failed write has nobody left to tell: the output is the report.
void PlainDisplay::finish(const Console& console) {
    present(console);
    writeAll(fd_, renderPlainText(console));
}

}  // namespace quillfern
