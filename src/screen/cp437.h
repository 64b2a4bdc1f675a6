// Code page 437 as the terminal shows it. Every byte maps to one printable
// character one column wide, so no byte of a file name or a module title can
// ever reach the terminal as a control sequence.
#pragma once

#include <cstdint>
#include <string_view>

namespace quillfern {

// The UTF-8 text of the glyph DOS shows for `byte`. 0x00 and 0xFF (no-break
// space) are shown as a plain blank, 0x01 to 0x1F and 0x7F as their pictures.
std::string_view cp437ToUtf8(std::uint8_t byte);

}  // namespace quillfern
