// The console as plain text, for when standard output is not a terminal:
// no escape sequences at all, only glyphs and line ends, in the locale's
// character set (UTF-8 unless told otherwise).
#pragma once

#include <string>
#include <vector>

#include "screen/console.h"
#include "screen/glyph_set.h"

namespace quillfern {

// The rows that scrolled off the top, then the screen from its first to its
// last non-blank row; each row with trailing blanks trimmed and ended by
// "\n". Every cell goes through the glyph set, so no control byte can
// appear in the text. Colours are lost, so the progress bar shows by its
// glyphs how far the work got.
std::string renderPlainText(const Console& console, const GlyphSet& glyphs = GlyphSet());

// One row in the same way, without its line end.
std::string renderRow(const ScreenRow& cells, const MarksRow& marks,
                      const GlyphSet& glyphs = GlyphSet());

// The cursor's row up to the cursor, blanks kept: a question that waits
// there.
std::string renderRowToCursor(const Console& console, const GlyphSet& glyphs = GlyphSet());

// Lines of code page 437 bytes as plain text: each byte through the same
// table, each line ended by "\n". A byte 0x0A inside a line is a glyph
// like any other, not a line end.
std::string plainLines(const std::vector<std::string>& lines, const GlyphSet& glyphs = GlyphSet());

}  // namespace quillfern
