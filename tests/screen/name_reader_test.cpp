/*
 * Checks how a NameReader cuts the bytes of a name into parts, which tell what was decoded where,
 * and into cells, which tell what to show. The same bytes are read in different codesets to show
 * that the locale decides the outcome, and a reader without a locale decodes nothing. Small
 * builders make the expected values, and tests that need a locale skip when the system lacks it.
 */
#include "screen/name_reader.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace quillfern {

// Googletest finds PrintTo by argument-dependent lookup, which does not look into the unnamed
// namespace, so both overloads stand outside it. A combining accent at offset 1 prints as {1+2
// U+301 printable 0}, an undecoded byte at 0 as {0+1}.
void PrintTo(const NamePart& part, std::ostream* out) {
    *out << "{" << part.offset << "+" << part.length;
    if (part.decoded) {
        *out << " U+" << std::hex << std::uppercase << unsigned(part.character) << std::dec
             << (part.printable ? " printable" : " control") << " " << part.columns;
    }
    *out << "}";
}

// The cast keeps the byte from being printed as a raw character, which could be a control: the
// cell of 0xDC prints as {63 U+dc}.
void PrintTo(const NameCell& cell, std::ostream* out) {
    *out << "{" << unsigned(cell.byte) << " U+" << std::hex << unsigned(cell.character) << std::dec
         << "}";
}

namespace {

// Made by the tests' own setup; a test that needs it skips without it.
constexpr const char* kLatin1Locale = "en_US.ISO-8859-1";

// A byte that decodes to nothing is a part of length 1 on its own, with the remaining fields left
// at their defaults.
NamePart undecoded(std::size_t offset) { return NamePart{offset, 1}; }

NamePart character(std::size_t offset, std::size_t length, char32_t c, bool printable,
                   int columns) {
    return NamePart{offset, length, true, c, printable, columns};
}

NameCell byte(std::uint8_t b) { return NameCell{b}; }
// A decoded character beyond ASCII travels in the second field, with '?' as the byte beside it.
NameCell shown(char32_t c) { return NameCell{'?', c}; }
// Stands for a character that was decoded but cannot be shown in one column. It equals the cell of
// a real question mark in a name.
const NameCell kQuestionMark{'?'};

TEST(NameReader, Utf8PartsTellEachCharacterItsPrintabilityAndWidth) {
    const std::optional<NameReader> utf8 = NameReader::forLocaleNamed("C.UTF-8");
    if (!utf8) {
        GTEST_SKIP() << "the locale C.UTF-8 is not installed";
    }
    struct Case {
        const char* what;
        std::string name;
        std::vector<NamePart> parts;
    };
    // After a failure reading resumes at the very next byte. In C3 C3 9C the first C3 lacks its
    // continuation byte and is given up alone; the second one with 9C gives (0x03 << 6) | 0x1C =
    // 0xDC. Controls carry -1 columns, the value wcwidth has for what is not printable.
    const Case cases[] = {
        {"ASCII", "a.", {character(0, 1, 'a', true, 1), character(1, 1, '.', true, 1)}},
        {"two bytes", "\xC3\x9C", {character(0, 2, 0xDC, true, 1)}},
        {"three bytes, wide", "\xE6\x9B\xB2", {character(0, 3, 0x66F2, true, 2)}},
        {"four bytes, wide", "\xF0\x9F\x98\x80", {character(0, 4, 0x1F600, true, 2)}},
        {"combining",
         "e\xCC\x81",
         {character(0, 1, 'e', true, 1), character(1, 2, 0x301, true, 0)}},
        {"controls",
         "\x1B\x07\x7F",
         {character(0, 1, 0x1B, false, -1), character(1, 1, 0x07, false, -1),
          character(2, 1, 0x7F, false, -1)}},
        {"a C1 control", "\xC2\x9B", {character(0, 2, 0x9B, false, -1)}},
        {"a lone continuation byte",
         "\x9B"
         "a",
         {undecoded(0), character(1, 1, 'a', true, 1)}},
        {"a sequence the name breaks off",
         "a\xE6\x9B",
         {character(0, 1, 'a', true, 1), undecoded(1), undecoded(2)}},
        {"a sequence broken by a new one",
         "\xC3\xC3\x9C",
         {undecoded(0), character(1, 2, 0xDC, true, 1)}},
        {"an overlong slash", "\xC0\xAF", {undecoded(0), undecoded(1)}},
        {"a surrogate", "\xED\xA0\x80", {undecoded(0), undecoded(1), undecoded(2)}},
        {"beyond Unicode",
         "\xF4\x90\x80\x80",
         {undecoded(0), undecoded(1), undecoded(2), undecoded(3)}},
        {"five bytes",
         "\xF8\x88\x80\x80\x80",
         {undecoded(0), undecoded(1), undecoded(2), undecoded(3), undecoded(4)}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utf8->parts(c.name), c.parts) << c.what;
    }
}

TEST(NameReader, CellsShowPrintableOneColumnCharactersAndQuestionMarksForTheRest) {
    const std::optional<NameReader> utf8 = NameReader::forLocaleNamed("C.UTF-8");
    if (!utf8) {
        GTEST_SKIP() << "the locale C.UTF-8 is not installed";
    }
    // "Ü", "é" as e and a combining accent, a wide character, ESC, a
    // lone 0x9B and 0xFE that are no UTF-8, and a C1 control.
    const std::string name =
        "\xC3\x9C"
        "e\xCC\x81"
        "\xE6\x9B\xB2"
        "\x1B["
        "\x9B\xFE"
        "\xC2\x9B"
        "z";
    // Fifteen bytes give ten cells. The accent takes no column and the wide character two, so each
    // becomes one question mark, as do the controls; 0x9B and 0xFE decode to nothing and stay as
    // bytes.
    const std::vector<NameCell> cells = {
        shown(0xDC), byte('e'),  kQuestionMark, kQuestionMark, kQuestionMark,
        byte('['),   byte(0x9B), byte(0xFE),    kQuestionMark, byte('z'),
    };
    EXPECT_EQ(utf8->cells(name), cells);
}

// The same bytes read in three locales: as UTF-8, as Latin-1, where every
// byte is a character and those from 0x80 to 0x9F are controls, and in the
// C locale, where no byte from 0x80 up is a character.
TEST(NameReader, EachLocaleReadsTheSameBytesInItsOwnCodeset) {
    const std::optional<NameReader> utf8 = NameReader::forLocaleNamed("C.UTF-8");
    if (!utf8) {
        GTEST_SKIP() << "the locale C.UTF-8 is not installed";
    }
    const std::optional<NameReader> latin1 = NameReader::forLocaleNamed(kLatin1Locale);
    if (!latin1) {
        GTEST_SKIP() << "the locale " << kLatin1Locale << " is not installed";
    }
    const std::optional<NameReader> ascii = NameReader::forLocaleNamed("C");
    if (!ascii) {
        GTEST_SKIP() << "the locale C is not installed";
    }
    const std::string utf8Name = "\xC3\x9Cn\x01";
    EXPECT_EQ(utf8->cells(utf8Name),
              (std::vector<NameCell>{shown(0xDC), byte('n'), kQuestionMark}));
    EXPECT_EQ(latin1->cells(utf8Name),
              (std::vector<NameCell>{shown(0xC3), kQuestionMark, byte('n'), kQuestionMark}));
    EXPECT_EQ(ascii->cells(utf8Name),
              (std::vector<NameCell>{byte(0xC3), byte(0x9C), byte('n'), kQuestionMark}));
    const std::string latin1Name = "\xDCn\xEF";
    EXPECT_EQ(latin1->cells(latin1Name),
              (std::vector<NameCell>{shown(0xDC), byte('n'), shown(0xEF)}));
    // DC would open a two-byte sequence but 'n' does not continue it, and EF stands at the end
    // with nothing after it, so both stay bytes.
    EXPECT_EQ(utf8->cells(latin1Name), (std::vector<NameCell>{byte(0xDC), byte('n'), byte(0xEF)}));
    EXPECT_EQ(latin1->parts(latin1Name)[0], character(0, 1, 0xDC, true, 1));
}

TEST(NameReader, WithoutALocaleEveryByteIsItsCodePage437Glyph) {
    const NameReader dos;
    const std::string name =
        "\xC3\x9C\x1B"
        "a";
    EXPECT_EQ(dos.parts(name),
              (std::vector<NamePart>{undecoded(0), undecoded(1), undecoded(2), undecoded(3)}));
    // Even 0x1B stays a byte cell here: without a decoded character there is no control to
    // replace.
    EXPECT_EQ(dos.cells(name),
              (std::vector<NameCell>{byte(0xC3), byte(0x9C), byte(0x1B), byte('a')}));
    EXPECT_EQ(dos.cells(""), std::vector<NameCell>{});
}

TEST(NameReader, ALocaleNotInstalledIsNone) {
    EXPECT_FALSE(NameReader::forLocaleNamed("xx_NOWHERE.UTF-8").has_value());
}

}  // namespace
}  // namespace quillfern
