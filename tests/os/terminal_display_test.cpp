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

TEST(DrawPacer, AFrameAtMostEveryThirtiethOfASecond) {
    ManualClock clock;
    DrawPacer pacer = clock.pacer();
    // (time since the start, whether a frame is due then)
    const std::pair<std::chrono::milliseconds, bool> steps[] = {
        {0ms, true},   {1ms, false}, {32ms, false}, {33ms, true},   {34ms, false},
        {65ms, false}, {66ms, true}, {500ms, true}, {501ms, false},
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
    clock.now += 13ms;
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

// Progress left out while it comes fast is drawn with the next frame that
// is due, or at once by a flush; the end is always drawn.
TEST(TerminalDisplay, ProgressIsPacedQuestionsAndTheEndAreDrawnAtOnce) {
    int pipeFds[2];
    ASSERT_EQ(::pipe2(pipeFds, O_NONBLOCK), 0);
    ManualClock clock;
    {
        TerminalDisplay display(pipeFds[1], -1, Appearance{}, clock.pacer());
        Console console;
        console.print("first");
        display.present(console);
        EXPECT_NE(drain(pipeFds[0]).find("first"), std::string::npos);

        clock.now += 10ms;
        console.print(" second");
        display.present(console);
        EXPECT_EQ(drain(pipeFds[0]), "") << "too soon after the last frame";

        clock.now += 30ms;
        console.print(" third");
        display.present(console);
        const std::string late = drain(pipeFds[0]);
        EXPECT_NE(late.find(" second third"), std::string::npos) << late;

        clock.now += 1ms;
        console.print(" question ?");
        display.flush(console);
        EXPECT_NE(drain(pipeFds[0]).find(" question ?"), std::string::npos);

        clock.now += 1ms;
        console.print(" last");
        display.present(console);
        EXPECT_EQ(drain(pipeFds[0]), "");
        display.finish(console);
        EXPECT_NE(drain(pipeFds[0]).find(" last"), std::string::npos);
    }
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
}

}  // namespace
}  // namespace quillfern
