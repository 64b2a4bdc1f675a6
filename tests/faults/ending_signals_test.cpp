// Whole runs ended by each signal that ends a process: on the program's own
// terminal (a pseudo-terminal it controls, as a shell's job would), at a
// question and in the middle of the copy. Afterwards the process has ended
// by that very signal, the terminal has its settings back with the cursor
// shown and the colours reset, no work file is left and the input is
// untouched. A signal the program was started with ignored stays ignored,
// and a fault signal keeps its default action.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <regex>
#include <thread>

#include "core/interrupt_signals.h"
#include "faults/faulty_disk.h"
#include "support/fault_helpers.h"
#include "support/process_runner.h"
#include "support/pty_pair.h"
#include "support/temp_dir.h"

extern char** environ;

namespace quillfern {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::PtyPair;
using testing::TempDir;
using testing::text;

constexpr char kRestoreOutput[] = "\x1b[?25h\x1b[0m";

// The program on a pseudo-terminal that is its controlling terminal, in a
// session of its own, so that it is the terminal's foreground job. What it
// writes is gathered all along, and its cursor-position questions are
// answered as a terminal would.
class TerminalRun {
public:
    TerminalRun(const std::string& directory, const std::vector<std::string>& words) {
        if (!pty_.open()) {
            return;
        }
        before_ = testing::attributesOf(pty_.slave);
        std::vector<std::string> argvText{QUILLFERN_BINARY};
        argvText.insert(argvText.end(), words.begin(), words.end());
        std::vector<std::string> envText = runEnvironment();
        std::vector<char*> argv = pointersTo(argvText);
        std::vector<char*> envp = pointersTo(envText);
        pid_ = ::fork();
        if (pid_ == 0) {
            startChild(directory, argv, envp);
        }
        reader_ = std::thread([this] { gather(); });
    }

    ~TerminalRun() {
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
            waitForEnd();
        }
        stopGathering();
    }

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    const termios& before() const { return before_; }
    termios now() const { return testing::attributesOf(pty_.slave); }

    std::string shown() {
        const std::lock_guard<std::mutex> lock(mutex_);
        return shown_;
    }

    bool waitForText(const std::string& text, std::chrono::seconds limit = 10s) {
        const Clock::time_point until = Clock::now() + limit;
        while (Clock::now() < until) {
            if (shown().find(text) != std::string::npos) {
                return true;
            }
            std::this_thread::sleep_for(1ms);
        }
        return false;
    }

    // Whether the run has ended (it stays to be reaped by waitForEnd()).
    bool ended() const {
        siginfo_t info{};
        return pid_ <= 0 || reaped_ ||
               (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                info.si_pid == pid_);
    }

    // The wait status; a run still going after some seconds is killed.
    // Everything the run wrote is in shown() afterwards.
    int waitForEnd() {
        const Clock::time_point until = Clock::now() + 10s;
        while (!reaped_) {
            if (::waitpid(pid_, &status_, WNOHANG) == pid_) {
                reaped_ = true;
            } else if (Clock::now() > until) {
                ::kill(pid_, SIGKILL);
            } else {
                std::this_thread::sleep_for(1ms);
            }
        }
        stopGathering();
        return status_;
    }

private:
    // The tests' own environment with the terminal and the locale the
    // screens are written for: colours on, UTF-8 glyphs.
    static std::vector<std::string> runEnvironment() {
        std::vector<std::string> result;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string_view text(*entry);
            const std::string_view name = text.substr(0, text.find('='));
            if (name != "TERM" && name != "NO_COLOR" && name != "LC_ALL") {
                result.emplace_back(text);
            }
        }
        result.insert(result.end(), {"TERM=xterm", "LC_ALL=C.UTF-8"});
        return result;
    }

    static std::vector<char*> pointersTo(std::vector<std::string>& strings) {
        std::vector<char*> pointers;
        for (std::string& text : strings) {
            pointers.push_back(text.data());
        }
        pointers.push_back(nullptr);
        return pointers;
    }

    [[noreturn]] void startChild(const std::string& directory, std::vector<char*>& argv,
                                 std::vector<char*>& envp) {
        ::setsid();
        ::ioctl(pty_.slave, TIOCSCTTY, 0);
        for (int fd = 0; fd <= 2; ++fd) {
            ::dup2(pty_.slave, fd);
        }
        ::close_range(3, ~0U, 0);
        for (int sig = 1; sig < NSIG; ++sig) {
            ::signal(sig, SIG_DFL);
        }
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        if (::chdir(directory.c_str()) == 0) {
            ::execve(argv[0], argv.data(), envp.data());
        }
        ::_exit(127);
    }

    // The reader stops, and whatever the terminal still holds is read: a
    // read of a pseudo-terminal first takes in all that was written to the
    // other side, so once one finds nothing, nothing is on its way.
    void stopGathering() {
        stop_ = true;
        if (reader_.joinable()) {
            reader_.join();
        }
        if (pty_.master < 0) {
            return;
        }
        const int flags = ::fcntl(pty_.master, F_GETFL);
        ::fcntl(pty_.master, F_SETFL, flags | O_NONBLOCK);
        char buffer[4096];
        for (ssize_t count; (count = ::read(pty_.master, buffer, sizeof buffer)) > 0;) {
            const std::lock_guard<std::mutex> lock(mutex_);
            shown_.append(buffer, static_cast<std::size_t>(count));
        }
        ::fcntl(pty_.master, F_SETFL, flags);
    }

    void gather() {
        std::size_t answered = 0;
        while (!stop_) {
            pollfd readable{pty_.master, POLLIN, 0};
            if (::poll(&readable, 1, 10) <= 0) {
                continue;
            }
            char buffer[4096];
            const ssize_t count = ::read(pty_.master, buffer, sizeof buffer);
            if (count <= 0) {
                continue;
            }
            const std::lock_guard<std::mutex> lock(mutex_);
            shown_.append(buffer, static_cast<std::size_t>(count));
            for (std::size_t at; (at = shown_.find("\x1b[6n", answered)) != std::string::npos;) {
                testing::writeAll(pty_.master, "\x1b[1;1R");
                answered = at + 1;
            }
        }
    }

    PtyPair pty_;
    termios before_{};
    pid_t pid_ = -1;
    bool reaped_ = false;
    int status_ = 0;
    std::thread reader_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::string shown_;
};

std::string signalName(int signal) {
    if (signal >= SIGRTMIN) {
        return "SIGRTMIN+" + std::to_string(signal - SIGRTMIN);
    }
    return std::string("SIG") + sigabbrev_np(signal);
}

// What every run ended by a signal leaves: the process ended by it, the
// terminal as it was, the cursor shown and the colours reset last.
void expectEndedBy(TerminalRun& run, int signal) {
    const int status = run.waitForEnd();
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), signal) << signalName(WTERMSIG(status));
    EXPECT_TRUE(testing::sameAttributes(run.now(), run.before())) << "the terminal's settings";
    const std::string shown = run.shown();
    const std::size_t restored = shown.rfind(kRestoreOutput);
    ASSERT_NE(restored, std::string::npos) << "the cursor is never shown again";
    const std::size_t hidden = shown.rfind("\x1b[?25l");
    EXPECT_TRUE(hidden == std::string::npos || hidden < restored) << "the cursor stays hidden";
    static const std::regex colours("\x1b\\[[0-9;]*m");
    const std::string after = shown.substr(restored + sizeof kRestoreOutput - 1);
    EXPECT_FALSE(std::regex_search(after, colours)) << "colours set after the reset";
}

std::vector<int> everyEndingSignal() {
    std::vector<int> signals;
    forEachInterruptSignal([&](int signal) { signals.push_back(signal); });
    return signals;
}

TEST(EndingSignals, AtAQuestionEachEndsTheProcessByItselfWithTheTerminalRestored) {
    TempDir dir;
    const std::string module = text(modbuild::standardModule(4, 2000));
    dir.writeFile("SONG.MOD", module);
    for (int signal : everyEndingSignal()) {
        SCOPED_TRACE(signalName(signal));
        TerminalRun run(dir.path(), {"song", "2", "3"});
        ASSERT_TRUE(run.started());
        ASSERT_TRUE(run.waitForText("(Y/n) ?")) << run.shown();
        // The question waits with the terminal in its raw-key mode.
        ASSERT_FALSE(run.now().c_lflag & ICANON);
        ::kill(run.pid(), signal);
        expectEndedBy(run, signal);
        EXPECT_EQ(testing::workFilesIn(dir.path()), std::vector<std::string>{});
        EXPECT_TRUE(dir.readFile("SONG.MOD") == module) << "the input changed";
    }
}

// The run's write to its work file a megabyte into the sample data is held
// by the file system it works in; the signal comes while it waits there,
// so it always lands in the middle of the copy.
TEST(EndingSignals, DuringTheCopyEachRemovesTheWorkFileAndEndsTheProcessByItself) {
    const modbuild::ModuleRecipe recipe = modbuild::standardRecipe(128, 2000000);
    const std::string module = text(modbuild::buildModule(recipe));
    constexpr long long kSamplesStart = 1084 + 128 * 1024;
    const int signals[] = {SIGINT,  SIGTERM, SIGHUP,   SIGQUIT, SIGUSR1,
                           SIGALRM, SIGXCPU, SIGRTMIN, SIGRTMAX};
    for (int signal : signals) {
        SCOPED_TRACE(signalName(signal));
        TempDir dir;
        testing::HeldDirectory served(
            dir.at("backing"), dir.at("run"),
            testing::Hold::writeOf("Qlf Fern.NST", kSamplesStart + (1 << 20)));
        if (!served.ready()) {
            GTEST_SKIP() << served.why();
        }
        ASSERT_TRUE(testing::writeText(dir.at("backing/SONG.MOD"), module));
        const std::string runDir = served.mountPoint();
        TerminalRun run(runDir, {"song", "out", "2", "3"});
        ASSERT_TRUE(run.started());
        ASSERT_TRUE(served.awaitHold([&] { return run.ended(); }))
            << "the copy never reached the held write:\n"
            << run.shown();
        ::kill(run.pid(), signal);
        served.release();
        expectEndedBy(run, signal);
        EXPECT_EQ(testing::workFilesIn(runDir), std::vector<std::string>{});
        EXPECT_FALSE(std::filesystem::exists(runDir + "/OUT.MOD")) << "an output stays";
        EXPECT_TRUE(testing::fileText(runDir + "/SONG.MOD") == module) << "the input changed";
    }
}

// nohup's SIGHUP, a script's SIGINT and SIGQUIT for a background job.
TEST(EndingSignals, ASignalIgnoredAtTheStartStaysIgnored) {
    TempDir dir;
    dir.writeFile("SONG.MOD", text(modbuild::standardModule(2, 1000)));
    testing::ProcessRequest request;
    request.directory = dir.path();
    request.args = {"song", "2", "3"};
    request.keepInputOpen = true;
    request.ignoredSignals = {SIGHUP, SIGINT, SIGQUIT, SIGUSR1};
    testing::ChildProcess child(request);
    ASSERT_TRUE(child.started());
    ASSERT_TRUE(child.awaitInputWait(10s));
    for (int signal : request.ignoredSignals) {
        child.kill(signal);
    }
    ASSERT_TRUE(child.writeInput("\n"));
    const testing::ProcessResult result = child.wait();
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exitStatus, 0) << result.out;
    EXPECT_NE(result.out.find(testing::kCompletedText), std::string::npos);
}

// A fault is not an interrupt: it ends the process at once, as it would
// any program (core dumps are off in the child).
TEST(EndingSignals, FaultSignalsKeepTheirDefaultAction) {
    if (testing::kBuiltWithSanitizers) {
        GTEST_SKIP() << "the sanitizers' run-time takes the fault signals itself";
    }
    TempDir dir;
    dir.writeFile("SONG.MOD", text(modbuild::standardModule(2, 1000)));
    for (int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGSYS, SIGTRAP}) {
        SCOPED_TRACE(signalName(signal));
        testing::ProcessRequest request;
        request.directory = dir.path();
        request.args = {"song", "2", "3"};
        request.keepInputOpen = true;
        testing::ChildProcess child(request);
        ASSERT_TRUE(child.awaitInputWait(10s));
        child.kill(signal);
        EXPECT_EQ(child.wait().signal, signal);
    }
}

}  // namespace
}  // namespace quillfern
