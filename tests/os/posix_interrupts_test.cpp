#include "os/posix_interrupts.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "os/posix_keyboard.h"
#include "os/terminal_mode.h"
#include "support/pty_pair.h"

namespace quillfern {
namespace {

using testing::attributesOf;
using testing::PtyPair;
using testing::readUntil;
using testing::sameAttributes;
using testing::writeAll;

constexpr std::array<int, 7> kHandledSignals{SIGINT,  SIGTERM, SIGHUP, SIGTSTP,
                                             SIGCONT, SIGXFSZ, SIGPIPE};

// Each test starts from default dispositions, whatever the test runner was
// started with (a background job of a script ignores SIGINT), and leaves
// them as it found them.
class PosixInterruptsTest : public ::testing::Test {
protected:
    void SetUp() override {
        struct sigaction byDefault {};
        byDefault.sa_handler = SIG_DFL;
        sigemptyset(&byDefault.sa_mask);
        for (std::size_t i = 0; i < kHandledSignals.size(); ++i) {
            sigaction(kHandledSignals[i], &byDefault, &found_[i]);
        }
    }
    void TearDown() override {
        for (std::size_t i = 0; i < kHandledSignals.size(); ++i) {
            sigaction(kHandledSignals[i], &found_[i], nullptr);
        }
    }

private:
    std::array<struct sigaction, kHandledSignals.size()> found_{};
};

void markerHandler(int) {}

TEST_F(PosixInterruptsTest, RecordsTheFirstInterruptAndTheProcessGoesOn) {
    for (int signal : kInterruptSignals) {
        PosixInterrupts interrupts;
        EXPECT_EQ(interrupts.pendingSignal(), 0);
        ASSERT_EQ(raise(signal), 0);
        EXPECT_EQ(interrupts.pendingSignal(), signal);
        raise(signal == SIGINT ? SIGTERM : SIGINT);
        EXPECT_EQ(interrupts.pendingSignal(), signal) << "the first one wins";
    }
}

TEST_F(PosixInterruptsTest, LeavesAnIgnoredInterruptIgnored) {
    signal(SIGHUP, SIG_IGN);
    PosixInterrupts interrupts;
    raise(SIGHUP);
    EXPECT_EQ(interrupts.pendingSignal(), 0);
}

TEST_F(PosixInterruptsTest, RestoresThePreviousDispositions) {
    struct sigaction marker {};
    marker.sa_handler = markerHandler;
    sigemptyset(&marker.sa_mask);
    for (int signal : kHandledSignals) {
        sigaction(signal, &marker, nullptr);
    }
    { PosixInterrupts interrupts; }
    for (int signal : kHandledSignals) {
        struct sigaction now {};
        sigaction(signal, nullptr, &now);
        EXPECT_EQ(now.sa_handler, markerHandler) << "signal " << signal;
    }
}

// The program's own stay to its end: only the way out by a signal gives
// one back, to its default action.
TEST_F(PosixInterruptsTest, DispositionsHeldUntilExitStayWhenTheObjectGoes) {
    signal(SIGHUP, SIG_IGN);
    { PosixInterrupts interrupts(PosixInterrupts::Hold::UntilExit); }
    struct sigaction now {};
    sigaction(SIGINT, nullptr, &now);
    EXPECT_NE(now.sa_handler, SIG_DFL);
    EXPECT_EQ(now.sa_flags & SA_RESTART, 0);
    sigaction(SIGPIPE, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_IGN);
    sigaction(SIGHUP, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_IGN) << "started ignored, it stays so";
    // Nothing is left blocked by the installation.
    sigset_t blocked;
    pthread_sigmask(SIG_BLOCK, nullptr, &blocked);
    EXPECT_EQ(sigismember(&blocked, SIGINT), 0);
    EXPECT_EQ(sigismember(&blocked, SIGTSTP), 0);
}

TEST_F(PosixInterruptsTest, InterruptsAreNotRestartedSoWaitsReturn) {
    PosixInterrupts interrupts;
    for (int signal : kInterruptSignals) {
        struct sigaction now {};
        sigaction(signal, nullptr, &now);
        EXPECT_EQ(now.sa_flags & SA_RESTART, 0) << "signal " << signal;
    }
}

TEST_F(PosixInterruptsTest, AClosedPipeIsAFailingWrite) {
    PosixInterrupts interrupts;
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ::close(ends[0]);
    EXPECT_EQ(::write(ends[1], "x", 1), -1);
    EXPECT_EQ(errno, EPIPE);
    ::close(ends[1]);
}

// Must run in a child: the file-size limit cannot be raised again.
TEST_F(PosixInterruptsTest, AFileSizeLimitIsAShortWrite) {
    char path[] = "/tmp/quillfern_fsize_XXXXXX";
    const int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int status = 1;
        {
            PosixInterrupts interrupts;
            const rlimit limit{10, 10};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            const char bytes[20] = {};
            if (::write(fd, bytes, sizeof bytes) == 10 && ::write(fd, bytes, 1) == -1 &&
                errno == EFBIG) {
                status = 0;
            }
        }
        ::_exit(status);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::close(fd);
    ::unlink(path);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(PosixInterruptsTest, AnInterruptEndsAKeyboardWait) {
    PtyPair pty;
    ASSERT_TRUE(pty.open());
    PosixInterrupts interrupts;
    PosixKeyboard keyboard(interrupts, pty.slave, -1);

    // The pause only lets the wait begin; the answer is the same whenever
    // the signal lands.
    const pthread_t reader = pthread_self();
    std::thread interrupter([reader] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        pthread_kill(reader, SIGINT);
    });
    const std::optional<std::uint8_t> key = keyboard.readKey();
    interrupter.join();

    EXPECT_EQ(key, std::nullopt);
    EXPECT_EQ(interrupts.pendingSignal(), SIGINT);
}

// The child's part of the suspend test: takes the terminal, stops itself
// as Ctrl-Z would, and reports through `report` what it found on coming
// back. Returns the child's exit status.
int suspendingChild(int terminal, int report, int proceed) {
    ::setpgid(0, 0);  // its own job, never an orphaned one the stop skips
    PosixInterrupts interrupts;
    PosixKeyboard keyboard(interrupts, terminal, terminal);
    TerminalMode::setCursorHidden(true);
    writeAll(report, "raw;");
    raise(SIGTSTP);
    writeAll(report, TerminalMode::takeRepaintRequest() ? "repaint;" : "none;");
    char go = 0;
    return ::read(proceed, &go, 1) == 1 ? 0 : 1;
}

// True once the child has stopped. A child that goes on instead reports
// again, so the wait gives up when the report pipe has something to read,
// or after some seconds of nothing at all.
bool waitForStop(pid_t child, int report, int& status) {
    for (int round = 0; round < 1000; ++round) {
        const pid_t changed = ::waitpid(child, &status, WUNTRACED | WNOHANG);
        if (changed == child) {
            return WIFSTOPPED(status);
        }
        if (changed < 0) {
            return false;
        }
        pollfd readable{report, POLLIN, 0};
        if (::poll(&readable, 1, 10) != 0) {
            return false;
        }
    }
    return false;
}

// Some environments (valgrind among them) never stop a process that stops
// itself; the suspend test has nothing to look at there.
bool processesCanStop() {
    const pid_t child = ::fork();
    if (child == 0) {
        ::setpgid(0, 0);
        raise(SIGTSTP);
        ::_exit(0);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, WUNTRACED) != child) {
        return false;
    }
    const bool stopped = WIFSTOPPED(status);
    if (stopped) {
        ::kill(child, SIGCONT);
        ::waitpid(child, &status, 0);
    }
    return stopped;
}

TEST_F(PosixInterruptsTest, SuspendGivesTheTerminalBackAndContinueTakesItAgain) {
    if (!processesCanStop()) {
        GTEST_SKIP() << "a process cannot stop itself here";
    }
    PtyPair pty;
    ASSERT_TRUE(pty.open());
    const termios before = attributesOf(pty.slave);
    int report[2];
    int proceed[2];
    ASSERT_EQ(::pipe(report), 0);
    ASSERT_EQ(::pipe(proceed), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::_exit(suspendingChild(pty.slave, report[1], proceed[0]));
    }
    ::close(report[1]);
    ::close(proceed[0]);

    ASSERT_EQ(readUntil(report[0], ";"), "raw;");
    int status = 0;
    if (!waitForStop(child, report[0], status)) {
        ADD_FAILURE() << "the child did not stop";
        ::kill(child, SIGKILL);
    } else {
        EXPECT_EQ(WSTOPSIG(status), SIGTSTP);
        EXPECT_TRUE(sameAttributes(attributesOf(pty.slave), before));
        EXPECT_EQ(readUntil(pty.master, "[0m"), "\x1b[?25h\x1b[0m");

        ::kill(child, SIGCONT);
        EXPECT_EQ(readUntil(report[0], ";"), "repaint;");
        EXPECT_FALSE(attributesOf(pty.slave).c_lflag & ECHO);
        EXPECT_FALSE(attributesOf(pty.slave).c_lflag & ICANON);
        EXPECT_EQ(readUntil(pty.master, "[?25l"), "\x1b[?25l");
    }
    writeAll(proceed[1], "g");
    ::close(proceed[1]);
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::close(report[0]);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(sameAttributes(attributesOf(pty.slave), before));
}

}  // namespace
}  // namespace quillfern
