/*
 * Checks the start banner, the closing line and whole runs by reading the cells of a test console.
 * The first two tests call startUp and closingSequence directly with a SwapJob, while the last
 * passes command-line words through rig.run and compares exit status, screen rows and error tones.
 * A new TestRig for each run keeps text, cursor and recorded tones from carrying over. The last
 * two tests share expectClosingLineOnRow, since both must find the closing line on row 23.
 */
#include "app/run.h"

#include <gtest/gtest.h>

#include "app/closing_sequence.h"
#include "app/start_up.h"
#include "core/swap_job.h"
#include "support/screen_text.h"
#include "support/test_rig.h"

namespace quillfern {
namespace {

using testing::checkCells;
using testing::TestRig;
using testing::trimmedRow;

// The five pieces join without a gap, so each start column is the previous one plus the previous
// length: 1 + 22 = 23, 23 + 9 = 32, 32 + 10 = 42, 42 + 11 = 53. An empty string from checkCells
// means a match.
void expectClosingLineOnRow(const Console& screen, int row) {
    EXPECT_EQ(checkCells(screen, row, 1, "  Thank you for using ", 7, 0), "");
    EXPECT_EQ(checkCells(screen, row, 23, "Quillfern", 9, 0), "");
    EXPECT_EQ(checkCells(screen, row, 32, ", another ", 7, 0), "");
    EXPECT_EQ(checkCells(screen, row, 42, "Thistlewick", 15, 0), "");
    EXPECT_EQ(checkCells(screen, row, 53, " production. ", 7, 0), "");
}

TEST(StartUp, BannerInItsColoursLeavesLightGreyOnBlack) {
    TestRig rig;
    SwapJob job;
    // A nonzero track goes in so that the check below proves startUp sets it back to 0.
    job.options.trackA = 3;
    startUp(rig.platform, job);
    const Console& screen = rig.console;
    EXPECT_EQ(job.options.trackA, 0);
    EXPECT_TRUE(testing::rowIsBlank(screen, 1));
    EXPECT_EQ(checkCells(screen, 2, 1, "Quillfern  ", 9, 0), "");
    EXPECT_EQ(checkCells(screen, 2, 12, "Harbenlode  ", 14, 0), "");
    EXPECT_EQ(checkCells(screen, 2, 24, "Version 1.00  ", 9, 0), "");
    EXPECT_EQ(checkCells(screen, 2, 38, "22nd June 1993", 7, 0), "");
    // The notice line: three pieces, the middle one bright white.
    int col = 1;
    const int colours[] = {7, 15, 7};
    for (int piece = 0; piece < 3; ++piece) {
        // col carries over from piece to piece, so this is the first cell after the last colour
        // change, and its colour stands for the whole piece.
        const int fg = screen.cell(3, col).colours.fg;
        EXPECT_EQ(fg, colours[piece]) << "piece " << piece;
        while (col <= 80 && screen.cell(3, col).colours.fg == fg && screen.cell(3, col).ch != ' ') {
            ++col;
        }
        while (col <= 80 && screen.cell(3, col).colours.fg == fg) {
            ++col;
        }
    }
    EXPECT_TRUE(testing::rowIsBlank(screen, 4));
    EXPECT_EQ(screen.cursorRow(), 5);
    EXPECT_EQ(screen.cursorCol(), 1);
    EXPECT_EQ(screen.colours(), (Colours{7, 0}));
}

TEST(ClosingSequence, ClosingLineLandsOnRow24WhereverTheCursorWas) {
    for (int startRow : {1, 5, 23, 24, 25}) {
        SCOPED_TRACE(startRow);
        TestRig rig;
        SwapJob job;
        rig.console.moveTo(24, 1);
        // 70 dots and 8 letters fill columns 1 to 78 of 80, so the text stays on row 24 and
        // reaches further right than the closing line.
        rig.console.print(std::string(70, '.') + "TAILTEXT");
        rig.console.moveTo(startRow, 30);
        closingSequence(rig.platform, job);
        // The line end on row 24 scrolls the closing line up to row 23.
        expectClosingLineOnRow(rig.console, 23);
        // From row 24 itself the first line end scrolls the row away first.
        if (startRow != 24) {
            // The closing line covers columns 1 to 65, so from index 65, column 66, the old row
            // still shows: five dots up to column 70, TAILTEXT up to 78, two blanks up to 80.
            EXPECT_EQ(rig.console.rowText(23).substr(65), ".....TAILTEXT  ");
        }
        EXPECT_EQ(rig.console.cursorRow(), 24);
        EXPECT_EQ(rig.console.cursorCol(), 1);
    }
}

struct RunCase {
    std::vector<std::string> words;
    int exitStatus;
    // startUp leaves the cursor on row 5, so the first message line stands on row 4 after a scroll
    // of one row.
    std::vector<std::string> rowsFrom4;  // after the closing line has scrolled them up
    std::size_t errorSignals;
};

TEST(Run, CommandLineOutcomesEndWithTheClosingLineAndTheirStatus) {
    const RunCase cases[] = {
        {{}, 0, {"Usage : QUILFERN  Input File[.MOD]  [Output File][.MOD]  Track A  Track B"}, 1},
        {{"/?"},
         0,
         {"Usage : QUILFERN  Input File[.MOD]  [Output File][.MOD]  Track A  Track B"},
         1},
        {{"/h"},
         0,
         {"Usage : QUILFERN  Input File[.MOD]  [Output File][.MOD]  Track A  Track B"},
         1},
        {{"song", "1"},
         2,
         {"Usage : QUILFERN  Input File[.MOD]  [Output File][.MOD]  Track A  Track B"},
         1},
        {{"song", "2", "2"}, 2, {"Swapping with same track.", "", "End of program."}, 1},
        {{"a", "b", "c", "1", "2"},
         2,
         {"Too many parameters.", "",
          "Usage : QUILFERN  Input File[.MOD]  [Output File][.MOD]  Track A  Track B"},
         2},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.words.empty() ? std::string("(no words)") : c.words[0]);
        TestRig rig;
        const RunResult result = rig.run(c.words);
        EXPECT_EQ(result.exitStatus, c.exitStatus);
        EXPECT_TRUE(result.failureReport.empty());
        for (std::size_t i = 0; i < c.rowsFrom4.size(); ++i) {
            EXPECT_EQ(trimmedRow(rig.console, 4 + int(i)), c.rowsFrom4[i]);
        }
        expectClosingLineOnRow(rig.console, 23);
        EXPECT_EQ(rig.console.cursorRow(), 24);
        EXPECT_EQ(rig.tones.signals().size(), c.errorSignals);
    }
}

}  // namespace
}  // namespace quillfern
