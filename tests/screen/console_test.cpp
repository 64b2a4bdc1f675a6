/*
 * Pins down the behaviour of the 25 by 80 screen model: where text lands, when rows wrap and
 * scroll, and what is recorded about each cell for those who draw it. Rows 1 to 24 scroll as one
 * block, and what leaves the top is kept with its marks, while row 25 stands apart. Rows and
 * columns count from 1 in cell() and moveTo(), but marks() and scrolledOff() return rows that are
 * indexed from 0. Row versions tell whether a row has changed without comparing its cells.
 */
#include "screen/console.h"

#include <gtest/gtest.h>

#include "support/screen_text.h"

namespace quillfern {
namespace {

using testing::trimmedRow;

TEST(Console, PrintWritesAtTheCursorAndLeavesTheRestOfTheRow) {
    Console console;
    console.print("ABCDEFGH");
    console.moveTo(1, 3);
    console.setColours(14, 1);
    console.print("xy");
    EXPECT_EQ(trimmedRow(console, 1), "ABxyEFGH");
    EXPECT_EQ(console.cell(1, 3).colours, (Colours{14, 1}));
    // Only the overwritten cells take the new colours; the E after them keeps the default 7 on 0.
    EXPECT_EQ(console.cell(1, 5).colours, (Colours{7, 0}));
    EXPECT_EQ(console.cursorCol(), 5);
}

TEST(Console, LineEndRightAfterTheEightiethColumnAdvancesOneRow) {
    Console console;
    console.print(std::string(80, 'x'));
    // The wrap waits until another character needs it, so endLine moves once, to row 2. Had the
    // cursor wrapped at once, the line end would leave row 2 blank.
    EXPECT_EQ(console.cursorRow(), 1);
    console.endLine();
    console.print("next");
    EXPECT_EQ(console.cursorRow(), 2);
    EXPECT_EQ(trimmedRow(console, 2), "next");
}

TEST(Console, PrintingPastTheEightiethColumnWrapsToTheNextRow) {
    Console console;
    console.print(std::string(80, 'x') + "yz");
    EXPECT_EQ(trimmedRow(console, 2), "yz");
    EXPECT_EQ(console.cursorRow(), 2);
    EXPECT_EQ(console.cursorCol(), 3);
}

TEST(Console, LineEndOnRow24ScrollsRowsOneTo24AndKeepsRow25) {
    Console console;
    console.moveTo(25, 1);
    console.print("bottom");
    console.moveTo(1, 1);
    // The first 23 line ends only move the cursor down; the 24th, given on row 24, scrolls, so
    // "row 1" leaves the top and goes to scrolledOff().
    for (int row = 1; row <= 24; ++row) {
        console.print("row " + std::to_string(row));
        console.endLine();
    }
    ASSERT_EQ(console.scrollCount(), 1u);
    EXPECT_EQ(console.cursorRow(), 24);
    EXPECT_EQ(trimmedRow(console, 1), "row 2");
    EXPECT_EQ(trimmedRow(console, 23), "row 24");
    EXPECT_EQ(trimmedRow(console, 24), "");
    EXPECT_EQ(trimmedRow(console, 25), "bottom");
    EXPECT_EQ(console.scrolledOff()[0][0].ch, 'r');
    EXPECT_EQ(console.scrolledOff()[0][4].ch, '1');
}

TEST(Console, Row25NeverScrolls) {
    Console console;
    console.moveTo(24, 1);
    console.print("above");
    console.moveTo(25, 75);
    // Six characters fit, in columns 75 to 80; the other four are dropped, neither wrapping nor
    // overwriting column 80.
    console.print("0123456789");
    console.endLine();
    EXPECT_EQ(console.scrollCount(), 0u);
    EXPECT_EQ(console.rowText(25).substr(74), "012345");
    EXPECT_EQ(console.cursorRow(), 25);
    EXPECT_EQ(trimmedRow(console, 24), "above");
}

TEST(Console, MoveKeepsTheCoordinateNotGiven) {
    Console console;
    console.moveTo(5, 12);
    console.moveTo(24, std::nullopt);
    EXPECT_EQ(console.cursorRow(), 24);
    EXPECT_EQ(console.cursorCol(), 12);
    console.moveTo(std::nullopt, 3);
    EXPECT_EQ(console.cursorRow(), 24);
    EXPECT_EQ(console.cursorCol(), 3);
}

TEST(Console, SettingTheForegroundAloneKeepsTheBackground) {
    Console console;
    console.setColours(1, 7);
    console.setForeground(14);
    EXPECT_EQ(console.colours(), (Colours{14, 7}));
    console.setBackground(0);
    EXPECT_EQ(console.colours(), (Colours{14, 0}));
}

// Marks for the renderers: which cells the program wrote and what they
// stand for; they travel with their row when it scrolls.
TEST(Console, PrintedCellsAreMarkedWithTheirRoleAndScrollWithTheirRow) {
    Console console;
    EXPECT_EQ(console.marks(1)[0], CellMarks{});
    console.print("a ");
    console.setCellRole(CellRole::ProgressBar);
    console.print("\xFE");
    console.setCellRole(CellRole::Text);
    console.print("b");
    const CellMarks text{true, CellRole::Text};
    EXPECT_EQ(console.marks(1)[0], text);
    EXPECT_EQ(console.marks(1)[1], text);  // a blank is written too
    EXPECT_EQ(console.marks(1)[2], (CellMarks{true, CellRole::ProgressBar}));
    EXPECT_EQ(console.marks(1)[3], text);
    EXPECT_EQ(console.marks(1)[4], CellMarks{});

    // The scroll takes row 1 off the top with its marks and moves "low" up to row 23. The new row
    // 24 must count as unwritten, unlike the blank printed above, which was marked.
    console.moveTo(24, 1);
    console.print("low");
    console.endLine();  // scrolls once
    ASSERT_EQ(console.scrolledOffMarks().size(), 1u);
    EXPECT_EQ(console.scrolledOffMarks()[0][2].role, CellRole::ProgressBar);
    EXPECT_TRUE(console.marks(23)[0].written);
    for (int col = 1; col <= kScreenCols; ++col) {
        EXPECT_EQ(console.marks(24)[col - 1], CellMarks{}) << "col " << col;
    }
}

TEST(Console, RowVersionMovesExactlyWhenTheRowChanges) {
    Console console;
    console.print("same");
    const std::uint64_t first = console.rowVersion(1);
    const std::uint64_t other = console.rowVersion(2);

    console.moveTo(1, 1);
    console.print("same");
    EXPECT_EQ(console.rowVersion(1), first) << "the same text again changes nothing";
    console.moveTo(1, 1);
    console.setColours(7, 1);
    console.print("s");
    const std::uint64_t recoloured = console.rowVersion(1);
    EXPECT_NE(recoloured, first) << "a colour alone is a change";
    console.moveTo(1, 1);
    console.setCellRole(CellRole::ProgressBar);
    // The letter and the colours, 7 on 1, are those already in the cell, so only the role differs.
    console.print("s");
    EXPECT_NE(console.rowVersion(1), recoloured) << "a role alone is a change";
    EXPECT_EQ(console.rowVersion(2), other);

    const std::uint64_t bottom = console.rowVersion(25);
    // Row 10 is blank before and after the scroll, so its version must change even though its
    // cells look the same.
    const std::uint64_t before = console.rowVersion(10);
    console.moveTo(24, 1);
    console.endLine();
    EXPECT_NE(console.rowVersion(10), before) << "a scroll changes every scrolling row";
    EXPECT_EQ(console.rowVersion(25), bottom);

    // Rows that neither console has written still get different versions, so a version remembered
    // from one console cannot pass for the same row of another.
    const Console another;
    for (int row = 1; row <= kScreenRows; ++row) {
        EXPECT_NE(another.rowVersion(row), console.rowVersion(row)) << "row " << row;
    }
}

// A name's characters take one cell each, in the colours in force, and
// wrap at column 80 as bytes do, so a row never holds half a character.
TEST(Console, ANamesCellsAreWrittenOneAPartAndWrapWhole) {
    Console console;
    console.moveTo(1, 78);
    console.setColours(1, 7);
    // Columns 78 to 80 take the first three cells, and the fourth opens row 2. The second value of
    // a NameCell is the character itself, such as 0xDC, for which the byte '?' stands in; a cell
    // without it is a plain byte.
    const std::vector<NameCell> cells = {NameCell{'a'}, NameCell{'?', 0xDC}, NameCell{0x9B},
                                         NameCell{'?', 0x3A9}};
    console.printCells(cells);
    EXPECT_EQ(console.cell(1, 78), (Cell{'a', {1, 7}}));
    EXPECT_EQ(console.cell(1, 79), (Cell{'?', {1, 7}, 0xDC}));
    EXPECT_EQ(console.cell(1, 80), (Cell{0x9B, {1, 7}}));
    EXPECT_EQ(console.cell(2, 1), (Cell{'?', {1, 7}, 0x3A9}));
    EXPECT_EQ(console.cursorRow(), 2);
    EXPECT_EQ(console.cursorCol(), 2);
    // Where only code page 437 is read, a character reads as "?".
    EXPECT_EQ(console.rowText(1).substr(77), "a?\x9B");
    EXPECT_TRUE(console.marks(2)[0].written);

    // The same glyph as a character instead of a byte is a change.
    const std::uint64_t version = console.rowVersion(2);
    // The colours are still 1 on 7, so the old and new cells differ only in the character, 0x3A9
    // before and none after.
    console.moveTo(2, 1);
    console.print("?");
    EXPECT_NE(console.rowVersion(2), version);
    EXPECT_EQ(console.cell(2, 1), (Cell{'?', {1, 7}}));
}

// printName reads the name with the console's reader: at first none, so
// every byte is its code page 437 glyph, as on DOS.
TEST(Console, NamesAreReadWithTheReaderItWasGiven) {
    // The bytes 0xC3 0x9C are U+00DC in UTF-8, so the name takes three cells read as bytes and two
    // read as characters. The n is no hex digit and so ends the escape before it.
    const std::string name = "\xC3\x9Cn";
    Console console;
    console.printName(name);
    EXPECT_EQ(console.rowText(1).substr(0, 3), name);
    EXPECT_EQ(console.cell(1, 1).character, 0u);

    const std::optional<NameReader> utf8 = NameReader::forLocaleNamed("C.UTF-8");
    if (!utf8) {
        // The checks without a reader have run by now; skipping leaves out only the UTF-8 half.
        GTEST_SKIP() << "the locale C.UTF-8 is not installed";
    }
    console.readNamesWith(*utf8);
    console.moveTo(2, 1);
    console.printName(name);
    EXPECT_EQ(console.cell(2, 1), (Cell{'?', {7, 0}, 0xDC}));
    EXPECT_EQ(console.cell(2, 2), (Cell{'n', {7, 0}}));
    EXPECT_EQ(console.cursorCol(), 3);
}

}  // namespace
}  // namespace quillfern
