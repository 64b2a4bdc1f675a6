/*
 * Turns console rows into text without colours, taking each cell's text from GlyphSet::colourless.
 * Whole rows go through appendRow, which cuts trailing blanks and ends the line; text up to the
 * cursor is built apart, so its blanks stay.
 */
#include "screen/plain_text.h"

#include <algorithm>

#include "screen/terminal_text.h"

namespace quillfern {

namespace {

// Colours are lost in plain text, so a row of coloured blanks is blank too.
int lastNonBlankColumn(const ScreenRow& cells, const MarksRow& marks, const GlyphSet& glyphs) {
    for (int col = kScreenCols; col >= 1; --col) {
        // Comparing the text rather than the byte makes 0x00 and 0xFF blanks too, while a
        // progress-bar cell still to do counts as filled.
        if (glyphs.colourless(cells[col - 1], marks[col - 1]) != " ") {
            return col;
        }
    }
    return 0;
}

void appendRow(std::string& out, const ScreenRow& cells, const MarksRow& marks,
               const GlyphSet& glyphs) {
    const int last = lastNonBlankColumn(cells, marks, glyphs);
    for (int col = 1; col <= last; ++col) {
        out += glyphs.colourless(cells[col - 1], marks[col - 1]);
    }
    out += '\n';
}

}  // namespace

std::string renderPlainText(const Console& console, const GlyphSet& glyphs) {
    std::string out;
    const std::vector<ScreenRow>& scrolled = console.scrolledOff();
    for (std::size_t at = 0; at < scrolled.size(); ++at) {
        appendRow(out, scrolled[at], console.scrolledOffMarks()[at], glyphs);
    }
    // Blank rows are dropped only at the screen's top and bottom; those between filled rows, or
    // scrolled off, stay as empty lines.
    const auto isBlank = [&](int row) {
        return lastNonBlankColumn(console.row(row), console.marks(row), glyphs) == 0;
    };
    int first = 1;
    while (first <= kScreenRows && isBlank(first)) {
        ++first;
    }
    int last = kScreenRows;
    // On a blank screen first ends at kScreenRows + 1, so this loop and the next do nothing.
    while (last >= first && isBlank(last)) {
        --last;
    }
    for (int row = first; row <= last; ++row) {
        appendRow(out, console.row(row), console.marks(row), glyphs);
    }
    return out;
}

std::string renderRow(const ScreenRow& cells, const MarksRow& marks, const GlyphSet& glyphs) {
    std::string out;
    appendRow(out, cells, marks, glyphs);
    // appendRow always adds a newline, so there is one to remove even for a blank row.
    out.pop_back();
    return out;
}

std::string renderRowToCursor(const Console& console, const GlyphSet& glyphs) {
    std::string text;
    const int row = console.cursorRow();
    // With the cursor in column 6, columns 1 to 5 are taken; in column 1, none.
    const int last = std::min(console.cursorCol() - 1, kScreenCols);
    for (int col = 1; col <= last; ++col) {
        text += glyphs.colourless(console.cell(row, col), console.marks(row)[col - 1]);
    }
    return text;
}

std::string plainLines(const std::vector<std::string>& lines, const GlyphSet& glyphs) {
    std::string out;
    for (const std::string& line : lines) {
        out += cp437Text(line, glyphs) + '\n';
    }
    return out;
}

}  // namespace quillfern
