// Code page 437 in the terminal's character set. A UTF-8 terminal shows
// every glyph as DOS drew it; any other character set shows each glyph it
// has, and an ASCII look-alike for the rest, so that every cell is still
// one column wide and the frames stand where they belong. The characters
// of file names go out the same way: as themselves where the set has them,
// else as "?".
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "screen/console.h"

namespace quillfern {

// The ASCII stand-in for a glyph a character set lacks: frames from
// "+ - |", blocks and shades "#", any other glyph "?"; printable ASCII is
// itself and the blanks (0x00, 0xFF) a blank.
char asciiLookAlike(std::uint8_t byte);

class GlyphSet {
public:
    // UTF-8.
    GlyphSet();
    // A codeset as nl_langinfo(CODESET) names it ("UTF-8", "ISO-8859-1",
    // "ANSI_X3.4-1968"). One it cannot convert to gives pure ASCII.
    static GlyphSet forCodeset(std::string_view codeset);
    // The codeset of the locale the program runs in (LC_CTYPE as set at
    // start-up).
    static GlyphSet forLocale();

    std::string_view glyph(std::uint8_t byte) const;
    // What the cell shows: its code page 437 glyph, or its character.
    std::string_view glyph(const Cell& cell) const;
    // What a cell shows where colours cannot be shown: a progress-bar cell
    // tells by its glyph whether the work has reached it (░ still to do,
    // ■ done; "." and "#" without them).
    std::string_view colourless(const Cell& cell, const CellMarks& marks) const;

private:
    static constexpr std::size_t kBarToDo = 256;
    static constexpr std::size_t kBarDone = 257;
    struct Tables;

    explicit GlyphSet(std::shared_ptr<Tables> tables) : tables_{std::move(tables)} {}

    // Shared between copies, so the texts handed out stay valid for as long
    // as any copy lives.
    std::shared_ptr<Tables> tables_;
};

}  // namespace quillfern
