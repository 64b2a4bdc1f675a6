#include "os/posix_interrupts.h"

#include <pthread.h>

#include <array>
#include <cerrno>

#include "core/outcome.h"
#include "os/input_leases.h"
#include "os/terminal_mode.h"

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

// SIGIO is also how the kernel tells of a broken read lease on the input,
// which is answered here and ends nothing; any other SIGIO is an interrupt.
void pollOrLeaseBreak(int signal, siginfo_t* info, void*) {
    if (!answerLeaseBreak(info)) {
        recordInterrupt(signal);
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

using Disposition = PosixInterrupts::Disposition;

// Besides the interrupts, which all go to recordInterrupt.
const std::array<Disposition, 4> kOtherDispositions{{
    {SIGTSTP, suspend, SA_RESTART, true},
    {SIGCONT, continued, SA_RESTART, false},
    {SIGXFSZ, SIG_IGN, 0, false},
    {SIGPIPE, SIG_IGN, 0, false},
}};

}  // namespace

PosixInterrupts::PosixInterrupts(Hold hold) : hold_(hold) {
    pending = 0;
    // The signals that may stay ignored wait while the handlers change, so
    // that one of them that comes before its ignoring is put back is never
    // taken for an interrupt: it is dropped then.
    sigset_t waiting = interruptSignalSet();
    sigaddset(&waiting, SIGTSTP);
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &waiting, &before);
    // Without SA_RESTART, so that a blocking wait returns with EINTR.
    forEachInterruptSignal([this](int signal) {
        if (signal != SIGIO) {
            install({signal, recordInterrupt, 0, true});
        }
    });
    struct sigaction poll {};
    poll.sa_sigaction = pollOrLeaseBreak;
    sigemptyset(&poll.sa_mask);
    poll.sa_flags = SA_SIGINFO;
    // Lease breaks are caught only where SIGIO is: one the program was
    // started with ignored stays ignored, and the input goes unleased.
    setLeaseBreaksCaught(install(SIGIO, poll, true));
    for (const Disposition& wanted : kOtherDispositions) {
        install(wanted);
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

void PosixInterrupts::install(const Disposition& wanted) {
    install(wanted.signal, actionFor(wanted.handler, wanted.flags), wanted.keepIgnored);
}

bool PosixInterrupts::install(int signal, const struct sigaction& action, bool keepIgnored) {
    Previous previous{signal, {}};
    sigaction(signal, &action, &previous.action);
    const bool ignored =
        (previous.action.sa_flags & SA_SIGINFO) == 0 && previous.action.sa_handler == SIG_IGN;
    if (keepIgnored && ignored) {
        sigaction(signal, &previous.action, nullptr);
        return false;
    }
    if (hold_ == Hold::WhileAlive) {
        previous_.push_back(previous);
    }
    return true;
}

PosixInterrupts::~PosixInterrupts() {
    if (hold_ == Hold::WhileAlive) {
        setLeaseBreaksCaught(false);
    }
    for (const Previous& previous : previous_) {
        sigaction(previous.signal, &previous.action, nullptr);
    }
}

int PosixInterrupts::pendingSignal() { return pending; }

int PosixInterrupts::endBySignal(int signal) {
    // The default action takes the handler's place and the signal comes
    // again with nothing blocking it, so the process ends as if it had
    // never been caught: the parent sees the signal, and QUIT and XCPU
    // dump core where the limits allow.
    const struct sigaction byDefault = actionFor(SIG_DFL, 0);
    sigaction(signal, &byDefault, nullptr);
    setBlocked(signal, SIG_UNBLOCK);
    raise(signal);
    return exit_status::kSignalBase + signal;
}

}  // namespace quillfern
