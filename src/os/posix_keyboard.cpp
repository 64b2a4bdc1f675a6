#include "os/posix_keyboard.h"

#include <poll.h>
#include <pthread.h>

#include <cerrno>
#include <csignal>
#include <functional>
#include <span>

#include "core/interrupt_signals.h"
#include "core/platform.h"

namespace quillfern {

namespace {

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

// Whether a byte of the terminal's input is waiting, without waiting.
bool byteWaiting(int fd) {
    pollfd wanted{fd, POLLIN, 0};
    int ready = 0;
    do {
        ready = ::poll(&wanted, 1, 0);
    } while (ready < 0 && errno == EINTR);
    return ready > 0 && (wanted.revents & POLLIN) != 0;
}

// One key from the terminal, and no byte more: a key typed after the last
// answer the run needs stays in the terminal's input for the shell. A key
// that sends a sequence (an arrow, a function key) is read to its end, as
// far as its bytes are already waiting. An interrupted read brings
// nothing, and the wait starts again; the end of the input, or a terminal
// that fails, answers Esc, so that a question never hangs.
void readTerminalKey(int fd, KeyParser& parser) {
    std::uint8_t byte = 0;
    const ssize_t count = ::read(fd, &byte, 1);
    if (count < 0 && errno == EINTR) {
        return;
    }
    if (count <= 0) {
        parser.feed(kEscapeKey);
        parser.endOfRead();
        return;
    }
    parser.feed(byte);
    while (parser.inSequence() && byteWaiting(fd) && ::read(fd, &byte, 1) == 1) {
        parser.feed(byte);
    }
    parser.endOfRead();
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

// A key typed ahead answers at once, unless an interrupt came first.
std::optional<std::uint8_t> PosixKeyboard::readKey() {
    InterruptsBlocked blocked;
    for (;;) {
        if (interrupts_.pendingSignal() != 0) {
            return std::nullopt;
        }
        if (std::optional<std::uint8_t> key = typedAhead_.takeKey()) {
            return key;
        }
        if (!waitForInput(inputFd_, terminal_, interrupts_, blocked.previous(), whileWaiting_)) {
            return std::nullopt;
        }
        if (!terminal_) {
            if (std::optional<std::uint8_t> key = takeStreamByte(inputFd_)) {
                return key;
            }
        } else {
            readTerminalKey(inputFd_, typedAhead_);
        }
    }
}

void PosixKeyboard::keepTypedAhead(std::span<const std::uint8_t> bytes) {
    typedAhead_.feedRead(bytes);
}

}  // namespace quillfern
