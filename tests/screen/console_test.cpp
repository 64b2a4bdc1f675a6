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
    EXPECT_EQ(console.cell(1, 5).colours, (Colours{7, 0}));
    EXPECT_EQ(console.cursorCol(), 5);
}

TEST(Console, LineEndRightAfterTheEightiethColumnAdvancesOneRow) {
    Console console;
    console.print(std::string(80, 'x'));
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

}  // namespace
}  // namespace quillfern
