/*
 * Checks the copy's progress display on a console held in memory: how the bytes done become a
 * percentage, a bar position and a status line. A screen test lays out two rows with barScreen,
 * then feeds showProgress its updates. The caller keeps barCells between those calls, as it tells
 * how many cells are yellow already and so what is left to draw.
 */
#include "dos_screens/progress.h"

#include <gtest/gtest.h>

#include "screen/console.h"
#include "support/screen_text.h"

namespace quillfern {
namespace {

using testing::checkCells;

// A console with the bar row and the scale row as the work screen leaves
// them: 70 blue squares, and blanks in 1 on 7.
Console barScreen() {
    Console console;
    console.setColours(1, 7);
    console.moveTo(17, 5);
    // The blank in column 5 puts the squares in columns 6 to 75, the range yellowCells reads.
    console.print(" " + std::string(70, '\xFE') + " ");
    console.moveTo(18, 5);
    console.print(" 0%" + std::string(64, ' ') + "100% ");
    return console;
}

// Fails the test, without stopping it, for a square that is missing or has a colour other than
// yellow or the first blue.
int yellowCells(const Console& console) {
    int count = 0;
    for (int col = 6; col <= 75; ++col) {
        const Cell& cell = console.cell(17, col);
        EXPECT_EQ(cell.ch, 0xFE);
        if (cell.colours == Colours{14, 7}) {
            ++count;
        } else {
            EXPECT_EQ(cell.colours, (Colours{1, 7})) << "col " << col;
        }
    }
    return count;
}

struct Update {
    ProgressStage stage;
    std::int64_t bytesDone;
    int pattern;
    float percent;
    // The percentage is cut to a whole number, not rounded: 4.887 shows as 4.
    int shown;
    // Index of the last yellow cell, from 0, so the count of yellow cells is one more. The values
    // follow 69 hundredths of the percentage, cut down: 83 gives 57.27, so 57, and 100 gives 69.
    int target;
    std::string status;  // from column 21
    int barCellsAfter;
};

// The byte counts follow a copy: the 1084-byte header, two patterns of 1024 bytes to 3132, a chunk
// of 32767 to 35899, and the rest to 43132.
TEST(Progress, WorkedExampleOf43132BytesStatusLinesAndBar) {
    const std::int64_t length = 43132;
    const Update updates[] = {
        {ProgressStage::HeaderCopied, 1084, 0, 2.5132153f, 2, 1,
         "MOD Header Copied     2 % Completed", 2},
        {ProgressStage::PatternDone, 2108, 0, 4.8873229f, 4, 2,
         "Current Pattern : 0     4 % Completed", 3},
        {ProgressStage::PatternDone, 3132, 1, 7.2614298f, 7, 4,
         "Current Pattern : 1     7 % Completed", 5},
        {ProgressStage::SampleChunk, 35899, 0, 83.230553f, 83, 57,
         "Copying Samples        83 % Completed   ", 58},
        {ProgressStage::LastChunk, 43132, 0, 100.0f, 100, 69,
         "Copying Samples         100 % Completed", 70},
    };
    Console console = barScreen();
    int barCells = 0;
    for (const Update& u : updates) {
        SCOPED_TRACE(u.status);
        const ProgressFigures figures = progressFigures(u.stage, u.bytesDone, length);
        EXPECT_FLOAT_EQ(figures.percent, u.percent);
        EXPECT_EQ(figures.shown, u.shown);
        EXPECT_EQ(figures.target, u.target);
        showProgress(console, barCells, u.stage, u.bytesDone, length, u.pattern);
        EXPECT_EQ(checkCells(console, 18, 21, u.status, 1, 7), "");
        EXPECT_EQ(barCells, u.barCellsAfter);
        EXPECT_EQ(yellowCells(console), u.barCellsAfter);
        EXPECT_EQ(console.colours(), (Colours{14, 7}));
        EXPECT_FALSE(console.cursorVisible());
        // An update that draws bar cells leaves the cursor on the row below the bar.
        EXPECT_EQ(console.cursorRow(), 18);
        EXPECT_EQ(console.cursorCol(), 1);
    }
    // A longer earlier text stays visible past a shorter later one.
    EXPECT_EQ(console.rowText(18).substr(20, 41), "Copying Samples         100 % Completed  ");
    // The status texts end at column 60 at most, so the scale's right end, from column 72, stays
    // as it was.
    EXPECT_EQ(checkCells(console, 18, 72, "100%", 1, 7), "");
}

TEST(Progress, SinglePrecisionShows29PerCentNot28) {
    const ProgressFigures figures = progressFigures(ProgressStage::PatternDone, 3132, 10800);
    EXPECT_EQ(figures.shown, 29);
    EXPECT_EQ(figures.target, 20);
    // In double precision the same division would fall just below 29.
    EXPECT_LT(3132.0 / 10800.0 * 100.0, 29.0);
}

TEST(Progress, PatternUpdateUsesTheWholePerCentFor70283Bytes) {
    Console console = barScreen();
    int barCells = 0;
    showProgress(console, barCells, ProgressStage::HeaderCopied, 1084, 70283);
    EXPECT_EQ(checkCells(console, 18, 21, "MOD Header Copied     1 % Completed", 1, 7), "");
    // The header update places the bar by the unrounded figure: 1.542 % times 0.69 is 1.06, so
    // index 1 and two cells. The whole 1 % would give index 0 and one cell.
    EXPECT_EQ(yellowCells(console), 2);
    showProgress(console, barCells, ProgressStage::PatternDone, 2108, 70283, 0);
    // A pattern update goes by the whole figure: 2.999 % is cut to 2, and 2 times 0.69 is 1.38, so
    // index 1. The unrounded figure would give 2.07 and a third cell.
    EXPECT_EQ(progressFigures(ProgressStage::PatternDone, 2108, 70283).target, 1);
    EXPECT_EQ(yellowCells(console), 2);
    // Nothing drawn: the cursor stays below the status line.
    EXPECT_EQ(console.cursorRow(), 19);
    EXPECT_EQ(console.cursorCol(), 1);
}

TEST(Progress, FirstUpdateAtZeroPerCentStillDrawsTheFirstCell) {
    Console console = barScreen();
    int barCells = 0;
    // 1084 of 400000000 bytes is about 0.0003 %: index 0, which still means one yellow cell.
    showProgress(console, barCells, ProgressStage::HeaderCopied, 1084, 400000000);
    EXPECT_EQ(checkCells(console, 18, 21, "MOD Header Copied     0 % Completed", 1, 7), "");
    EXPECT_EQ(yellowCells(console), 1);
}

// More bytes written than the input was long when it was measured (an
// input that grew during the copy) still stops at the bar's last cell.
TEST(Progress, MoreWrittenThanTheInputHeldNeverDrawsPastColumn75) {
    Console console = barScreen();
    int barCells = 0;
    showProgress(console, barCells, ProgressStage::HeaderCopied, 1084, 1500);
    showProgress(console, barCells, ProgressStage::PatternDone, 2108, 1500, 0);
    showProgress(console, barCells, ProgressStage::PatternDone, 3132, 1500, 1);
    EXPECT_EQ(barCells, 70);
    EXPECT_EQ(yellowCells(console), 70);
    EXPECT_EQ(console.cell(17, 76).ch, ' ');
    EXPECT_EQ(console.cell(17, 76).colours, (Colours{1, 7}));
    EXPECT_EQ(checkCells(console, 18, 21, "Current Pattern : 1     100 % Completed", 1, 7), "");
}

TEST(Progress, CellsTurnedYellowStayMarkedAsTheBar) {
    Console console = barScreen();
    console.moveTo(17, 6);
    console.setCellRole(CellRole::ProgressBar);
    console.print(std::string(70, '\xFE'));
    console.setCellRole(CellRole::Text);
    int barCells = 0;
    showProgress(console, barCells, ProgressStage::HeaderCopied, 1084, 43132);
    for (int col = 6; col <= 75; ++col) {
        EXPECT_EQ(console.marks(17)[col - 1].role, CellRole::ProgressBar) << "col " << col;
    }
    // The status line is text, and what is printed next is text again.
    EXPECT_EQ(console.marks(18)[20].role, CellRole::Text);
    console.print("x");
    EXPECT_EQ(console.marks(19)[0].role, CellRole::Text);
}

}  // namespace
}  // namespace quillfern
