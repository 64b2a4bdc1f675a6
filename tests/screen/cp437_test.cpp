/*
 * Runs cp437ToUtf8 over all 256 byte values and checks the table from several sides: known glyphs,
 * ASCII standing for itself, no controls, no glyph used twice, one terminal column each. A strict
 * UTF-8 decoder of the tests' own judges each glyph, so a badly formed entry fails by itself. The
 * column test needs the C.UTF-8 locale and is skipped without it.
 */
#include "screen/cp437.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <cwchar>
#include <optional>
#include <set>
#include <string>

namespace quillfern {
namespace {

// The single code point `text` encodes, or nothing when it is not exactly
// one well-formed, shortest-form UTF-8 sequence.
std::optional<std::uint32_t> onlyCodePoint(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    const auto lead = static_cast<std::uint8_t>(text[0]);
    std::size_t length = 0;
    std::uint32_t point = 0;
    if (lead < 0x80) {
        length = 1;
        point = lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        point = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        point = lead & 0x0F;
    } else {
        return std::nullopt;  // nothing in the table needs four bytes
    }
    // Checked before the loop so that text[i] stays in range; it also turns away anything after
    // the first sequence.
    if (text.size() != length) {
        return std::nullopt;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<std::uint8_t>(text[i]);
        if ((next & 0xC0) != 0x80) {
            return std::nullopt;
        }
        // Each continuation byte adds six bits: for E2 94 80 the point goes 0x02, 0x94, 0x2500.
        point = (point << 6) | (next & 0x3F);
    }
    // Indexed by length, so entry 0 is only a filler. C0 AF decodes to 0x2F, which is below 0x80
    // for two bytes and is refused as overlong.
    const std::uint32_t smallest[] = {0, 0, 0x80, 0x800};
    if (point < smallest[length] || (point >= 0xD800 && point <= 0xDFFF)) {
        return std::nullopt;
    }
    return point;
}

TEST(Cp437, KnownGlyphs) {
    const struct {
        std::uint8_t byte;
        std::string_view glyph;
    } cases[] = {
        {0xC4, "─"}, {0xDA, "┌"}, {0xDC, "▄"}, {0xDF, "▀"}, {0xDB, "█"}, {0xFE, "■"},
        {0xB3, "│"}, {0xD9, "┘"}, {0xC1, "┴"}, {0x01, "☺"}, {0x1B, "←"}, {0x00, " "},
        {0xFF, " "}, {0x7F, "⌂"}, {0x80, "Ç"}, {0x9B, "¢"}, {0x07, "•"}, {0x0A, "◙"},
        {0x0D, "♪"}, {0x1F, "▼"}, {0xB0, "░"}, {0xCD, "═"}, {0xE1, "ß"}, {0xFA, "·"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cp437ToUtf8(c.byte), c.glyph) << "byte " << int{c.byte};
    }
}

TEST(Cp437, AsciiBytesStandForThemselves) {
    for (int byte = 0x20; byte <= 0x7E; ++byte) {
        EXPECT_EQ(cp437ToUtf8(static_cast<std::uint8_t>(byte)),
                  std::string(1, static_cast<char>(byte)));
    }
}

TEST(Cp437, EveryByteIsOnePrintableCodePointAndNoControl) {
    // The counter is an int because a std::uint8_t would wrap from 0xFF to 0 and the loop would
    // never end.
    for (int byte = 0; byte <= 0xFF; ++byte) {
        const std::string_view glyph = cp437ToUtf8(static_cast<std::uint8_t>(byte));
        const std::optional<std::uint32_t> point = onlyCodePoint(glyph);
        // An ASSERT, as the lines below dereference the optional.
        ASSERT_TRUE(point.has_value()) << "byte " << byte;
        EXPECT_FALSE(*point < 0x20 || (*point >= 0x7F && *point <= 0x9F)) << "byte " << byte;
        // No-break space, soft hyphen and the like must not slip in either.
        EXPECT_FALSE(*point == 0xA0 || *point == 0xAD) << "byte " << byte;
    }
}

// A slip in the table shows as a glyph used twice; only the three bytes
// DOS shows as a plain blank share one.
TEST(Cp437, OnlyTheBlankBytesShareAGlyph) {
    std::set<std::string_view> seen;
    for (int byte = 0; byte <= 0xFF; ++byte) {
        if (byte == 0x00 || byte == 0x20 || byte == 0xFF) {
            EXPECT_EQ(cp437ToUtf8(static_cast<std::uint8_t>(byte)), " ");
            continue;
        }
        // insert gives false in second when an earlier byte already had this glyph.
        EXPECT_TRUE(seen.insert(cp437ToUtf8(static_cast<std::uint8_t>(byte))).second)
            << "byte " << byte;
    }
}

TEST(Cp437, EveryGlyphTakesOneTerminalColumn) {
    // A null locale only asks for the current name. It is copied because the next setlocale call
    // may overwrite the string.
    const std::string previous = std::setlocale(LC_CTYPE, nullptr);
    if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) {
        GTEST_SKIP() << "no C.UTF-8 locale";
    }
    for (int byte = 0; byte <= 0xFF; ++byte) {
        const std::string_view glyph = cp437ToUtf8(static_cast<std::uint8_t>(byte));
        wchar_t wide = 0;
        std::mbstate_t state{};
        // Equal to the whole size means one complete character; the error results of mbrtowc are
        // huge values and fail here too.
        ASSERT_EQ(std::mbrtowc(&wide, glyph.data(), glyph.size(), &state), glyph.size())
            << "byte " << byte;
        EXPECT_EQ(wcwidth(wide), 1) << "byte " << byte;
    }
    std::setlocale(LC_CTYPE, previous.c_str());
}

}  // namespace
}  // namespace quillfern
