/*
 * Plays the bytes of a TerminalRenderer into VtScreen, a terminal emulator, and compares what it
 * then shows with the Console the renderer drew from. A Rig joins the three: tests draw on the
 * console, and update sends the renderer's bytes to the emulator. The mismatch helpers return an
 * empty string when all agree, else a text naming the first difference. Tests cover the visible
 * region, the scrollback above it, how few cells are sent, and the state left by finish.
 */
#include "screen/terminal_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "screen/cp437.h"
#include "support/vt_screen.h"

namespace quillfern {
namespace {

using testing::VtLine;
using testing::VtScreen;

// The first model row a terminal has room for, as the top is what gets cropped: 25 or more rows
// give 1, 20 rows give 6, 1 row gives 25.
int topRowShown(int terminalRows) { return std::max(1, kScreenRows + 1 - terminalRows); }

// What a UTF-8 terminal shows for a cell of the model.
std::string shownInUtf8(const Cell& cell) {
    static const GlyphSet utf8;
    return std::string(utf8.glyph(cell));
}

std::string rowText(const ScreenRow& cells) {
    std::string out;
    for (const Cell& c : cells) {
        out += shownInUtf8(c);
    }
    // For a row of blanks find_last_not_of gives npos, and npos + 1 wraps to 0, so the result is
    // empty.
    return out.substr(0, out.find_last_not_of(' ') + 1);
}

// The first cell of `line` that differs from `cells` in glyph or colours.
std::string lineMismatch(const VtLine& line, const ScreenRow& cells, int cols) {
    for (int col = 1; col <= cols; ++col) {
        const Cell& want = cells[col - 1];
        const testing::VtCell& got = line[col - 1];
        // Glyphs are compared as shown, not as bytes, so a NUL in the model matches a blank on the
        // terminal.
        if (got.glyph != shownInUtf8(want) || got.fg != want.colours.fg ||
            got.bg != want.colours.bg) {
            return "column " + std::to_string(col) + ": terminal '" + got.glyph + "' " +
                   std::to_string(got.fg) + "/" + std::to_string(got.bg) + ", model '" +
                   shownInUtf8(want) + "' " + std::to_string(want.colours.fg) + "/" +
                   std::to_string(want.colours.bg);
        }
    }
    return "";
}

// Compares the shown model rows, drawn from terminal line `firstLine` on,
// and the cursor with the model; "" when all match.
std::string regionMismatch(const VtScreen& vt, const Console& console, int firstLine) {
    const int top = topRowShown(vt.rows());
    const int cols = std::min(kScreenCols, vt.cols());
    if (firstLine < 1 || firstLine + kScreenRows - top > vt.rows()) {
        return "region does not fit at line " + std::to_string(firstLine);
    }
    for (int row = top; row <= kScreenRows; ++row) {
        const std::string bad =
            lineMismatch(vt.line(firstLine + row - top), console.row(row), cols);
        if (!bad.empty()) {
            return "row " + std::to_string(row) + " " + bad;
        }
    }
    if (vt.cursorVisible() != console.cursorVisible()) {
        return "cursor visibility";
    }
    // A cursor on a cropped row is expected on the first shown line: with 20 rows, top is 6 and
    // model row 3 gives firstLine + 6 - 6.
    const int line = firstLine + std::max(console.cursorRow(), top) - top;
    // The model's column can be 81 after a full row, and a narrow terminal ends earlier still; the
    // terminal's cursor stays in the last column it has.
    const int col = std::min({console.cursorCol(), kScreenCols, vt.cols()});
    // Where a hidden cursor stands does not matter, so its position is compared only while it is
    // visible.
    if (console.cursorVisible() && (vt.cursorLine() != line || vt.cursorCol() != col)) {
        return "cursor at " + std::to_string(vt.cursorLine()) + "," +
               std::to_string(vt.cursorCol()) + " not " + std::to_string(line) + "," +
               std::to_string(col);
    }
    return "";
}

// Scrollback first, oldest line on top, then the screen. The pointers lead into vt, so the list is
// good only until vt is fed again.
std::vector<const VtLine*> everyLine(const VtScreen& vt) {
    std::vector<const VtLine*> lines;
    for (const VtLine& line : vt.scrollback()) {
        lines.push_back(&line);
    }
    for (int line = 1; line <= vt.rows(); ++line) {
        lines.push_back(&vt.line(line));
    }
    return lines;
}

// For a terminal that shows all 25 rows: from the top of the scrollback,
// the earlier output, every row that scrolled off the model, the region
// equal to the model, then blank lines only.
std::string historyMismatch(const VtScreen& vt, const Console& console,
                            const std::vector<std::string>& earlier) {
    const std::vector<const VtLine*> lines = everyLine(vt);
    // Checked before the loops below, which index lines without a bound of their own.
    const std::size_t needed = earlier.size() + console.scrollCount() + kScreenRows;
    if (lines.size() < needed) {
        return "only " + std::to_string(lines.size()) + " lines";
    }
    std::size_t at = 0;
    for (const std::string& text : earlier) {
        if (VtScreen::text(*lines[at]) != text) {
            return "earlier line " + std::to_string(at + 1) + " is '" + VtScreen::text(*lines[at]) +
                   "'";
        }
        ++at;
    }
    for (const ScreenRow& row : console.scrolledOff()) {
        const std::string bad = lineMismatch(*lines[at], row, kScreenCols);
        if (!bad.empty()) {
            return "scrolled row " + std::to_string(at + 1 - earlier.size()) + " " + bad;
        }
        ++at;
    }
    // Turns the index over scrollback and screen into a screen line counted from 1. With 10 rows
    // scrolled off and an empty scrollback it is 11. A region that begins inside the scrollback
    // gives less than 1, which regionMismatch reports.
    const int firstLine = static_cast<int>(at - vt.scrollback().size()) + 1;
    const std::string bad = regionMismatch(vt, console, firstLine);
    if (!bad.empty()) {
        return bad;
    }
    // Only text is looked for below the region; the colours of those blank lines are not compared.
    for (at += kScreenRows; at < lines.size(); ++at) {
        if (!VtScreen::text(*lines[at]).empty()) {
            return "text below the region: " + VtScreen::text(*lines[at]);
        }
    }
    return "";
}

// Adds up how often the cells now on the screen were written. Scrollback is not counted, so the
// difference between two calls tells what was sent only if no line scrolled away in between.
int glyphWrites(const VtScreen& vt) {
    int writes = 0;
    for (int line = 1; line <= vt.rows(); ++line) {
        for (const testing::VtCell& c : vt.line(line)) {
            writes += c.writes;
        }
    }
    return writes;
}

// Full-width rows, the last column, colours of every kind, bytes that are
// controls in ASCII, and a status line on row 25.
void drawBusyScreen(Console& console) {
    console.setColours(15, 1);
    console.print(std::string(80, '\xCD'));
    console.setColours(14, 0);
    console.moveTo(3, 5);
    console.print("\xDA\xC4\xC4\xBF Quillfern \x01\xFE");
    console.setColours(7, 0);
    console.moveTo(5, 1);
    // Fifteen bytes, counted out because of the NUL among them. A renderer that let them through
    // raw would clear the screen or move the cursor instead of showing glyphs.
    console.print(std::string("ctl:\x1b[2J\x07\x9b\x00\x0d\x0a\x7f!", 15));
    console.moveTo(7, 1);
    for (int fg = 0; fg < 16; ++fg) {
        // Takes each of the 16 foregrounds once and each of the 8 backgrounds twice; the shift by
        // 3 keeps a foreground below 8 from falling on its own background.
        console.setColours(fg, (fg + 3) % 8);
        console.print("#");
    }
    console.setColours(12, 4);
    console.moveTo(10, 76);
    // Five characters from column 76 end exactly in column 80.
    console.print("wxyz#");
    console.setColours(0, 7);
    console.moveTo(25, 1);
    console.print(std::string(80, ' '));
    console.moveTo(25, 2);
    console.print("F1 Help");
    console.moveTo(25, 76);
    console.print("12:00");
    console.setColours(7, 0);
    // Tests that count the cells sent put the cursor back here, so that its move adds nothing to
    // the difference, and others count their scrolls from row 12.
    console.moveTo(12, 1);
}

void printNumberedLines(Console& console, int first, int count) {
    for (int n = first; n < first + count; ++n) {
        console.setColours(n % 16, (n / 3) % 8);
        if (n % 7 == 0) {
            console.print(std::string(80, static_cast<char>('A' + n % 26)));
        } else {
            console.print("line " + std::to_string(n) + " \xB3 \x01");
        }
        console.endLine();
    }
}

// Console, emulator and renderer of one test, with emulator and renderer starting at the same
// size. Every byte the renderer makes has to reach vt, or the two disagree about what is on the
// screen; update also returns the bytes for tests that look at them.
struct Rig {
    Rig(int rows, int cols) : vt{rows, cols}, renderer{TerminalSize{rows, cols}} {}
    std::string update() {
        std::string bytes = renderer.update(console);
        vt.feed(bytes);
        return bytes;
    }
    void finish() { vt.feed(renderer.finish(console)); }

    Console console;
    VtScreen vt;
    TerminalRenderer renderer;
};

TEST(TerminalRenderer, FullSizeTerminalEqualsTheModelAfterEveryUpdate) {
    // Lines printed between two updates: single scrolls, a screenful, more.
    for (int step : {1, 3, 24, 25, 26, 200}) {
        SCOPED_TRACE("lines per update " + std::to_string(step));
        Rig rig(25, 80);
        // Only this test sends begin; the others start with update or finish, which must work
        // without it.
        rig.vt.feed(rig.renderer.begin());
        drawBusyScreen(rig.console);
        rig.update();
        ASSERT_EQ(regionMismatch(rig.vt, rig.console, 1), "");
        for (int first = 1; first <= 210; first += step) {
            printNumberedLines(rig.console, first, step);
            rig.update();
            ASSERT_EQ(regionMismatch(rig.vt, rig.console, 1), "") << "after line " << first;
        }
        EXPECT_EQ(historyMismatch(rig.vt, rig.console, {}), "");
        EXPECT_EQ(rig.vt.errors(), std::vector<std::string>{});
    }
}

TEST(TerminalRenderer, TallWideTerminalKeepsScrolledRowsAboveTheRegion) {
    Rig rig(40, 120);
    drawBusyScreen(rig.console);
    rig.update();
    for (int first = 1; first <= 60; first += 5) {
        printNumberedLines(rig.console, first, 5);
        rig.update();
        ASSERT_EQ(historyMismatch(rig.vt, rig.console, {}), "") << "after line " << first;
    }
    // From row 12, twelve lines reach row 24 and the other 48 scroll. 48 rows and the 25 of the
    // screen are more than 40 lines hold, so some must be in the scrollback.
    EXPECT_FALSE(rig.vt.scrollback().empty());
    for (int line = 1; line <= 40; ++line) {
        // The model is 80 columns wide, so the terminal's columns beyond that must not even be
        // written with blanks.
        for (int col = 81; col <= 120; ++col) {
            EXPECT_EQ(rig.vt.cell(line, col).writes, 0) << line << "," << col;
            EXPECT_EQ(rig.vt.cell(line, col).glyph, " ") << line << "," << col;
        }
    }
    EXPECT_EQ(rig.vt.errors(), std::vector<std::string>{});
}

TEST(TerminalRenderer, SmallTerminalIsCroppedFromTheTopAndTheRight) {
    const struct {
        int rows;
        int cols;
    } sizes[] = {{24, 80}, {20, 60}, {10, 79}, {1, 80}, {25, 1}};
    // The sizes start at model rows 2, 6, 16, 25 and 1; the last one crops columns only, down to a
    // single one.
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.cols) + "x" + std::to_string(size.rows));
        Rig rig(size.rows, size.cols);
        drawBusyScreen(rig.console);
        rig.update();
        ASSERT_EQ(regionMismatch(rig.vt, rig.console, 1), "");
        for (int first = 1; first <= 40; first += 4) {
            printNumberedLines(rig.console, first, 4);
            rig.update();
            ASSERT_EQ(regionMismatch(rig.vt, rig.console, 1), "") << "after line " << first;
        }
        // The far corner of the model, which a narrower terminal must show as its own last column.
        rig.console.moveTo(25, 80);
        rig.update();
        EXPECT_EQ(regionMismatch(rig.vt, rig.console, 1), "");
        EXPECT_EQ(rig.vt.errors(), std::vector<std::string>{});
    }
}

TEST(TerminalRenderer, EarlierOutputScrollsUpAndIsNeverOverwritten) {
    const struct {
        int rows;
        int cols;
        int earlierLines;
    } cases[] = {{25, 80, 10}, {40, 120, 10}, {40, 80, 30}, {30, 80, 45}};
    // The earlier lines and the 25 rows fit only in the second case, 35 on 40. In the first and
    // third the region pushes earlier lines up, and in the last the earlier output has already
    // scrolled by itself.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.cols) + "x" + std::to_string(c.rows) + " after " +
                     std::to_string(c.earlierLines) + " lines");
        Rig rig(c.rows, c.cols);
        std::vector<std::string> earlier;
        for (int n = 1; n <= c.earlierLines; ++n) {
            earlier.push_back("earlier output " + std::to_string(n));
            // The carriage return is needed because a line feed alone moves down without going
            // back to column 1.
            rig.vt.feed(earlier.back() + "\r\n");
        }
        drawBusyScreen(rig.console);
        rig.update();
        ASSERT_EQ(historyMismatch(rig.vt, rig.console, earlier), "");
        printNumberedLines(rig.console, 1, 30);
        rig.update();
        EXPECT_EQ(historyMismatch(rig.vt, rig.console, earlier), "");
        EXPECT_EQ(rig.vt.errors(), std::vector<std::string>{});
    }
}

TEST(TerminalRenderer, StaleTextBelowTheRegionIsClearedAsTheRegionSlides) {
    Rig rig(40, 80);
    for (int line = 1; line <= 40; ++line) {
        for (int col = 1; col <= 80; ++col) {
            // Set in the emulator directly, so the cursor stays at the top and the renderer learns
            // nothing of the text.
            rig.vt.cell(line, col) = testing::VtCell{"s", 3, 5, 0};
        }
    }
    drawBusyScreen(rig.console);
    rig.update();
    printNumberedLines(rig.console, 1, 40);
    rig.update();
    EXPECT_EQ(historyMismatch(rig.vt, rig.console, {}), "");
}

TEST(TerminalRenderer, OnlyChangedCellsAreSent) {
    Rig rig(25, 80);
    drawBusyScreen(rig.console);
    rig.update();
    // With nothing changed not a single byte goes out, not even a cursor move.
    EXPECT_EQ(rig.update(), "");

    // One glyph changed, the cursor back where it was.
    int before = glyphWrites(rig.vt);
    rig.console.moveTo(18, 40);
    rig.console.print("Z");
    rig.console.moveTo(12, 1);
    std::string bytes = rig.update();
    EXPECT_EQ(glyphWrites(rig.vt) - before, 1);
    // For scale: absolute moves to 18;40 and back to 12;1 take 8 and 7 bytes and the glyph one,
    // which leaves 8 for colours.
    EXPECT_LE(bytes.size(), 24u) << bytes;

    // Only the colours of one cell changed.
    before = glyphWrites(rig.vt);
    rig.console.moveTo(18, 40);
    rig.console.setColours(11, 2);
    rig.console.print("Z");
    rig.console.moveTo(12, 1);
    bytes = rig.update();
    EXPECT_EQ(glyphWrites(rig.vt) - before, 1);
    // DOS and ANSI swap the red and blue bits. Colour 11 is 8 + 3, bright cyan, which is 6 in ANSI
    // and so 90 + 6 = 96; green is 2 in both, so the background is 42.
    EXPECT_NE(bytes.find("\x1b[96;42m"), std::string::npos) << bytes;

    // Changes far apart on one row are sent on their own; changes a few
    // cells apart may go out as one run.
    before = glyphWrites(rig.vt);
    rig.console.setColours(7, 0);
    rig.console.moveTo(20, 5);
    rig.console.print("a");
    rig.console.moveTo(20, 70);
    rig.console.print("b");
    rig.console.moveTo(12, 1);
    rig.update();
    // The 64 cells between the two letters must not be sent again.
    EXPECT_EQ(glyphWrites(rig.vt) - before, 2);
    before = glyphWrites(rig.vt);
    rig.console.moveTo(20, 10);
    rig.console.print("c d");
    rig.console.moveTo(12, 1);
    rig.update();
    EXPECT_LE(glyphWrites(rig.vt) - before, 3);

    // A NUL where a blank is shown looks the same and is not sent.
    rig.console.moveTo(21, 1);
    rig.console.print(std::string(10, ' '));
    rig.console.moveTo(12, 1);
    rig.update();
    before = glyphWrites(rig.vt);
    rig.console.moveTo(21, 1);
    rig.console.print(std::string(10, '\0'));
    rig.console.moveTo(12, 1);
    EXPECT_EQ(rig.update(), "");
    EXPECT_EQ(regionMismatch(rig.vt, rig.console, 1), "");
    EXPECT_EQ(rig.vt.errors(), std::vector<std::string>{});
}

TEST(TerminalRenderer, CursorFollowsTheModel) {
    Rig rig(25, 80);
    rig.console.print(std::string(80, 'x'));  // wrap pending: column 81
    rig.update();
    EXPECT_EQ(rig.vt.cursorCol(), 80);
    EXPECT_EQ(regionMismatch(rig.vt, rig.console, 1), "");

    rig.console.hideCursor();
    // A move made while the cursor is hidden must not be lost: once shown, the cursor has to stand
    // at 9,9.
    rig.console.moveTo(9, 9);
    rig.update();
    EXPECT_FALSE(rig.vt.cursorVisible());

    rig.console.showCursor();
    rig.update();
    EXPECT_TRUE(rig.vt.cursorVisible());
    EXPECT_EQ(rig.vt.cursorLine(), 9);
    EXPECT_EQ(rig.vt.cursorCol(), 9);

    Rig narrow(20, 60);
    narrow.console.moveTo(3, 70);  // beyond the terminal on both counts
    narrow.update();
    EXPECT_EQ(narrow.vt.cursorLine(), 1);
    EXPECT_EQ(narrow.vt.cursorCol(), 60);
    EXPECT_EQ(rig.vt.errors(), std::vector<std::string>{});
}

// One screen to leave with finish. setUp is a plain function pointer, so it takes drawBusyScreen
// as well as lambdas, provided they capture nothing.
struct FinishCase {
    const char* name;
    int rows;
    int cols;
    void (*setUp)(Console&);
    int lowest;  // the row the prompt must come below
};

// The lowest row is the lower of the cursor's row and the last row with anything to see. A blank
// on a coloured background counts as seen, and the cursor's row counts even when it is hidden.
const FinishCase kFinishCases[] = {
    {"closing line on 23, cursor on 24", 25, 80,
     [](Console& c) {
         printNumberedLines(c, 1, 30);
         c.moveTo(23, 1);
         c.print("Done.");
         c.moveTo(24, 1);
     },
     24},
    {"status line on row 25", 25, 80, drawBusyScreen, 25},
    {"status line on row 25, tall terminal", 40, 120, drawBusyScreen, 25},
    {"coloured blank on row 10, cursor on 3", 40, 120,
     [](Console& c) {
         c.moveTo(10, 40);
         c.setColours(7, 1);
         c.print(" ");
         c.moveTo(3, 5);
     },
     10},
    {"blank screen", 40, 120, [](Console&) {}, 1},
    {"cursor hidden on row 6, text on row 2", 40, 120,
     [](Console& c) {
         c.moveTo(2, 1);
         c.print("text");
         c.moveTo(6, 1);
         c.hideCursor();
     },
     6},
    {"cropped, closing line on 23", 20, 80,
     [](Console& c) {
         drawBusyScreen(c);
         c.moveTo(25, 1);
         c.setColours(7, 0);
         // Blanks in 7 on 0 take the status line away again, so row 25 no longer counts and the
         // cursor's row 24 is the lowest.
         c.print(std::string(80, ' '));
         c.moveTo(23, 1);
         c.print("Done.");
         c.moveTo(24, 1);
     },
     24},
};

// The text a user scrolling back would read: everything on an uncropped
// terminal, the screen alone on a cropped one; trailing blank lines dropped.
std::vector<std::string> linesRead(const VtScreen& vt) {
    std::vector<std::string> lines;
    if (topRowShown(vt.rows()) == 1) {
        for (const VtLine* line : everyLine(vt)) {
            lines.push_back(VtScreen::text(*line));
        }
    } else {
        for (int line = 1; line <= vt.rows(); ++line) {
            lines.push_back(vt.text(line));
        }
    }
    // Unused lines below the prompt go, so that the prompt is the last entry to compare. The test
    // for empty comes first because back needs an element.
    while (!lines.empty() && lines.back().empty()) {
        lines.pop_back();
    }
    return lines;
}

TEST(TerminalRenderer, FinishLeavesTheCursorBelowEverythingShown) {
    for (const FinishCase& c : kFinishCases) {
        SCOPED_TRACE(c.name);
        Rig rig(c.rows, c.cols);
        c.setUp(rig.console);
        rig.update();
        rig.finish();
        EXPECT_TRUE(rig.vt.cursorVisible());
        EXPECT_TRUE(rig.vt.coloursAreDefault());
        EXPECT_EQ(rig.vt.cursorCol(), 1);
        EXPECT_EQ(rig.vt.errors(), std::vector<std::string>{});

        // The shell's prompt comes right below the lowest row and covers
        // nothing that was shown.
        rig.vt.feed("PROMPT");
        const int top = topRowShown(c.rows);
        std::vector<std::string> expected;
        if (top == 1) {
            for (const ScreenRow& row : rig.console.scrolledOff()) {
                expected.push_back(rowText(row));
            }
        }
        for (int row = top; row <= c.lowest; ++row) {
            expected.push_back(rowText(rig.console.row(row)));
        }
        expected.push_back("PROMPT");
        EXPECT_EQ(linesRead(rig.vt), expected);
    }
}

TEST(TerminalRenderer, FinishWithoutAnUpdateStillShowsTheScreen) {
    Rig rig(30, 80);
    rig.console.print("only line");
    // No update came before, so finish itself has to draw what is pending before it places the
    // cursor.
    rig.finish();
    EXPECT_EQ(rig.vt.text(1), "only line");
    EXPECT_EQ(rig.vt.cursorLine(), 2);
    EXPECT_EQ(rig.vt.errors(), std::vector<std::string>{});
}

TEST(TerminalRenderer, ResizeRedrawsEveryShownCell) {
    Rig rig(25, 80);
    drawBusyScreen(rig.console);
    rig.update();
    // What a terminal may leave after a resize: anything at all.
    for (int line = 1; line <= 25; ++line) {
        rig.vt.cell(line, 1 + line % 80) = testing::VtCell{"?", 2, 2, 0};
    }
    // Moves the terminal's cursor to column 3 behind the renderer's back, so its remembered
    // position is wrong as well.
    rig.vt.feed("\x1b[3G");
    // The size is the same as before, yet resize must make the renderer forget all it believes is
    // on the screen.
    rig.renderer.resize(TerminalSize{25, 80});
    rig.update();
    EXPECT_EQ(regionMismatch(rig.vt, rig.console, 1), "");
    EXPECT_EQ(rig.vt.errors(), std::vector<std::string>{});
}

// On a light terminal the DOS screen must stay as the program drew it:
// every written cell, blanks included, in its own colours; a cell never
// written (the rest of a short line, the row a scroll opens) in the
// terminal's own.
TEST(TerminalRenderer, WrittenCellsInTheirOwnColoursTheRestInTheTerminals) {
    Rig rig(25, 80);
    rig.console.print("ordinary  text");
    rig.console.endLine();
    rig.console.setColours(7, 1);
    rig.console.print("    ");
    rig.console.moveTo(24, 1);
    rig.console.setColours(7, 0);
    rig.console.print(" x ");
    rig.update();
    const auto ownColours = [&](int line, int col) { return rig.vt.cell(line, col).ownColours; };
    for (int col = 1; col <= 14; ++col) {
        EXPECT_TRUE(ownColours(1, col)) << "col " << col;
    }
    // The text is 14 characters long, its two inner blanks included, so column 15 is the first one
    // never written.
    EXPECT_FALSE(ownColours(1, 15));
    EXPECT_TRUE(ownColours(2, 4));
    EXPECT_FALSE(ownColours(2, 5));
    EXPECT_FALSE(ownColours(3, 1));
    EXPECT_TRUE(ownColours(24, 1));
    EXPECT_TRUE(ownColours(24, 3));

    // A scroll: the rows move up with their colours and the new row 24
    // is the terminal's own.
    rig.console.endLine();
    rig.update();
    EXPECT_TRUE(ownColours(23, 1));
    EXPECT_FALSE(ownColours(24, 1));
    // The line at the front was row 1: column 1 belongs to the text, column 21 was never written.
    EXPECT_TRUE(rig.vt.scrollback().front()[0].ownColours);
    EXPECT_FALSE(rig.vt.scrollback().front()[20].ownColours);
    EXPECT_EQ(regionMismatch(rig.vt, rig.console, 1), "");
    rig.finish();
    EXPECT_TRUE(rig.vt.coloursAreDefault());
    EXPECT_EQ(rig.vt.errors(), std::vector<std::string>{});
}

// A bar of three cells done and two to do, in the work screen's colours.
void drawPartBar(Console& console) {
    console.moveTo(17, 6);
    // The role applies to what is printed from here on, so it is set back to Text at the end, or
    // later output would count as part of the bar.
    console.setCellRole(CellRole::ProgressBar);
    console.setColours(14, 7);
    console.print(std::string(3, '\xFE'));
    console.setColours(1, 7);
    console.print(std::string(2, '\xFE'));
    console.setCellRole(CellRole::Text);
}

TEST(TerminalRenderer, WithoutColoursNoRenditionIsEverSentAndTheBarShowsByGlyphs) {
    Rig rig(25, 80);
    // The false turns colours off. The renderer is replaced before the first update, so nothing
    // was drawn with the old one.
    rig.renderer = TerminalRenderer(TerminalSize{25, 80}, Appearance{GlyphSet(), false});
    drawBusyScreen(rig.console);
    drawPartBar(rig.console);
    rig.update();
    rig.console.moveTo(18, 1);
    printNumberedLines(rig.console, 1, 10);
    rig.update();
    // The layout is the model's; the bar moved up with the lines printed.
    for (int row = 1; row <= kScreenRows; ++row) {
        // Ten lines from row 18 reach row 24 after six and scroll four times, which moves the bar
        // from 17 to 13. It is compared apart because rowText ignores the role and would give five
        // squares.
        if (row == 13) {
            EXPECT_EQ(rig.vt.text(row), "     ■■■░░") << "row " << row;
        } else {
            EXPECT_EQ(rig.vt.text(row), rowText(rig.console.row(row))) << "row " << row;
        }
    }
    rig.finish();
    EXPECT_EQ(rig.vt.renditions(), 0);
    EXPECT_EQ(rig.vt.errors(), std::vector<std::string>{});
}

TEST(TerminalRenderer, AsciiTerminalGetsAsciiLookAlikesInTheSameLayout) {
    Rig rig(25, 80);
    rig.renderer =
        TerminalRenderer(TerminalSize{25, 80}, Appearance{GlyphSet::forCodeset("ANSI_X3.4-1968")});
    drawBusyScreen(rig.console);
    drawPartBar(rig.console);
    const std::string bytes = rig.update();
    for (char c : bytes) {
        ASSERT_LT(static_cast<unsigned char>(c), 0x80u);
    }
    EXPECT_EQ(rig.vt.text(1), std::string(80, '-'));
    EXPECT_EQ(rig.vt.text(3), "    +--+ Quillfern ?#");
    EXPECT_EQ(rig.vt.text(5),
              "ctl:?[2J?? ??"
              "?!");
    // Colours shown, so the bar's cells are squares like any other.
    EXPECT_EQ(rig.vt.text(17), "     #####");
    // Columns 6 to 8 are done and 9 to 10 to do; with equal glyphs only the foreground tells them
    // apart.
    EXPECT_EQ(rig.vt.cell(17, 6).fg, 14);
    EXPECT_EQ(rig.vt.cell(17, 9).fg, 1);
    EXPECT_EQ(rig.vt.text(25), " F1 Help" + std::string(67, ' ') + "12:00");
    EXPECT_EQ(rig.vt.errors(), std::vector<std::string>{});
}

// Rows are looked at again only when they changed, so a console the
// renderer has never seen must count as changed everywhere.
TEST(TerminalRenderer, AnotherConsoleIsDrawnInFull) {
    Rig rig(25, 80);
    drawBusyScreen(rig.console);
    rig.update();
    Console other;
    printNumberedLines(other, 1, 3);
    // Assigned into the same object, so its address stays the same and cannot tell the renderer
    // that this is another console.
    rig.console = other;
    rig.update();
    EXPECT_EQ(regionMismatch(rig.vt, rig.console, 1), "");
    EXPECT_EQ(rig.vt.errors(), std::vector<std::string>{});
}

// The characters of a name go out in the terminal's set, as it has them or
// as "?", one column each, so the cells after them keep their columns.
TEST(TerminalRenderer, CharactersOfNamesGoOutInTheTerminalsSet) {
    const std::vector<NameCell> name = {NameCell{'n'}, NameCell{'?', 0xDC}, NameCell{'?', 0x3A9},
                                        NameCell{0x9B}};
    const auto draw = [&](Console& console) {
        console.moveTo(4, 10);
        console.setColours(1, 7);
        console.printCells(name);
        console.print("\xB3|");
    };
    Rig rig(25, 80);
    draw(rig.console);
    rig.update();
    // Columns 10 to 15: the byte 0x9B is the cent sign and 0xB3 the vertical line of code page
    // 437. The bar at column 15 proves that each character before it took one column.
    EXPECT_EQ(rig.vt.text(4), std::string(9, ' ') + "n\u00DC\u03A9\u00A2\u2502|");
    EXPECT_EQ(rig.vt.cell(4, 12).glyph, "\u03A9");
    EXPECT_EQ(rig.vt.cell(4, 15).glyph, "|");
    EXPECT_EQ(regionMismatch(rig.vt, rig.console, 1), "");
    EXPECT_EQ(rig.vt.errors(), std::vector<std::string>{});

    const struct {
        const char* codeset;
        std::string shown;
    } sets[] = {
        {"ISO-8859-1", "n\xDC?\xA2||"},
        {"ANSI_X3.4-1968", "n???||"},
    };
    for (const auto& set : sets) {
        SCOPED_TRACE(set.codeset);
        Console console;
        draw(console);
        TerminalRenderer renderer(TerminalSize{25, 80},
                                  Appearance{GlyphSet::forCodeset(set.codeset)});
        const std::string bytes = renderer.update(console);
        // Searched as one run: the six cells share their colours, so no sequence may come between
        // them. Omega is in neither set, and the vertical line falls back to '|' in both.
        EXPECT_NE(bytes.find(set.shown), std::string::npos);
    }
}

}  // namespace
}  // namespace quillfern
