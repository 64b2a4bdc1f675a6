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

const MarksRow& marksAt(const Console& console, std::size_t absolute) {
    if (absolute <= console.scrollCount()) {
        return console.scrolledOffMarks()[absolute - 1];
    }
    return console.marks(static_cast<int>(absolute - console.scrollCount()));
}

// The rows `from` to `to`, counted from the first, as the final text has
// them, each with its line end.
std::string plainRows(const Console& console, const GlyphSet& glyphs, std::size_t from,
                      std::size_t to) {
    std::string text;
    for (std::size_t row = from; row <= to; ++row) {
        text += renderRow(rowAt(console, row), marksAt(console, row), glyphs) + '\n';
    }
    return text;
}

// The last row the final text holds, counted from the first: the last
// row of the screen with anything on it, else the last one scrolled off.
std::size_t lastUsedRow(const Console& console, const GlyphSet& glyphs) {
    for (int row = kScreenRows; row >= 1; --row) {
        if (!renderRow(console.row(row), console.marks(row), glyphs).empty()) {
            return absoluteRow(console, row);
        }
    }
    return console.scrollCount();
}

}  // namespace

// The rows above the cursor's own are shown whole; the cursor's row up to
// the cursor, where the answer will stand.
std::string PlainDisplay::questionLines(const Console& console, int rows) const {
    const std::size_t row = absoluteRow(console, console.cursorRow());
    std::string text;
    for (int above = std::min(rows - 1, static_cast<int>(row) - 1); above >= 1; --above) {
        text += rowPiece(rowAt(console, row - static_cast<std::size_t>(above)), glyphs_, 1,
                         kScreenCols);
        text += '\n';
    }
    return text + renderRowToCursor(console, glyphs_);
}

// In one stream every line before the question that was not shown yet
// comes first, so that the terminal holds the run's text in order.
void PlainDisplay::showQuestion(const Console& console, int rows) {
    showAnswer(console);
    if (promptFd_ < 0) {
        return;
    }
    const std::size_t row = absoluteRow(console, console.cursorRow());
    const std::string text = oneStream_ && row > shownRows_
                                 ? plainRows(console, glyphs_, shownRows_ + 1, row - 1) +
                                       renderRowToCursor(console, glyphs_)
                                 : questionLines(console, rows);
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
    shownRows_ = std::max(shownRows_, row);
}

// A failed write has nobody left to tell: the output is the report. In one
// stream the end adds the lines after those shown with the questions.
void PlainDisplay::finish(const Console& console) {
    showAnswer(console);
    if (fd_ < 0) {
        return;
    }
    writeAll(fd_, oneStream_
                      ? plainRows(console, glyphs_, shownRows_ + 1, lastUsedRow(console, glyphs_))
                      : renderPlainText(console, glyphs_));
}

}  // namespace quillfern
