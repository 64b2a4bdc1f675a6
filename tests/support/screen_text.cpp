/*
 * Turns the cells of a Console into strings a test can compare. Most functions work on the row's
 * raw bytes, with trimmedRow as the base for trimmedRows and rowIsBlank, while shownRow passes
 * each cell through a GlyphSet. The console is taken by const reference throughout, so rows can be
 * read in any order.
 */
#include "support/screen_text.h"

#include <sstream>

#include "screen/glyph_set.h"

namespace quillfern::testing {

std::string trimmedRow(const Console& console, int row) {
    std::string text = console.rowText(row);
    // NUL cells count as blank too, so a row of nothing but NULs and spaces comes back empty.
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) {
        text.pop_back();
    }
    return text;
}

std::string shownRow(const Console& console, int row) {
    static const GlyphSet utf8;
    std::string text;
    for (const Cell& cell : console.row(row)) {
        text += utf8.glyph(cell);
    }
    // On an all-space row find_last_not_of gives npos, and npos + 1 wraps to 0, which yields "".
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

std::vector<std::string> trimmedRows(const Console& console, int first, int last) {
    std::vector<std::string> rows;
    for (int row = first; row <= last; ++row) {
        rows.push_back(trimmedRow(console, row));
    }
    return rows;
}

std::string checkCells(const Console& console, int row, int first, const std::string& text, int fg,
                       int bg) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const int col = first + static_cast<int>(i);
        const Cell& cell = console.cell(row, col);
        // Without the cast, a byte such as 0xC4 could be negative as a char and never equal the
        // cell's value.
        const auto want = static_cast<std::uint8_t>(text[i]);
        if (cell.ch != want || cell.colours.fg != fg || cell.colours.bg != bg) {
            std::ostringstream out;
            out << "row " << row << " col " << col << ": want 0x" << std::hex << int(want)
                << std::dec << " in " << fg << " on " << bg << ", got 0x" << std::hex
                << int(cell.ch) << std::dec << " in " << int(cell.colours.fg) << " on "
                << int(cell.colours.bg);
            return out.str();
        }
    }
    return "";
}

bool rowIsBlank(const Console& console, int row) { return trimmedRow(console, row).empty(); }

int rowWith(const Console& console, std::string_view text) {
    for (int row = 1; row <= kScreenRows; ++row) {
        if (console.rowText(row).find(text) != std::string::npos) {
            return row;
        }
    }
    // Rows count from 1, so 0 cannot be mistaken for a match.
    return 0;
}

std::vector<std::string> everyRow(const Console& console) {
    std::vector<std::string> rows;
    const auto trimmed = [](std::string row) {
        row.erase(row.find_last_not_of(' ') + 1);
        return row;
    };
    for (const ScreenRow& row : console.scrolledOff()) {
        std::string bytes;
        for (const Cell& cell : row) {
            bytes += static_cast<char>(cell.ch);
        }
        rows.push_back(trimmed(bytes));
    }
    for (int row = 1; row <= kScreenRows; ++row) {
        rows.push_back(trimmed(console.rowText(row)));
    }
    // Stops at the last row with text, so blank rows between printed ones stay.
    while (!rows.empty() && rows.back().empty()) {
        rows.pop_back();
    }
    return rows;
}

}  // namespace quillfern::testing
