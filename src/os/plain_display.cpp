#include "os/plain_display.h"

#include <algorithm>

#include "os/write_all.h"
#include "screen/console.h"
#include "screen/plain_text.h"

namespace quillfern {

namespace {

// Rows are counted from the first the console ever had, so a question's
// row is still found once later lines have scrolled it away.
std::size_t absoluteRow(const Console& console, int row) {
    return console.scrollCount() + static_cast<std::size_t>(row);
}

const ScreenRow& rowAt(const Console& console, std::size_t absolute) {
    if (absolute <= console.scrollCount()) {
        return console.scrolledOff()[absolute - 1];
    }
    return console.row(static_cast<int>(absolute - console.scrollCount()));
}

// Columns `from` to `to` of a row in the terminal's character set,
// trailing blanks dropped.
std::string rowPiece(const ScreenRow& cells, const GlyphSet& glyphs, int from, int to) {
    std::string text;
    std::string blanks;
    for (int col = from; col <= to; ++col) {
        const std::string_view glyph = glyphs.glyph(cells[col - 1]);
        if (glyph == " ") {
            blanks += ' ';
            continue;
        }
        text += blanks;
        blanks.clear();
        text += glyph;
    }
    return text;
}

}  // namespace

std::string questionText(const Console& console, const GlyphSet& glyphs) {
    std::string text;
    const int row = console.cursorRow();
    const int last = std::min(console.cursorCol() - 1, kScreenCols);
    for (int col = 1; col <= last; ++col) {
        text += glyphs.colourless(console.cell(row, col), console.marks(row)[col - 1]);
    }
    return text;
}

// The rows above the cursor's own are shown whole; the cursor's row up to
// the cursor, where the answer will stand.
void PlainDisplay::showQuestion(const Console& console, int rows) {
    showAnswer(console);
    if (promptFd_ < 0) {
        return;
    }
    const std::size_t row = absoluteRow(console, console.cursorRow());
    std::string text;
    for (int above = std::min(rows - 1, static_cast<int>(row) - 1); above >= 1; --above) {
        text += rowPiece(rowAt(console, row - static_cast<std::size_t>(above)), glyphs_, 1,
                         kScreenCols);
        text += '\n';
    }
    text += questionText(console, glyphs_);
    writeAll(promptFd_, text);
    asked_ = AskedQuestion{row, console.cursorCol()};
}

// While the key is awaited (the cursor shows) a present only redraws; once
// the answer is on the screen it follows the question and ends its line.
void PlainDisplay::present(const Console& console) {
    if (!console.cursorVisible()) {
        showAnswer(console);
    }
}

void PlainDisplay::showAnswer(const Console& console) {
    if (!asked_) {
        return;
    }
    // A question that filled its row has its answer at the next one.
    std::size_t row = asked_->row;
    int col = asked_->answerCol;
    if (col > kScreenCols) {
        ++row;
        col = 1;
    }
    const std::size_t rowsSoFar = absoluteRow(console, kScrollRows);
    const std::string answer =
        row <= rowsSoFar ? rowPiece(rowAt(console, row), glyphs_, col, kScreenCols) : std::string{};
    asked_.reset();
    writeAll(promptFd_, answer + "\n");
}

// A failed write has nobody left to tell: the output is the report.
void PlainDisplay::finish(const Console& console) {
    showAnswer(console);
    if (fd_ >= 0) {
        writeAll(fd_, renderPlainText(console, glyphs_));
    }
}

}  // namespace quillfern
