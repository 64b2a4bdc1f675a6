#include <gtest/gtest.h>

#include <span>
#include <string>

#include "os/terminal_display.h"
#include "os/terminal_mode.h"
#include "screen/console.h"
#include "screen/terminal_renderer.h"
#include "support/pty_pair.h"

namespace quillfern {
namespace {

TEST(TerminalResize, CursorReportsAreReadFromTheEndOfTheAnswer) {
    const std::pair<std::string, std::optional<int>> cases[] = {
        {"\x1b[12;40R", 12},
        {"y\x1b[3;1R", 3},  // a key typed just before the answer
        {"\x1b[1;1R", 1},
        {"\x1b[;1R", std::nullopt},
        {"\x1b[12R", std::nullopt},
        {"12;40R", std::nullopt},
        {"\x1b[0;1R", std::nullopt},
        {"\x1b[1x;1R", std::nullopt},
        {"\x1b[12;40", std::nullopt},
    };
    for (const auto& [answer, line] : cases) {
        EXPECT_EQ(parseCursorReport(answer), line) << answer.substr(1);
    }
}

// Keys typed while the display waits for the cursor's position reach it
// before the report, or instead of it; they are handed to the keyboard,
// and an R among them does not end the wait early.
TEST(TerminalResize, KeysTypedWhileTheCursorIsAskedForAreHandedOn) {
    testing::PtyPair pty;
    ASSERT_TRUE(pty.open());
    TerminalMode rawKeys(pty.slave, -1);
    ASSERT_TRUE(rawKeys.rawInput());
    const std::pair<std::string, std::string> cases[] = {
        {"\x1b[7;1R", ""},
        {"y3\x1b[7;1R", "y3"},
        {"R\x1b[A\x1b[7;1R", "R\x1b[A"},
        {"n", "n"},  // no report comes
    };
    for (const auto& [typed, kept] : cases) {
        TerminalDisplay display(pty.slave, pty.slave);
        std::string handed;
        display.setTypedAhead([&handed](std::span<const std::uint8_t> keys) {
            handed.append(keys.begin(), keys.end());
        });
        testing::writeAll(pty.master, typed);
        display.resize();
        EXPECT_EQ(handed, kept) << ::testing::PrintToString(typed);
        // What the display asked and drew is read away.
        testing::writeAll(pty.slave, "#");
        testing::readUntil(pty.master, "#");
    }
}

// Where the region's first shown line goes after a resize, given where the
// terminal says the cursor is.
TEST(TerminalResize, TheRegionIsPlacedAroundTheReportedCursorAndKeptInside) {
    struct Case {
        TerminalSize before;
        TerminalSize after;
        int cursorLine;
        std::string move;
    };
    const Case cases[] = {
        // Shorter than the screen: the bottom rows from the top line.
        {{25, 80}, {24, 80}, 5, "\x1b[1;1H"},
        {{40, 120}, {20, 60}, 30, "\x1b[1;1H"},
        // Taller: row 1 where the cursor's row says, as far as it fits.
        {{25, 80}, {40, 120}, 20, "\x1b[16;1H"},
        {{25, 80}, {40, 120}, 39, "\x1b[16;1H"},
        {{40, 120}, {30, 80}, 3, "\x1b[1;1H"},
        // Grown from a cropped terminal: never above the first line shown.
        {{24, 80}, {40, 120}, 10, "\x1b[7;1H"},
    };
    for (const Case& c : cases) {
        Console console;
        console.moveTo(5, 1);
        TerminalRenderer renderer(c.before);
        renderer.update(console);
        EXPECT_EQ(renderer.resizeAt(c.after, c.cursorLine), c.move)
            << c.after.rows << " rows, cursor on line " << c.cursorLine;
    }
}

}  // namespace
}  // namespace quillfern
