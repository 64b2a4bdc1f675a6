// Runs the built program as a child process the way a shell would, under
// the limits, the user and the current directory a test asks for, with
// stdin from a pipe (or /dev/null) and stdout and stderr caught in files.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/posix_services.h"

namespace quillfern::testing {

// The user and group "nobody": who an unprivileged child runs as when the
// tests run as root.
inline constexpr uid_t kNobodyId = 65534;

struct ProcessRequest {
    // Empty: the program built with the tests (QUILLFERN_BINARY).
    std::string program;
    // The words after the program's name.
    std::vector<std::string> args;
    // The child's current directory; empty keeps the test's own.
    std::string directory;
    // What the child reads on stdin. The pipe is closed once this is
    // written, unless keepInputOpen asks for more to come later.
    std::string input;
    bool keepInputOpen = false;
    // stdin from /dev/null instead of a pipe.
    bool inputFromDevNull = false;
    // Signals the child starts with ignored (as nohup leaves SIGHUP); all
    // others start with their default actions.
    std::vector<int> ignoredSignals;
    // Standard descriptors (0, 1, 2) the child starts with closed.
    std::vector<int> closedDescriptors;
    // RLIMIT_FSIZE, RLIMIT_NOFILE and RLIMIT_AS, set in the child before
    // exec. Core dumps are always off.
    std::optional<std::uint64_t> fileSizeLimit;
    std::optional<std::uint64_t> openFileLimit;
    std::optional<std::uint64_t> addressSpaceLimit;
    // When the test runs as root: the child drops to nobody before exec,
    // and runs the program (when `program` is empty) from a copy that
    // nobody can reach wherever the build lies. Otherwise the child is the
    // test's own user, who is unprivileged already.
    bool unprivileged = false;
    // The child starts a session of its own, with no controlling terminal,
    // as a job from cron would: nothing it writes to /dev/tty reaches the
    // terminal the tests were started from.
    bool newSession = false;
    // Added to the test's environment (NAME=VALUE). LC_ALL is C.UTF-8
    // unless given here.
    std::vector<std::string> environment;
    // After this long the child is killed and the result says so.
    std::chrono::milliseconds timeout{30000};
};

struct ProcessResult {
    // False when no program ran (fork, the child's set-up or exec failed);
    // `error` says why.
    bool started = false;
    std::string error;
    bool timedOut = false;
    // The exit code, or -1 when a signal ended the child.
    int exitStatus = -1;
    // The signal that ended the child, or 0.
    int signal = 0;
    std::string out;
    std::string err;
};

// One running child. The destructor kills and reaps a child that is still
// running, so no test leaves one behind.
class ChildProcess {
public:
    explicit ChildProcess(const ProcessRequest& request);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // False when the child could not be started; wait() then says why.
    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    // More bytes on the child's stdin (keepInputOpen); false when the pipe
    // is closed or the child has gone.
    bool writeInput(std::string_view bytes);
    void closeInput();

    // Whether the child sleeps in a wait for its stdin right now: in read()
    // on descriptor 0 or in a poll, with no sound device open (Linux /proc).
    bool waitingForInput() const;
    // Polls waitingForInput() until it holds; false when the child ended
    // or `limit` passed first.
    bool awaitInputWait(std::chrono::milliseconds limit) const;

    // Whether the child has ended (it stays to be reaped by wait()).
    bool ended() const;

    // The lowest descriptor number the child has free, the one its next
    // open would take (Linux /proc); -1 when it cannot be seen.
    int lowestFreeDescriptor() const;
    // RLIMIT_NOFILE of the running child, changed from outside (prlimit).
    bool setOpenFileLimit(std::uint64_t limit);
    void kill(int signal);

    // Until the child ends or the request's timeout (counted from the start)
    // passes; a second call returns the same result.
    ProcessResult wait();

private:
    void start(const ProcessRequest& request);
    void reap(int status);

    std::chrono::milliseconds timeout_;
    std::chrono::steady_clock::time_point startedAt_;
    pid_t pid_ = -1;
    bool reaped_ = false;
    UniqueFd input_;
    UniqueFd out_;
    UniqueFd err_;
    ProcessResult result_;
};

// Starts the child, writes its input and waits for it.
ProcessResult runProcess(const ProcessRequest& request);

// The plain-text screen the program leaves when stdout is not a terminal,
// cut into lines without their line ends.
std::vector<std::string> outputLines(const std::string& out);
// Its last line: row 25 whenever that row is not blank.
std::string lastLine(const std::string& out);

// Whether the tests run as root, who may become nobody (and mount).
bool runningAsRoot();

// Why nobody could not get to `path` (a directory above it closed to
// other users, as $TMPDIR inside a private home would be), or "" when
// nobody can, or when the tests do not run as root and their children
// stay the tests' own user.
std::string whyNobodyCannotReach(const std::string& path);

// Whether the program and the tests carry AddressSanitizer, whose run-time
// installs handlers of its own for the fault signals.
inline constexpr bool kBuiltWithSanitizers =
#if defined(__SANITIZE_ADDRESS__)
    true;
#else
    false;
#endif

}  // namespace quillfern::testing
