#include "os/terminal_display.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "screen/console.h"
#include "screen/draw_pacer.h"

namespace quillfern {
namespace {

using namespace std::chrono_literals;

// A clock the test moves by hand.
struct ManualClock {
    DrawPacer::Clock::time_point now{};
    DrawPacer pacer() {
        return DrawPacer([this] { return now; });
    }
};

// A frame may come a quarter of the interval early, so that work sized to
// one interval draws a frame at each of its ends.
TEST(DrawPacer, AFrameAboutEveryThirtiethOfASecond) {
    ManualClock clock;
    DrawPacer pacer = clock.pacer();
    // (time since the start, whether a frame is due then)
    const std::pair<std::chrono::milliseconds, bool> steps[] = {
        {0ms, true},   {1ms, false}, {24ms, false}, {25ms, true},   {26ms, false},
        {49ms, false}, {50ms, true}, {500ms, true}, {501ms, false}, {520ms, false},
    };
    for (const auto& [at, due] : steps) {
        clock.now = DrawPacer::Clock::time_point{} + at;
        EXPECT_EQ(pacer.frameDue(), due) << at.count() << " ms";
    }
    // A frame drawn out of turn starts the interval again.
    clock.now += 40ms;
    pacer.frameDrawn();
    clock.now += 20ms;
    EXPECT_FALSE(pacer.frameDue());
    clock.now += 5ms;
    EXPECT_TRUE(pacer.frameDue());
}

std::string drain(int fd) {
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
        text.append(buffer, std::size_t(n));
    }
    return text;
}

// Progress is held back until a call that may block comes, and drawn then
// as the pace allows, the latest state only; before a long wait it is
// drawn whatever the pace. Questions and the end are drawn at once.
TEST(TerminalDisplay, ProgressIsDrawnBeforeACallThatMayBlockQuestionsAndTheEndAtOnce) {
    int pipeFds[2];
    ASSERT_EQ(::pipe2(pipeFds, O_NONBLOCK), 0);
    ManualClock clock;
    {
        TerminalDisplay display(pipeFds[1], -1, Appearance{}, clock.pacer());
        Console console;
        console.print("first");
        display.present(console);
        EXPECT_EQ(drain(pipeFds[0]), "") << "drawn before anything blocks";
        display.beforeBlocking(console);
        EXPECT_NE(drain(pipeFds[0]).find("first"), std::string::npos);

        clock.now += 10ms;
        console.print(" second");
        display.present(console);
        display.beforeBlocking(console);
        EXPECT_EQ(drain(pipeFds[0]), "") << "too soon after the last frame";

        clock.now += 20ms;
        console.print(" third");
        display.present(console);
        display.beforeBlocking(console);
        const std::string late = drain(pipeFds[0]);
        EXPECT_NE(late.find(" second third"), std::string::npos) << late;
        display.beforeBlocking(console);
        EXPECT_EQ(drain(pipeFds[0]), "") << "nothing new to draw";

        clock.now += 1ms;
        console.print(" fourth");
        display.present(console);
        display.drawHeldBack(console);
        EXPECT_NE(drain(pipeFds[0]).find(" fourth"), std::string::npos) << "before a long wait";
        clock.now += 1ms;
        display.drawHeldBack(console);
        EXPECT_EQ(drain(pipeFds[0]), "") << "nothing was held back";

        clock.now += 1ms;
        console.print(" question ?");
        display.flush(console);
        EXPECT_NE(drain(pipeFds[0]).find(" question ?"), std::string::npos);

        clock.now += 1ms;
        console.print(" last");
        display.present(console);
        display.beforeBlocking(console);
        EXPECT_EQ(drain(pipeFds[0]), "");
        display.finish(console);
        EXPECT_NE(drain(pipeFds[0]).find(" last"), std::string::npos);
    }
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
}

}  // namespace
}  // namespace quillfern
