#include "screen/glyph_set.h"

#include <gtest/gtest.h>

#include <string>

#include "screen/cp437.h"

namespace quillfern {
namespace {

constexpr const char* kAscii = "ANSI_X3.4-1968";  // the C locale's codeset
constexpr const char* kLatin1 = "ISO-8859-1";

TEST(GlyphSet, UnicodeCodesetsShowEveryDosGlyph) {
    for (const char* codeset : {"UTF-8", "utf8", "UTF8"}) {
        SCOPED_TRACE(codeset);
        const GlyphSet glyphs = GlyphSet::forCodeset(codeset);
        for (int byte = 0; byte <= 0xFF; ++byte) {
            const auto b = static_cast<std::uint8_t>(byte);
            EXPECT_EQ(glyphs.glyph(b), cp437ToUtf8(b)) << "byte " << byte;
        }
    }
}

// Each codeset's glyph for a byte: its own where it has one, else the
// ASCII look-alike.
TEST(GlyphSet, OtherCodesetsTakeTheirOwnGlyphOrAnAsciiLookAlike) {
    const struct {
        std::uint8_t byte;
        const char* what;
        std::string ascii;
        std::string latin1;
    } cases[] = {
        {'A', "letter", "A", "A"},
        {0x00, "NUL", " ", " "},
        {0xFF, "no-break space", " ", " "},
        {0xDA, "corner", "+", "+"},
        {0xC5, "cross", "+", "+"},
        {0xC1, "tee", "+", "+"},
        {0xC4, "horizontal line", "-", "-"},
        {0xCD, "double horizontal line", "-", "-"},
        {0xB3, "vertical line", "|", "|"},
        {0xBA, "double vertical line", "|", "|"},
        {0xDB, "full block", "#", "#"},
        {0xDC, "lower half block", "#", "#"},
        {0xDF, "upper half block", "#", "#"},
        {0xB0, "light shade", "#", "#"},
        {0xFE, "small square", "#", "#"},
        {0x82, "e acute", "?", "\xE9"},
        {0x81, "u diaeresis", "?", "\xFC"},
        {0xAB, "one half", "?", "\xBD"},
        {0xF8, "degree sign", "?", "\xB0"},
        {0xE1, "sharp s", "?", "\xDF"},
        {0xE3, "pi", "?", "?"},
        {0x01, "smiling face", "?", "?"},
        {0x1B, "arrow for ESC", "?", "?"},
        {0x7F, "house", "?", "?"},
    };
    const GlyphSet ascii = GlyphSet::forCodeset(kAscii);
    const GlyphSet latin1 = GlyphSet::forCodeset(kLatin1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ascii.glyph(c.byte), c.ascii);
        EXPECT_EQ(latin1.glyph(c.byte), c.latin1);
    }
}

// One byte a cell, never a control: the layout holds and nothing from a
// file can become a control sequence.
TEST(GlyphSet, EveryGlyphIsOnePrintableByteOutsideUnicode) {
    for (const char* codeset : {kAscii, kLatin1, "no such codeset"}) {
        SCOPED_TRACE(codeset);
        const GlyphSet glyphs = GlyphSet::forCodeset(codeset);
        const bool asciiOnly = std::string(codeset) != kLatin1;
        for (int byte = 0; byte <= 0xFF; ++byte) {
            const std::string_view glyph = glyphs.glyph(static_cast<std::uint8_t>(byte));
            ASSERT_EQ(glyph.size(), 1u) << "byte " << byte;
            const auto shown = static_cast<unsigned char>(glyph[0]);
            EXPECT_TRUE(shown >= 0x20 && shown != 0x7F && !(shown >= 0x80 && shown < 0xA0))
                << "byte " << byte << " shows as " << int(shown);
            if (asciiOnly) {
                EXPECT_LT(shown, 0x80) << "byte " << byte;
            }
        }
    }
}

TEST(GlyphSet, ProgressBarCellsShowByTheirGlyphHowFarTheWorkGot) {
    const Cell toDo{0xFE, Colours{1, 7}};
    const Cell done{0xFE, Colours{14, 7}};
    const Cell other{0xFE, Colours{7, 1}};
    const CellMarks bar{true, CellRole::ProgressBar};
    const CellMarks text{true, CellRole::Text};
    const struct {
        const char* codeset;
        std::string toDo;
        std::string done;
        std::string square;
    } cases[] = {
        {"UTF-8", "░", "■", "■"},
        {kLatin1, ".", "#", "#"},
        {kAscii, ".", "#", "#"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codeset);
        const GlyphSet glyphs = GlyphSet::forCodeset(c.codeset);
        EXPECT_EQ(glyphs.colourless(toDo, bar), c.toDo);
        EXPECT_EQ(glyphs.colourless(done, bar), c.done);
        // A bar cell in any other colour, and the same square as text,
        // are shown as they are.
        EXPECT_EQ(glyphs.colourless(other, bar), c.square);
        EXPECT_EQ(glyphs.colourless(toDo, text), c.square);
    }
}

// A character of a name goes out as the terminal's set has it, or as "?"
// where it lacks it; a control never, whatever the set.
TEST(GlyphSet, CharactersOfNamesInEachSetOrAQuestionMark) {
    const struct {
        char32_t character;
        const char* what;
        std::string utf8;
        std::string latin1;
        std::string ascii;
    } cases[] = {
        {0xDC, "U diaeresis", "\xC3\x9C", "\xDC", "?"},
        {0xF8, "o stroke", "\xC3\xB8", "\xF8", "?"},
        {0x3A9, "omega", "\xCE\xA9", "?", "?"},
        {0x20AC, "euro sign", "\xE2\x82\xAC", "?", "?"},
        {0x1F3B5, "musical note", "\xF0\x9F\x8E\xB5", "?", "?"},
        {0x1B, "ESC", "?", "?", "?"},
        {0x9B, "C1 CSI", "?", "?", "?"},
        {0x7F, "DEL", "?", "?", "?"},
        {0xD800, "a surrogate", "?", "?", "?"},
        {0x110000, "beyond Unicode", "?", "?", "?"},
    };
    const GlyphSet utf8 = GlyphSet::forCodeset("UTF-8");
    const GlyphSet latin1 = GlyphSet::forCodeset(kLatin1);
    const GlyphSet ascii = GlyphSet::forCodeset(kAscii);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Cell cell{'?', Colours{1, 7}, c.character};
        EXPECT_EQ(utf8.glyph(cell), c.utf8);
        EXPECT_EQ(latin1.glyph(cell), c.latin1);
        EXPECT_EQ(ascii.glyph(cell), c.ascii);
        EXPECT_EQ(latin1.colourless(cell, CellMarks{true, CellRole::Text}), c.latin1);
    }
    // A byte cell is its code page 437 glyph.
    EXPECT_EQ(utf8.glyph(Cell{0x9A, Colours{}}), "\xC3\x9C");
}

// What a set hands out for a character stays where it is while more are
// converted, and in every copy of the set, as renderers keep it.
TEST(GlyphSet, TheTextOfACharacterStaysValid) {
    const GlyphSet latin1 = GlyphSet::forCodeset(kLatin1);
    const std::string_view first = latin1.glyph(Cell{'?', Colours{}, 0xE9});
    const GlyphSet copy = latin1;
    for (char32_t c = 0xA0; c < 0x3000; ++c) {
        static_cast<void>(copy.glyph(Cell{'?', Colours{}, c}));
    }
    EXPECT_EQ(first, "\xE9");
    EXPECT_EQ(copy.glyph(Cell{'?', Colours{}, 0xE9}).data(), first.data());
}

}  // namespace
}  // namespace quillfern
