#include "screen/plain_text.h"

#include "screen/cp437.h"

namespace quillfern {

namespace {

// Colours are lost in plain text, so a row of coloured blanks is blank too.
int lastNonBlankColumn(const ScreenRow& cells) {
    for (int col = kScreenCols; col >= 1; --col) {
        if (cp437ToUtf8(cells[col - 1].ch) != " ") {
            return col;
        }
    }
    return 0;
}

void appendRow(std::string& out, const ScreenRow& cells) {
    const int last = lastNonBlankColumn(cells);
    for (int col = 1; col <= last; ++col) {
        out += cp437ToUtf8(cells[col - 1].ch);
    }
    out += '\n';
}

}  // namespace

std::string renderPlainText(const Console& console) {
    std::string out;
    for (const ScreenRow& cells : console.scrolledOff()) {
        appendRow(out, cells);
    }
    int first = 1;
    while (first <= kScreenRows && lastNonBlankColumn(console.row(first)) == 0) {
        ++first;
    }
    int last = kScreenRows;
    while (last >= first && lastNonBlankColumn(console.row(last)) == 0) {
        --last;
    }
    for (int row = first; row <= last; ++row) {
        appendRow(out, console.row(row));
    }
    return out;
}

}  // namespace quillfern
