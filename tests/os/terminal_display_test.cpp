#include "os/terminal_display.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "screen/console.h"

namespace quillfern {
namespace {

std::string drain(int fd) {
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
        text.append(buffer, std::size_t(n));
    }
    return text;
}

// Progress is held back until a call that may block comes, and drawn
// then, the latest state only, however soon after the last drawing:
// states made with no call between them are merged, none that the screen
// stands on while the program waits is skipped. Questions and the end are
// drawn at once.
TEST(TerminalDisplay, ProgressIsDrawnBeforeEveryCallThatMayBlockQuestionsAndTheEndAtOnce) {
    int pipeFds[2];
    ASSERT_EQ(::pipe2(pipeFds, O_NONBLOCK), 0);
    {
        TerminalDisplay display(pipeFds[1], -1, Appearance{});
        Console console;
        console.print("first");
        display.present(console);
        EXPECT_EQ(drain(pipeFds[0]), "") << "drawn before anything blocks";
        display.beforeBlocking(console);
        EXPECT_NE(drain(pipeFds[0]).find("first"), std::string::npos);

        // Right after the last drawing, with no time between.
        console.print(" second");
        display.present(console);
        display.beforeBlocking(console);
        EXPECT_NE(drain(pipeFds[0]).find(" second"), std::string::npos);

        console.print(" third");
        display.present(console);
        console.print(" fourth");
        display.present(console);
        display.beforeBlocking(console);
        const std::string merged = drain(pipeFds[0]);
        EXPECT_NE(merged.find(" third fourth"), std::string::npos) << merged;
        display.beforeBlocking(console);
        EXPECT_EQ(drain(pipeFds[0]), "") << "nothing new to draw";

        console.print(" question ?");
        display.flush(console);
        EXPECT_NE(drain(pipeFds[0]).find(" question ?"), std::string::npos);

        console.print(" last");
        display.present(console);
        display.finish(console);
        EXPECT_NE(drain(pipeFds[0]).find(" last"), std::string::npos);
    }
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
}

}  // namespace
}  // namespace quillfern
