// Text for the terminal that reads the program's lines beside the screen
// (stdout's listing, stderr's reports): code page 437 text and file names
// put into the locale's character set, as the screen puts them.
#pragma once

#include <string>
#include <string_view>

#include "screen/glyph_set.h"
#include "screen/name_reader.h"

namespace quillfern {

// Code page 437 bytes in the glyph set's characters, as the screen shows
// them (ASCII look-alikes where the set lacks a glyph).
std::string cp437Text(std::string_view text, const GlyphSet& glyphs);

// A file name as the screen shows it: the characters the locale reads in
// it, "?" for one that is no printable character one column wide, and the
// code page 437 glyph of a byte that is no character.
std::string nameAsShown(std::string_view name, const NameReader& names, const GlyphSet& glyphs);

// A file name that a script can tell apart from any other: its printable
// characters as they are, every other byte as \xHH, a backslash as \\. No
// byte of it can steer the terminal.
std::string escapedName(std::string_view name, const NameReader& names);

// One line for stderr, with its line end: "quillfern: PATH: MESSAGE", or
// "quillfern: MESSAGE" when it is about no file. The path is a name's
// bytes, the message code page 437 as on the screen.
std::string reportLine(std::string_view path, std::string_view message, const NameReader& names,
                       const GlyphSet& glyphs);

}  // namespace quillfern
