/*
 * Draws the help screen on the test rig's console and compares it with the expected text cell by
 * cell, colours included, then checks the cursor and the tone signal. checkCells takes a row, a
 * first column, the text and its two colours, and gives an empty string when they match.
 */
#include "dos_screens/usage_screen.h"

#include <gtest/gtest.h>

#include "support/screen_text.h"
#include "support/test_rig.h"

namespace quillfern {
namespace {

using testing::checkCells;
using testing::TestRig;

std::string line(int count, char c) { return std::string(static_cast<std::size_t>(count), c); }

TEST(UsageScreen, FourteenLinesCellByCellWithTheirColours) {
    TestRig rig;
    rig.console.moveTo(3, 1);
    showUsage(rig.platform);
    const Console& screen = rig.console;

    EXPECT_EQ(checkCells(screen, 3, 1, "Usage : ", 7, 0), "");
    // The program's name stands in bright white, so the first line needs three checks of one
    // colour each: columns 1 to 8, 9 to 18, and from 19.
    EXPECT_EQ(checkCells(screen, 3, 9, "QUILFERN  ", 15, 0), "");
    EXPECT_EQ(
        checkCells(screen, 3, 19, "Input File[.MOD]  [Output File][.MOD]  Track A  Track B ", 7, 0),
        "");
    const std::string rows[] = {
        line(18, ' ') + line(16, '^') + "  " + line(19, '^') + "  " + line(7, '^') + "  " +
            line(7, '^') + " ",
        " File to process " + line(9, '\xC4') + "\xD9" + line(18, ' ') + "\xB3" + line(14, ' ') +
            "\xB3" + line(8, ' ') + "\xB3",
        " Output file " + line(32, '\xC4') + "\xD9" + line(14, ' ') + "\xB3" + line(8, ' ') +
            "\xB3",
        " Tracks to swap " + line(44, '\xC4') + "\xC1" + line(8, '\xC4') + "\xD9",
        "",
        " If no Output File is given, the output result will be  written  in  the",
        " current directory.",
        "",
        " If either the InputFile, Track A or Track B is not given, Quillfern",
        " 1.00 will display this help screen. ",
        "",
        " The extension is optional,  however  if  none  is  specified,  .MOD  is",
        " assumed. Quillfern 1.00 accepts only .MOD and .NST extension.",
    };
    for (int i = 0; i < 13; ++i) {
        const int row = 4 + i;
        EXPECT_EQ(checkCells(screen, row, 1, rows[i], 7, 0), "") << "line " << i + 2;
        // Nothing is printed beyond the line's own text.
        EXPECT_EQ(checkCells(screen, row, int(rows[i].size()) + 1,
                             line(80 - int(rows[i].size()), ' '), 7, 0),
                  "");
    }
    // The corners and bars point up at columns 27, 46, 61 and 70.
    EXPECT_EQ(screen.cell(5, 27).ch, 0xD9);
    EXPECT_EQ(screen.cell(6, 46).ch, 0xD9);
    EXPECT_EQ(screen.cell(7, 61).ch, 0xC1);
    EXPECT_EQ(screen.cell(7, 70).ch, 0xD9);
    // Fourteen lines from row 3 fill rows 3 to 16, so the cursor rests on 17.
    EXPECT_EQ(screen.cursorRow(), 17);
    EXPECT_EQ(screen.cursorCol(), 1);
    // A wrong count ends the test here, since signals()[0] must exist before it is read.
    ASSERT_EQ(rig.tones.signals().size(), 1u);
    EXPECT_EQ(rig.tones.signals()[0], testing::kErrorSignal);
}

}  // namespace
}  // namespace quillfern
