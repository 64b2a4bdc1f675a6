// Reading the console model back in tests.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "screen/console.h"

namespace quillfern::testing {

// The row's text with trailing blanks trimmed.
std::string trimmedRow(const Console& console, int row);
// The row as a UTF-8 terminal shows it, code page 437 glyphs and the
// characters of names alike, trailing blanks trimmed.
std::string shownRow(const Console& console, int row);
// Rows first..last, trimmed.
std::vector<std::string> trimmedRows(const Console& console, int first, int last);
// Every cell of `row` from column `first` for `text.size()` columns holds
// `text` in colours fg on bg; returns a description of the first mismatch
// or "" when all match.
std::string checkCells(const Console& console, int row, int first, const std::string& text, int fg,
                       int bg);
// Whether `row` holds nothing but blanks.
bool rowIsBlank(const Console& console, int row);
// The first row that holds `text`, or 0 when none does.
int rowWith(const Console& console, std::string_view text);
// Every row the run printed, the scrolled ones first, trailing blanks
// trimmed; the screen's blank rows below the last one dropped.
std::vector<std::string> everyRow(const Console& console);

}  // namespace quillfern::testing
