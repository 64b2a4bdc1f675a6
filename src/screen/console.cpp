/*
 * Keeps a grid of cells and a matching grid of marks, filled one cell at a time at the cursor.
 * Both printing calls go through put, which wraps with newRow, and newRow scrolls when the cursor
 * stands on the last scrolling row. A row whose cells or marks change gets a fresh version, so a
 * renderer can skip the others.
 */
#include "screen/console.h"

#include <algorithm>
#include <atomic>

namespace quillfern {

namespace {
int clampTo(int value, int low, int high) { return std::clamp(value, low, high); }

// Shared by every console, so that no two rows anywhere ever carry the same
// version and a renderer handed another console sees every row as new.
std::uint64_t nextVersion() {
    static std::atomic<std::uint64_t> counter{0};
    return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace

Console::Console() {
    for (int row = 1; row <= kScreenRows; ++row) {
        touch(row);
    }
}

void Console::touch(int row) { versions_[row - 1] = nextVersion(); }

void Console::print(std::string_view bytes) {
    for (char byte : bytes) {
        put(Cell{static_cast<std::uint8_t>(byte), colours_});
    }
}

void Console::printCells(std::span<const NameCell> cells) {
    for (const NameCell& cell : cells) {
        put(Cell{cell.character == 0 ? cell.byte : std::uint8_t{'?'}, colours_, cell.character});
    }
}

void Console::put(const Cell& cell) {
    // The wrap waits for the next cell, so a full row followed by endLine advances once, not
    // twice.
    if (cursorCol_ > kScreenCols) {
        if (cursorRow_ == kScreenRows) {
            return;
        }
        newRow();
    }
    const CellMarks marks{true, role_};
    Cell& at = rows_[cursorRow_ - 1][cursorCol_ - 1];
    CellMarks& marked = marks_[cursorRow_ - 1][cursorCol_ - 1];
    // Marks count too: a default blank printed on an untouched cell changes only its written flag.
    if (at != cell || marked != marks) {
        at = cell;
        marked = marks;
        touch(cursorRow_);
    }
    ++cursorCol_;
}

void Console::endLine() {
    // Going on to newRow here would move the cursor to row 26, outside the arrays.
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
    // Row 1 is saved before the move below overwrites it.
    scrolledOff_.push_back(rows_[0]);
    scrolledOffMarks_.push_back(marks_[0]);
    // Rows 2 to 24 move up one; index 24, the fixed row 25, is outside the range.
    std::move(rows_.begin() + 1, rows_.begin() + kScrollRows, rows_.begin());
    std::move(marks_.begin() + 1, marks_.begin() + kScrollRows, marks_.begin());
    rows_[kScrollRows - 1].fill(Cell{});
    marks_[kScrollRows - 1].fill(CellMarks{});
    for (int row = 1; row <= kScrollRows; ++row) {
        touch(row);
    }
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

// Only the low four bits count: 17 becomes 1.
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
