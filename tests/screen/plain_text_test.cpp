/*
 * Draws on a Console and compares the text that renderPlainText makes of it: first the rows that
 * scrolled off, then the screen without its blank rows at top and bottom, each line trimmed at its
 * end. Later tests pass a GlyphSet to see the same cells in other character sets.
 */
#include "screen/plain_text.h"

#include <gtest/gtest.h>

#include <string>

namespace quillfern {
namespace {

TEST(PlainText, ScrolledRowsThenTheScreenFromFirstToLastNonBlankRow) {
    Console console;
    for (int line = 1; line <= 26; ++line) {
        // The three blanks after each text must be gone from the result.
        console.print(line == 2 ? "" : "line " + std::to_string(line) + "   ");
        console.endLine();
    }
    // Rows 1 to 3 scrolled off; the screen now holds line 4 to line 26 on
    // rows 1 to 23, with row 24 blank. Clear rows 1 and 2 to make blank
    // rows at the top and a blank row inside.
    console.moveTo(1, 1);
    console.print(std::string(80, ' '));
    console.moveTo(2, 1);
    console.print(std::string(80, ' '));
    console.moveTo(4, 1);
    console.print(std::string(80, ' '));
    console.moveTo(25, 70);
    console.setColours(0, 7);
    console.print("end");

    std::string expected = "line 1\n\nline 3\nline 6\n\n";
    for (int line = 8; line <= 26; ++line) {
        expected += "line " + std::to_string(line) + "\n";
    }
    expected += "\n" + std::string(69, ' ') + "end\n";
    EXPECT_EQ(renderPlainText(console), expected);
}

TEST(PlainText, BlankScreenGivesNoText) {
    Console console;
    console.moveTo(12, 1);
    console.setColours(7, 1);  // coloured blanks are still blank in text
    console.print("      ");
    EXPECT_EQ(renderPlainText(console), "");
}

TEST(PlainText, ControlBytesAreShownAsTheirGlyphs) {
    Console console;
    console.moveTo(3, 1);
    // The length is given because the NUL would otherwise end the string. The NUL inside shows as
    // a space; the 0xFF at the end is a blank too and is trimmed.
    console.print(std::string("a\x1b[2Jb\x07\x9b\x00z\xff", 11));
    EXPECT_EQ(renderPlainText(console), "a←[2Jb•¢ z\n");
}

TEST(PlainText, TrailingBlanksAndNulsAreTrimmed) {
    Console console;
    console.print(std::string("x \0 \xff", 5));
    console.moveTo(2, 1);
    console.print(std::string(79, ' ') + "y");
    EXPECT_EQ(renderPlainText(console), "x\n" + std::string(79, ' ') + "y\n");
}

// A log of a run that stopped part-way shows how far the bar got.
TEST(PlainText, TheBarShowsItsCellsToDoAndDone) {
    Console console;
    console.setColours(1, 7);
    console.print("[");
    console.setCellRole(CellRole::ProgressBar);
    console.print(std::string(5, '\xFE'));
    console.moveTo(1, 2);
    console.setColours(14, 7);
    console.print(std::string(2, '\xFE'));
    console.setCellRole(CellRole::Text);
    console.moveTo(1, 7);
    console.setColours(1, 7);
    // This square has the colours of a cell to do but the role of text, so it must stay a square.
    console.print("]\xFE");
    EXPECT_EQ(renderPlainText(console), "[■■░░░]■\n");
    EXPECT_EQ(renderPlainText(console, GlyphSet::forCodeset("ANSI_X3.4-1968")), "[##...]#\n");
}

TEST(PlainText, InTheLocalesCharacterSet) {
    Console console;
    console.print("\xDA\xC4\xBF caf\x82 \x01");
    console.moveTo(2, 1);
    console.print("\xC0\xC4\xD9 \xAB");
    EXPECT_EQ(renderPlainText(console, GlyphSet::forCodeset("ANSI_X3.4-1968")),
              "+-+ caf? ?\n+-+ ?\n");
    EXPECT_EQ(renderPlainText(console, GlyphSet::forCodeset("ISO-8859-1")),
              "+-+ caf\xE9 ?\n+-+ \xBD\n");
}

TEST(PlainText, CharactersOfNamesInTheLocalesCharacterSet) {
    Console console;
    // By character, by a character Latin-1 lacks, and by byte: 0x82 is é in code page 437.
    const std::vector<NameCell> name = {NameCell{'?', 0xE9}, NameCell{'?', 0x263A}, NameCell{0x82}};
    console.printCells(name);
    EXPECT_EQ(renderPlainText(console), "\u00E9\u263A\u00E9\n");
    EXPECT_EQ(renderPlainText(console, GlyphSet::forCodeset("ISO-8859-1")), "\xE9?\xE9\n");
    EXPECT_EQ(renderPlainText(console, GlyphSet::forCodeset("ANSI_X3.4-1968")), "???\n");
}

}  // namespace
}  // namespace quillfern
