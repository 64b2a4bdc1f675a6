/*
 * Starts a program in a forked child, feeds its stdin and collects its exit status, stdout and
 * stderr for a test. start() prepares a ChildPlan, forks, and then reads a close-on-exec pipe to
 * learn whether runChild() got as far as exec or where it stopped. Output goes to in-memory files
 * shared by both processes, so nothing has to be drained while the child runs; reap() reads them
 * once it has ended. pid_ and reaped_ guard the other methods: after reaping, the number may
 * belong to another process and is not signalled or waited for again.
 */
#include "support/process_runner.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace quillfern::testing {

namespace {

using Clock = std::chrono::steady_clock;

// Where the child's set-up stopped, sent back through the report pipe
// together with the errno. Nothing arrives when exec succeeded.
enum class SetupStage : int { Signals, Redirect, Session, Directory, User, Limits, Exec };

// Sent as raw bytes from one process to its own fork, so the layout agrees on both sides. It is
// far below PIPE_BUF, which makes the write arrive whole or not at all.
struct SetupReport {
    SetupStage stage;
    int error;
};

const char* stageName(SetupStage stage) {
    switch (stage) {
        case SetupStage::Signals:
            return "restoring the signals";
        case SetupStage::Redirect:
            return "redirecting stdin, stdout and stderr";
        case SetupStage::Session:
            return "starting a session of its own";
        case SetupStage::Directory:
            return "changing the directory";
        case SetupStage::User:
            return "becoming nobody";
        case SetupStage::Limits:
            return "setting the limits";
        case SetupStage::Exec:
            return "exec";
    }
    return "?";
}

// Everything the child needs, made before fork: after it only system
// calls that are safe in a child of a threaded process may run.
struct ChildPlan {
    // These two own the characters that argv and envp point into, so they must not change once
    // pointAt() has run.
    std::vector<std::string> argvStrings;
    std::vector<std::string> envStrings;
    std::vector<char*> argv;
    std::vector<char*> envp;
    // Borrowed from the caller of start(); the child reads it from its own copy of the memory
    // after fork.
    const ProcessRequest* request = nullptr;
    bool dropToNobody = false;
    int stdinFd = -1;
    int stdoutFd = -1;
    int stderrFd = -1;
    int reportFd = -1;
};

// The child's screen text depends on the locale's character set, so every
// run has one pinned: UTF-8 unless the test asks for another.
std::vector<std::string> environmentWith(std::vector<std::string> additions) {
    std::vector<std::string> result;
    // An entry without '=' counts as all name, since substr() then takes the whole string.
    const auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
    if (std::none_of(additions.begin(), additions.end(),
                     [&](const std::string& added) { return nameOf(added) == "LC_ALL"; })) {
        additions.push_back("LC_ALL=C.UTF-8");
    }
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string text(*entry);
        bool replaced = false;
        // An inherited variable is dropped when an addition has the same name, so the child never
        // sees both. With LC_ALL=de_DE inherited and no additions, only LC_ALL=C.UTF-8 is passed
        // on.
        for (const std::string& added : additions) {
            replaced = replaced || nameOf(added) == nameOf(text);
        }
        if (!replaced) {
            result.push_back(text);
        }
    }
    result.insert(result.end(), additions.begin(), additions.end());
    return result;
}

// Fills the null-terminated array that execve() takes. Growing `strings` afterwards could move the
// characters and leave the pointers dangling.
void pointAt(std::vector<std::string>& strings, std::vector<char*>& pointers) {
    for (std::string& s : strings) {
        pointers.push_back(s.data());
    }
    pointers.push_back(nullptr);
}

// Must be called straight after the failed call, because it picks up errno. _exit() skips the exit
// handlers and stream buffers copied from the test program, which would otherwise run or be
// flushed twice.
[[noreturn]] void failSetup(int reportFd, SetupStage stage) {
    const SetupReport report{stage, errno};
    [[maybe_unused]] const ssize_t n = ::write(reportFd, &report, sizeof report);
    ::_exit(127);
}

// In the child, in this order: default signals, the three standard
// descriptors and nothing else, the directory, the user, the limits.
// The limits come last so that the set-up itself never runs into them.
[[noreturn]] void runChild(const ChildPlan& plan) {
    // The signal mask survives both fork and exec, so a signal blocked in the test would stay
    // blocked in the program.
    sigset_t none;
    sigemptyset(&none);
    if (::sigprocmask(SIG_SETMASK, &none, nullptr) != 0) {
        failSetup(plan.reportFd, SetupStage::Signals);
    }
    // Every catchable signal as a freshly started shell command has it.
    for (int sig = 1; sig < NSIG; ++sig) {
        // The kernel refuses to change the action of these two.
        if (sig != SIGKILL && sig != SIGSTOP) {
            ::signal(sig, SIG_DFL);
        }
    }
    // Comes after the loop, which would otherwise undo it. An ignored signal stays ignored across
    // exec.
    for (int sig : plan.request->ignoredSignals) {
        ::signal(sig, SIG_IGN);
    }
    // The originals are close-on-exec, but the copies dup2() makes are not, so 0, 1 and 2 survive
    // into the program.
    if (::dup2(plan.stdinFd, 0) < 0 || ::dup2(plan.stdoutFd, 1) < 0 ||
        ::dup2(plan.stderrFd, 2) < 0) {
        failSetup(plan.reportFd, SetupStage::Redirect);
    }
    // Only after the redirection, which would open these numbers again.
    for (int fd : plan.request->closedDescriptors) {
        ::close(fd);
    }
    // The report pipe closes itself at exec; every other inherited
    // descriptor goes now, so the child starts with exactly three.
    ::close_range(3, static_cast<unsigned>(plan.reportFd) - 1, 0);
    ::close_range(static_cast<unsigned>(plan.reportFd) + 1, ~0U, 0);
    const ProcessRequest& request = *plan.request;
    if (request.newSession && ::setsid() < 0) {
        failSetup(plan.reportFd, SetupStage::Session);
    }
    // Done before the change of user, so the directory is entered with the rights of the tests'
    // user even if nobody could not enter it.
    if (!request.directory.empty() && ::chdir(request.directory.c_str()) != 0) {
        failSetup(plan.reportFd, SetupStage::Directory);
    }
    // The order matters: once setuid() has given up root, the process may no longer change its
    // groups.
    if (plan.dropToNobody &&
        (::setgroups(0, nullptr) != 0 || ::setgid(kNobodyId) != 0 || ::setuid(kNobodyId) != 0)) {
        failSetup(plan.reportFd, SetupStage::User);
    }
    // Soft and hard limit are set alike here and below, so an unprivileged program cannot raise
    // its limit again.
    if (request.fileSizeLimit) {
        const rlimit limit{*request.fileSizeLimit, *request.fileSizeLimit};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            failSetup(plan.reportFd, SetupStage::Limits);
        }
    }
    // Bounds the numbers of new descriptors and closes none that are open. With a limit of 3,
    // descriptors 0 to 2 keep working and the program's first open fails.
    if (request.openFileLimit) {
        const rlimit limit{*request.openFileLimit, *request.openFileLimit};
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
            failSetup(plan.reportFd, SetupStage::Limits);
        }
    }
    const rlimit noCore{0, 0};
    if (::setrlimit(RLIMIT_CORE, &noCore) != 0) {
        failSetup(plan.reportFd, SetupStage::Limits);
    }
    if (request.addressSpaceLimit) {
        const rlimit limit{*request.addressSpaceLimit, *request.addressSpaceLimit};
        if (::setrlimit(RLIMIT_AS, &limit) != 0) {
            failSetup(plan.reportFd, SetupStage::Limits);
        }
    }
    ::execve(plan.argv[0], plan.argv.data(), plan.envp.data());
    // Reached only when execve() failed, since it does not return on success.
    failSetup(plan.reportFd, SetupStage::Exec);
}

// Reads with an offset of its own: the file position is shared with the child through fork and
// stands wherever the child's writes left it, so a plain read() would start there. An error other
// than EINTR ends the text just as the end of the file does.
std::string readWhole(int fd) {
    std::string text;
    char buffer[65536];
    off_t offset = 0;
    for (;;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, offset);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return text;
        }
        text.append(buffer, static_cast<std::size_t>(n));
        offset += n;
    }
}

// Reads to the end without asking for the size, which /proc files give as 0. A file that cannot be
// opened, as when the process has gone, yields "".
std::string readSmallFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Whether the child holds a sound device open: then a sleep may be a tone
// being played rather than a wait for a key.
bool holdsSoundDevice(pid_t pid) {
    // With the error code, a directory that cannot be opened gives an empty loop and so false, and
    // a link that vanished meanwhile gives an empty target, which does not match.
    std::error_code error;
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    for (const auto& entry : std::filesystem::directory_iterator(fds, error)) {
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        if (target.starts_with("/dev/snd/")) {
            return true;
        }
    }
    return false;
}

// The program built with the tests, copied for nobody: the build may lie
// in a directory other users cannot enter, a home directory of mode 0700.
// The copy is in a directory of its own under $TMPDIR, both mode 0755, and
// goes when the test program ends. "" when it could not be made.
class ProgramForNobody {
public:
    ProgramForNobody() {
        namespace fs = std::filesystem;
        const char* base = std::getenv("TMPDIR");
        std::string pattern = (base != nullptr && *base != '\0') ? base : "/tmp";
        pattern += "/quillfern-program-XXXXXX";
        std::error_code error;
        // mkdtemp() writes the real name over the six X in place, so from here on `pattern` is the
        // directory itself.
        if (::mkdtemp(pattern.data()) == nullptr) {
            why_ = "mkdtemp " + pattern + ": " + std::strerror(errno);
            return;
        }
        // Set before the copy is tried, so that the destructor removes the directory even when
        // copying fails.
        directory_ = pattern;
        const std::string copy = directory_ + "/quillfern";
        fs::copy_file(QUILLFERN_BINARY, copy, error);
        // mkdtemp() makes the directory with mode 0700, which nobody could not enter, so it needs
        // the chmod as much as the program does.
        if (error || ::chmod(copy.c_str(), 0755) != 0 || ::chmod(directory_.c_str(), 0755) != 0) {
            why_ = "copying the program to " + directory_ + " failed";
            return;
        }
        // Set last: a path that is not empty means the copy is complete and can be run.
        path_ = copy;
    }
    ~ProgramForNobody() {
        std::error_code error;
        if (!directory_.empty()) {
            std::filesystem::remove_all(directory_, error);
        }
    }
    ProgramForNobody(const ProgramForNobody&) = delete;
    ProgramForNobody& operator=(const ProgramForNobody&) = delete;

    const std::string& path() const { return path_; }
    const std::string& why() const { return why_; }

private:
    std::string directory_;
    std::string path_;
    std::string why_;
};

// The copy is made at the first call and shared by later ones. A failed attempt is kept too, so
// each later call gives the same reason.
const ProgramForNobody& programForNobody() {
    static const ProgramForNobody program;
    return program;
}

}  // namespace

ChildProcess::ChildProcess(const ProcessRequest& request) : timeout_(request.timeout) {
    start(request);
}

// Also covers a child whose set-up failed and that nobody waited for: it still has a pid and would
// otherwise stay a zombie.
ChildProcess::~ChildProcess() {
    if (pid_ > 0 && !reaped_) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
}

void ChildProcess::start(const ProcessRequest& request) {
    // Taken before the preparations, so the timeout also covers copying the program and the
    // child's set-up.
    startedAt_ = Clock::now();
    ChildPlan plan;
    plan.request = &request;
    plan.dropToNobody = request.unprivileged && runningAsRoot();
    std::string program = request.program.empty() ? std::string(QUILLFERN_BINARY) : request.program;
    // Only the built program is copied; one that the request names is run from where it lies.
    if (plan.dropToNobody && request.program.empty()) {
        program = programForNobody().path();
        if (program.empty()) {
            result_.error = programForNobody().why();
            return;
        }
    }
    plan.argvStrings.push_back(program);
    plan.argvStrings.insert(plan.argvStrings.end(), request.args.begin(), request.args.end());
    plan.envStrings = environmentWith(request.environment);
    pointAt(plan.argvStrings, plan.argv);
    pointAt(plan.envStrings, plan.envp);

    // Files rather than pipes: a child that writes a lot cannot block on a full pipe while the
    // test is not reading.
    out_ = UniqueFd(::memfd_create("quillfern-stdout", MFD_CLOEXEC));
    err_ = UniqueFd(::memfd_create("quillfern-stderr", MFD_CLOEXEC));
    int inputPipe[2] = {-1, -1};
    int reportPipe[2] = {-1, -1};
    UniqueFd childInput;
    if (request.inputFromDevNull) {
        childInput = UniqueFd(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    } else if (::pipe2(inputPipe, O_CLOEXEC) == 0) {
        childInput = UniqueFd(inputPipe[0]);
        input_ = UniqueFd(inputPipe[1]);
    }
    // The report pipe is made last, and only if the other descriptors are there, so errno still
    // belongs to the call that failed.
    if (out_.get() < 0 || err_.get() < 0 || childInput.get() < 0 ||
        ::pipe2(reportPipe, O_CLOEXEC) != 0) {
        result_.error = std::string("setting up the child's files: ") + std::strerror(errno);
        return;
    }
    UniqueFd reportRead(reportPipe[0]);
    UniqueFd reportWrite(reportPipe[1]);
    plan.stdinFd = childInput.get();
    plan.stdoutFd = out_.get();
    plan.stderrFd = err_.get();
    plan.reportFd = reportWrite.get();

    const pid_t pid = ::fork();
    if (pid < 0) {
        result_.error = std::string("fork: ") + std::strerror(errno);
        return;
    }
    if (pid == 0) {
        runChild(plan);
    }
    pid_ = pid;
    // The parent's copy of the write end has to go, or the read below would never see the end of
    // the pipe after a successful exec.
    reportWrite.close();
    // Leaves the child's side as the only reader, so that writing to a child that has gone fails
    // instead of filling the pipe.
    childInput.close();
    SetupReport report{};
    ssize_t n = 0;
    // Blocks until the child either reports or reaches exec, which closes its end and gives 0
    // bytes. A test therefore never looks at a child that is still setting itself up.
    do {
        n = ::read(reportRead.get(), &report, sizeof report);
    } while (n < 0 && errno == EINTR);
    // pid_ stays set here, so wait() or the destructor still reaps the child that exited with 127.
    if (n == static_cast<ssize_t>(sizeof report)) {
        result_.error = std::string(stageName(report.stage)) + ": " + std::strerror(report.error);
        return;
    }
    result_.started = true;
    // Written in full before start() returns; input larger than the pipe holds waits for the child
    // to read.
    if (!request.input.empty()) {
        writeInput(request.input);
    }
    if (!request.keepInputOpen) {
        closeInput();
    }
}

// May write in several pieces; on false, part of the bytes may already have gone to the child.
bool ChildProcess::writeInput(std::string_view bytes) {
    if (input_.get() < 0) {
        return false;
    }
    // A child that is gone would answer with SIGPIPE, which must not end
    // the tests: it is blocked here and taken off again if it came.
    sigset_t pipeSignal;
    sigset_t previous;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    // Blocks the signal for this thread alone, which is where a failed write raises it; write()
    // then still returns EPIPE.
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    bool written = true;
    while (!bytes.empty()) {
        const ssize_t n = ::write(input_.get(), bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            written = false;
            break;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    if (!written) {
        // Takes a pending SIGPIPE away before the old mask returns, since unblocking would deliver
        // it. The zero timeout keeps this from waiting if the failure had another cause.
        const timespec noWait{0, 0};
        ::sigtimedwait(&pipeSignal, nullptr, &noWait);
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return written;
}

void ChildProcess::closeInput() { input_.close(); }

// A snapshot: the child may move on as soon as this returns. Missing or unreadable /proc files
// give false.
bool ChildProcess::waitingForInput() const {
    if (pid_ <= 0 || reaped_) {
        return false;
    }
    const std::string proc = "/proc/" + std::to_string(pid_);
    const std::string stat = readSmallFile(proc + "/stat");
    // The command name stands in parentheses and may itself hold ')' or spaces, so the search is
    // for the last one. In "12 (a) b) S 1" the state is the S two characters after it.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] != 'S') {
        return false;
    }
    std::istringstream syscall(readSmallFile(proc + "/syscall"));
    long number = -1;
    std::string firstArgument;
    // A child that is not blocked shows "running" here, which fails to parse as a number and sets
    // `number` to 0. That is SYS_read on x86-64, but firstArgument then stays empty, so the test
    // below is still false.
    syscall >> number >> firstArgument;
    const bool readsStdin = number == SYS_read && firstArgument == "0x0";
    const bool polls = number == SYS_ppoll || number == SYS_pselect6;
    return (readsStdin || polls) && !holdsSoundDevice(pid_);
}

// Checks every half millisecond, and for the wait before the end. A limit of 0 returns false
// without looking.
bool ChildProcess::awaitInputWait(std::chrono::milliseconds limit) const {
    const Clock::time_point until = Clock::now() + limit;
    while (pid_ > 0 && !reaped_ && Clock::now() < until) {
        if (waitingForInput()) {
            return true;
        }
        if (ended()) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return false;
}

// Also true for a child that never started or was already reaped.
bool ChildProcess::ended() const {
    if (pid_ <= 0 || reaped_) {
        return true;
    }
    // WNOWAIT leaves the child to be reaped by wait().
    siginfo_t info{};
    // With WNOHANG, waitid() returns 0 for a running child too and leaves si_pid at 0, so the pid
    // has to be compared as well.
    return ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == pid_;
}

int ChildProcess::lowestFreeDescriptor() const {
    if (pid_ <= 0 || reaped_) {
        return -1;
    }
    std::vector<int> open;
    std::error_code error;
    const std::string fds = "/proc/" + std::to_string(pid_) + "/fd";
    for (const auto& entry : std::filesystem::directory_iterator(fds, error)) {
        open.push_back(std::atoi(entry.path().filename().c_str()));
    }
    if (error) {
        return -1;
    }
    // The directory gives no promise of numeric order, and the count below relies on it. For 0, 1,
    // 2, 4 `lowest` climbs to 3, and 4 then ends the loop.
    std::sort(open.begin(), open.end());
    int lowest = 0;
    for (int fd : open) {
        if (fd == lowest) {
            ++lowest;
        } else if (fd > lowest) {
            break;
        }
    }
    return lowest;
}

// Sets soft and hard limit together and affects later opens; descriptors already open above the
// limit stay open.
bool ChildProcess::setOpenFileLimit(std::uint64_t limit) {
    const rlimit wanted{limit, limit};
    return pid_ > 0 && !reaped_ && ::prlimit(pid_, RLIMIT_NOFILE, &wanted, nullptr) == 0;
}

void ChildProcess::kill(int signal) {
    if (pid_ > 0 && !reaped_) {
        ::kill(pid_, signal);
    }
}

// Call once, with the status from the waitpid() that collected the child. Only one of exitStatus
// and signal is set; the other keeps its default of -1 or 0.
void ChildProcess::reap(int status) {
    reaped_ = true;
    if (WIFEXITED(status)) {
        result_.exitStatus = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result_.signal = WTERMSIG(status);
    }
    result_.out = readWhole(out_.get());
    result_.err = readWhole(err_.get());
}

ProcessResult ChildProcess::wait() {
    if (pid_ <= 0 || reaped_) {
        return result_;
    }
    // A child that reads stdin to its end would otherwise wait for more until the timeout.
    closeInput();
    // glibc 2.36 declares pidfd_open without C linkage; the system call
    // itself is there on every kernel since 5.3.
    UniqueFd pidFd(static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0)));
    for (;;) {
        int status = 0;
        // Asked before the clock is looked at, so a child that has already ended does not count as
        // timed out.
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            reap(status);
            return result_;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            startedAt_ + timeout_ - Clock::now());
        // The cast drops fractions, so less than one millisecond left counts as none.
        if (left.count() <= 0) {
            result_.timedOut = true;
            ::kill(pid_, SIGKILL);
            // Without WNOHANG, as SIGKILL cannot be caught and the end is certain to come.
            while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
            reap(status);
            return result_;
        }
        // A pidfd becomes readable when the process ends, so poll() wakes at once. With 30000 ms
        // left it sleeps at most 1000 and goes round again; with 250 left, at most 250. Without a
        // pidfd the loop looks every millisecond.
        if (pidFd.get() >= 0) {
            pollfd ended{pidFd.get(), POLLIN, 0};
            ::poll(&ended, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
}

ProcessResult runProcess(const ProcessRequest& request) {
    ChildProcess child(request);
    return child.wait();
}

// A final line end starts no further line, but empty lines between others are kept: "a\n\nb\n"
// gives "a", "" and "b", and "" gives no lines.
std::vector<std::string> outputLines(const std::string& out) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < out.size()) {
        std::size_t end = out.find('\n', start);
        if (end == std::string::npos) {
            end = out.size();
        }
        lines.push_back(out.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::string lastLine(const std::string& out) {
    const std::vector<std::string> lines = outputLines(out);
    return lines.empty() ? std::string() : lines.back();
}

bool runningAsRoot() { return ::geteuid() == 0; }

std::string whyNobodyCannotReach(const std::string& path) {
    if (!runningAsRoot()) {
        return "";  // the child runs as the tests' own user
    }
    const std::string parent = std::filesystem::path(path).parent_path().string();
    // Tried in a child of its own, because a process that has become nobody cannot turn back into
    // root.
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Search permission on the parent directory is only reached through the directories above
        // it, so this one call tests them too.
        const bool reached = ::setgroups(0, nullptr) == 0 && ::setgid(kNobodyId) == 0 &&
                             ::setuid(kNobodyId) == 0 && ::access(parent.c_str(), X_OK) == 0;
        ::_exit(reached ? 0 : 1);
    }
    int status = 0;
    while (pid > 0 && ::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A failed fork also falls through to the message below.
    if (pid > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        return "";
    }
    return "nobody cannot get to " + path + ": a directory above it is closed to other users" +
           " (set TMPDIR to a directory everyone may enter)";
}

}  // namespace quillfern::testing
