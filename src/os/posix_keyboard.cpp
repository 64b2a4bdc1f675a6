#include "os/posix_keyboard.h"

#include <poll.h>
#include <pthread.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <functional>

#include "core/interrupt_signals.h"
#include "core/platform.h"

namespace quillfern {

namespace {

// How long the rest of a key's sequence may trail behind a lone Esc, as it
// may over a slow connection.
constexpr int kSequenceTailMillis = 30;

// The interrupt signals stay blocked in this thread except inside ppoll(),
// so one arriving just before the wait cannot be missed: it is either seen
// as pending before ppoll() or delivered inside it.
class InterruptsBlocked {
public:
    InterruptsBlocked() {
        const sigset_t blocked = interruptSignalSet();
        pthread_sigmask(SIG_BLOCK, &blocked, &previous_);
    }
    ~InterruptsBlocked() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    InterruptsBlocked(const InterruptsBlocked&) = delete;
    InterruptsBlocked& operator=(const InterruptsBlocked&) = delete;

    const sigset_t& previous() const { return previous_; }

private:
    sigset_t previous_;
};

// A key read in the background stops the job with SIGTTIN, as a read by
// any program does. The stop is asked for here rather than left to the
// read, so that an interrupt sent meanwhile (a kill of the stopped job)
// is taken when the job goes on. False when no stop came (SIGTTIN ignored
// or blocked, an orphaned process group); the read then fails as the
// terminal makes it fail.
bool stopUntilContinued(const sigset_t& unblocked) {
    const int before = TerminalMode::continueCount();
    sigset_t blocked;
    pthread_sigmask(SIG_SETMASK, &unblocked, &blocked);
    ::kill(0, SIGTTIN);
    pthread_sigmask(SIG_SETMASK, &blocked, nullptr);
    return TerminalMode::continueCount() != before;
}

// False when an interrupt broke off the wait. Other signals (a window
// change, a continue) only restart it. Errors end the wait too: the read
// that follows fails and answers Esc.
bool waitForInput(int fd, bool terminal, Interrupts& interrupts, const sigset_t& unblocked,
                  const std::function<void()>& whileWaiting) {
    for (;;) {
        if (interrupts.pendingSignal() != 0) {
            return false;
        }
        if (terminal && inBackgroundOf(fd)) {
            if (!stopUntilContinued(unblocked)) {
                return true;
            }
        } else {
            pollfd wanted{fd, POLLIN, 0};
            if (::ppoll(&wanted, 1, nullptr, &unblocked) >= 0 || errno != EINTR) {
                return true;
            }
        }
        if (whileWaiting) {
            whileWaiting();
        }
    }
}

// Drops what is immediately readable, the tail of a key's sequence.
void discardPending(int fd, int firstWaitMillis) {
    std::array<std::uint8_t, 64> scratch;
    int waitMillis = firstWaitMillis;
    for (;;) {
        pollfd wanted{fd, POLLIN, 0};
        const int ready = ::poll(&wanted, 1, waitMillis);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0 || (wanted.revents & POLLIN) == 0) {
            return;
        }
        if (::read(fd, scratch.data(), scratch.size()) <= 0) {
            return;
        }
        waitMillis = 0;
    }
}

// The key's first byte; empty when the read was interrupted and the wait
// has to start again.
std::optional<std::uint8_t> takeTerminalKey(int fd) {
    std::array<std::uint8_t, 64> bytes;
    const ssize_t count = ::read(fd, bytes.data(), bytes.size());
    if (count < 0 && errno == EINTR) {
        return std::nullopt;
    }
    if (count <= 0) {
        return kEscapeKey;
    }
    const bool loneEscape = count == 1 && bytes[0] == kEscapeKey;
    discardPending(fd, loneEscape ? kSequenceTailMillis : 0);
    return bytes[0];
}

// One byte at a time: the rest of a pipe holds the answers still to come.
std::optional<std::uint8_t> takeStreamByte(int fd) {
    std::uint8_t byte = 0;
    const ssize_t count = ::read(fd, &byte, 1);
    if (count < 0 && errno == EINTR) {
        return std::nullopt;
    }
    if (count != 1) {
        return kEscapeKey;
    }
    return byte == '\n' ? kEnterKey : byte;
}

}  // namespace

PosixKeyboard::PosixKeyboard(Interrupts& interrupts, int inputFd, int outputFd)
    : interrupts_(interrupts),
      inputFd_(inputFd),
      terminal_(::isatty(inputFd) == 1),
      mode_(inputFd, outputFd) {}

std::optional<std::uint8_t> PosixKeyboard::readKey() {
    InterruptsBlocked blocked;
    for (;;) {
        if (!waitForInput(inputFd_, terminal_, interrupts_, blocked.previous(), whileWaiting_)) {
            return std::nullopt;
        }
        const std::optional<std::uint8_t> key =
            terminal_ ? takeTerminalKey(inputFd_) : takeStreamByte(inputFd_);
        if (key) {
            return key;
        }
    }
}

}  // namespace quillfern
