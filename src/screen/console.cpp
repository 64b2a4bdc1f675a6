#include "screen/console.h"

#include <algorithm>

namespace quillfern {

namespace {
int clampTo(int value, int low, int high) { return std::clamp(value, low, high); }
}  // namespace

Console::Console() = default;

void Console::print(std::string_view bytes) {
    for (char byte : bytes) {
        if (cursorCol_ > kScreenCols) {
            if (cursorRow_ == kScreenRows) {
                continue;
            }
            newRow();
        }
        rows_[cursorRow_ - 1][cursorCol_ - 1] = Cell{static_cast<std::uint8_t>(byte), colours_};
        ++cursorCol_;
    }
}

void Console::endLine() {
    if (cursorRow_ == kScreenRows) {
        cursorCol_ = 1;
        return;
    }
    newRow();
}

void Console::newRow() {
    cursorCol_ = 1;
    if (cursorRow_ == kScrollRows) {
        scrollUp();
    } else {
        ++cursorRow_;
    }
}

void Console::scrollUp() {
    scrolledOff_.push_back(rows_[0]);
    std::move(rows_.begin() + 1, rows_.begin() + kScrollRows, rows_.begin());
    rows_[kScrollRows - 1].fill(Cell{});
}

void Console::moveTo(std::optional<int> row, std::optional<int> col) {
    if (row) {
        cursorRow_ = clampTo(*row, 1, kScreenRows);
    }
    if (col) {
        cursorCol_ = clampTo(*col, 1, kScreenCols);
    }
}

void Console::setColours(int fg, int bg) {
    setForeground(fg);
    setBackground(bg);
}

void Console::setForeground(int fg) { colours_.fg = static_cast<std::uint8_t>(fg & 0x0F); }

void Console::setBackground(int bg) { colours_.bg = static_cast<std::uint8_t>(bg & 0x07); }

std::string Console::rowText(int row) const {
    std::string text;
    text.reserve(kScreenCols);
    for (const Cell& c : rows_[row - 1]) {
        text.push_back(static_cast<char>(c.ch));
    }
    return text;
}

}  // namespace quillfern
