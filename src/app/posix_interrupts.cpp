#include "app/posix_interrupts.h"

#include <pthread.h>

#include <cerrno>

#include "screen/terminal_mode.h"

namespace quillfern {

namespace {

volatile std::sig_atomic_t pending = 0;
// Set while the process stops itself, so the SIGCONT that ends the stop
// leaves re-entering the terminal mode to the stop handler.
volatile std::sig_atomic_t suspending = 0;

void recordInterrupt(int signal) {
    if (pending == 0) {
        pending = signal;
    }
}

struct sigaction actionFor(void (*handler)(int), int flags) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags;
    return action;
}

void setBlocked(int signal, int how) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    pthread_sigmask(how, &set, nullptr);
}

// The terminal is given back first, then the process stops for real with
// the default action; the handler goes on when the process is continued.
void suspend(int) {
    const int savedErrno = errno;
    suspending = 1;
    TerminalMode::leaveForSuspend();
    const struct sigaction stop = actionFor(SIG_DFL, 0);
    struct sigaction ours {};
    sigaction(SIGTSTP, &stop, &ours);
    setBlocked(SIGTSTP, SIG_UNBLOCK);
    raise(SIGTSTP);
    setBlocked(SIGTSTP, SIG_BLOCK);
    sigaction(SIGTSTP, &ours, nullptr);
    suspending = 0;
    TerminalMode::reenterAfterContinue();
    errno = savedErrno;
}

// A continue after a stop this program did not see (SIGSTOP).
void continued(int) {
    if (suspending == 0) {
        TerminalMode::reenterAfterContinue();
    }
}

struct Disposition {
    int signal;
    void (*handler)(int);
    int flags;
    bool keepIgnored;
};

const std::array<Disposition, kHandledSignalCount> kDispositions{{
    {SIGINT, recordInterrupt, 0, true},
    {SIGTERM, recordInterrupt, 0, true},
    {SIGHUP, recordInterrupt, 0, true},
    {SIGTSTP, suspend, SA_RESTART, true},
    {SIGCONT, continued, SA_RESTART, false},
    {SIGXFSZ, SIG_IGN, 0, false},
    {SIGPIPE, SIG_IGN, 0, false},
}};

}  // namespace

PosixInterrupts::PosixInterrupts() {
    pending = 0;
    for (std::size_t i = 0; i < kDispositions.size(); ++i) {
        const Disposition& wanted = kDispositions[i];
        previous_[i].signal = wanted.signal;
        sigaction(wanted.signal, nullptr, &previous_[i].action);
        if (wanted.keepIgnored && previous_[i].action.sa_handler == SIG_IGN) {
            continue;
        }
        const struct sigaction action = actionFor(wanted.handler, wanted.flags);
        sigaction(wanted.signal, &action, nullptr);
    }
}

PosixInterrupts::~PosixInterrupts() {
    for (const Previous& previous : previous_) {
        sigaction(previous.signal, &previous.action, nullptr);
    }
}

int PosixInterrupts::pendingSignal() { return pending; }

}  // namespace quillfern
