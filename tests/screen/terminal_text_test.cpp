#include "screen/terminal_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

namespace quillfern {
namespace {

std::optional<NameReader> reader(const char* locale) { return NameReader::forLocaleNamed(locale); }

// The stderr line may name any file: no byte of the name may steer the
// terminal, while the characters the locale reads stay as they are, and a
// backslash is doubled so that every name can be told apart.
TEST(TerminalText, NamesOnStderrCarryNoControlBytes) {
    const std::optional<NameReader> utf8 = reader("C.UTF-8");
    ASSERT_TRUE(utf8) << "the C.UTF-8 locale is missing";
    const std::pair<std::string, std::string> cases[] = {
        {"/home/ann/SONG.MOD", "/home/ann/SONG.MOD"},
        {"caf\xc3\xa9 \xe6\x9b\xb2.mod", "caf\xc3\xa9 \xe6\x9b\xb2.mod"},
        {"a\x1b]0;pwned\x07.mod", "a\\x1b]0;pwned\\x07.mod"},
        {"x\x9b"
         "2J",
         "x\\x9b2J"},
        {"c1\xc2\x9b"
         "2J",
         "c1\\xc2\\x9b2J"},
        {"tab\there", "tab\\x09here"},
        {"del\x7f", "del\\x7f"},
        {"cut\xe6\x9b", "cut\\xe6\\x9b"},
        {"back\\slash", "back\\\\slash"},
    };
    for (const auto& [name, shown] : cases) {
        EXPECT_EQ(escapedName(name, *utf8), shown);
    }
}

// What is a printable character depends on the locale: in the C locale
// no byte above 127 is one, in Latin-1 each of 0xA0 to 0xFF is.
TEST(TerminalText, NamesKeepWhatTheLocaleReadsAsPrintable) {
    struct Case {
        const char* locale;
        std::string name;
        std::string shown;
    };
    const Case cases[] = {
        {"C", "caf\xc3\xa9.mod", "caf\\xc3\\xa9.mod"},
        {"C", "plain.mod", "plain.mod"},
        {"en_US.ISO-8859-1", "caf\xe9.mod", "caf\xe9.mod"},
        {"en_US.ISO-8859-1", "c1\x9b.mod", "c1\\x9b.mod"},
    };
    for (const Case& c : cases) {
        const std::optional<NameReader> names = reader(c.locale);
        if (!names) {
            ADD_FAILURE() << "the locale " << c.locale << " is missing (scripts/setup.sh --tests)";
            continue;
        }
        EXPECT_EQ(escapedName(c.name, *names), c.shown) << c.locale;
    }
}

// The message is code page 437 as on the screen, put into the terminal's
// characters as the screen is: UTF-8 box lines, or their ASCII look-alikes.
TEST(TerminalText, ReportLinesNameTheFileThenSayWhat) {
    const NameReader names = reader("C.UTF-8").value_or(NameReader());
    struct Case {
        std::string path;
        std::string message;
        GlyphSet glyphs;
        std::string line;
    };
    const Case cases[] = {
        {"sub/six.mod", "Not a four-track module: its tag is 6CHN.", GlyphSet(),
         "quillfern: sub/six.mod: Not a four-track module: its tag is 6CHN.\n"},
        {"", "Too many parameters.", GlyphSet(), "quillfern: Too many parameters.\n"},
        {"a.mod", "\xc4\xc4\xc4 mark", GlyphSet(), "quillfern: a.mod: \u2500\u2500\u2500 mark\n"},
        {"a.mod", "\xc4\xc4\xc4 mark", GlyphSet::forCodeset("ANSI_X3.4-1968"),
         "quillfern: a.mod: --- mark\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(reportLine(c.path, c.message, names, c.glyphs), c.line);
    }
}

// A name in a listing reads as on the screen: its characters, "?" for a
// control, the code page 437 glyph of a byte that is no character.
TEST(TerminalText, NamesShownAsTheScreenShowsThem) {
    const std::optional<NameReader> utf8 = reader("C.UTF-8");
    ASSERT_TRUE(utf8);
    EXPECT_EQ(nameAsShown("\xc3\x9c"
                          "n\xc3\xaf"
                          "c.mod",
                          *utf8, GlyphSet()),
              "\xc3\x9c"
              "n\xc3\xaf"
              "c.mod");
    EXPECT_EQ(nameAsShown("a\x1b.mod", *utf8, GlyphSet()), "a?.mod");
    // 0x9A is no UTF-8 of its own: code page 437's Ü.
    EXPECT_EQ(nameAsShown("\x9a.mod", *utf8, GlyphSet()), "\xc3\x9c.mod");
    EXPECT_EQ(nameAsShown("\x9a.mod", NameReader(), GlyphSet::forCodeset("ANSI_X3.4-1968")),
              "?.mod");
}

}  // namespace
}  // namespace quillfern
