// The console as plain UTF-8 text, for when standard output is not a
// terminal: no escape sequences at all, only glyphs and line ends.
#pragma once

#include <string>

#include "screen/console.h"

namespace quillfern {

// The rows that scrolled off the top, then the screen from its first to its
// last non-blank row; each row with trailing blanks trimmed and ended by
// "\n". Every byte goes through the CP437 table, so no control byte can
// appear in the text.
std::string renderPlainText(const Console& console);

}  // namespace quillfern
