#include "os/terminal_mode.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>

#include "os/write_all.h"
#include "screen/ansi.h"

namespace quillfern {

namespace {

// What the signal handlers need, filled in before `registered` is set and
// left alone while it is set.
struct ModeState {
    int inputFd = -1;
    int outputFd = -1;
    bool inputIsTerminal = false;
    bool outputIsTerminal = false;
    termios saved{};
    termios raw{};
};

ModeState state;
volatile std::sig_atomic_t registered = 0;
volatile std::sig_atomic_t rawApplied = 0;
volatile std::sig_atomic_t cursorHidden = 0;
volatile std::sig_atomic_t repaintRequested = 0;
volatile std::sig_atomic_t continues = 0;

// The cursor shown and the terminal's own colours, whatever a drawing cut
// short by a signal left.
void restoreOutput(int fd) {
    writeAll(fd, ansi::kShowCursor);
    writeAll(fd, ansi::kResetAttributes);
}

}  // namespace

// A terminal that is not the controlling one has no foreground.
bool inBackgroundOf(int terminalFd) {
    const pid_t foreground = ::tcgetpgrp(terminalFd);
    return foreground != -1 && foreground != ::getpgrp();
}

termios rawKeyMode(const termios& original) {
    termios raw = original;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHOE | ECHOK | ECHONL | IEXTEN);
    raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    return raw;
}

TerminalMode::TerminalMode(int inputFd, int outputFd) {
    if (registered != 0) {
        return;
    }
    const int savedErrno = errno;
    state = ModeState{};
    state.inputFd = inputFd;
    state.outputFd = outputFd;
    state.outputIsTerminal = outputFd >= 0 && ::isatty(outputFd) == 1;
    bool applied = false;
    if (inputFd >= 0 && ::tcgetattr(inputFd, &state.saved) == 0) {
        state.raw = rawKeyMode(state.saved);
        // A job in the background must not change the terminal's settings:
        // the shell in the foreground owns them (and trying would stop the
        // job with SIGTTOU). The mode is applied when a continue brings the
        // job to the foreground.
        const bool background = inBackgroundOf(inputFd);
        applied = !background && ::tcsetattr(inputFd, TCSANOW, &state.raw) == 0;
        state.inputIsTerminal = background || applied;
    }
    rawApplied = applied ? 1 : 0;
    cursorHidden = 0;
    repaintRequested = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    registered = 1;
    registered_ = true;
    errno = savedErrno;
}

TerminalMode::~TerminalMode() {
    if (!registered_) {
        return;
    }
    // Unregister first so a signal arriving now leaves the terminal alone.
    registered = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (rawApplied != 0 && !inBackgroundOf(state.inputFd)) {
        ::tcsetattr(state.inputFd, TCSANOW, &state.saved);
    }
    rawApplied = 0;
    if (state.outputIsTerminal) {
        restoreOutput(state.outputFd);
    }
}

bool TerminalMode::rawInput() const { return registered_ && rawApplied != 0; }

void TerminalMode::leaveForSuspend() {
    if (registered == 0) {
        return;
    }
    const int savedErrno = errno;
    if (rawApplied != 0) {
        if (!inBackgroundOf(state.inputFd)) {
            ::tcsetattr(state.inputFd, TCSANOW, &state.saved);
        }
        rawApplied = 0;
    }
    if (state.outputIsTerminal) {
        restoreOutput(state.outputFd);
    }
    errno = savedErrno;
}

void TerminalMode::reenterAfterContinue() {
    continues = continues + 1;
    if (registered == 0) {
        return;
    }
    const int savedErrno = errno;
    // Applied even when it was never left: after a stop the handler did not
    // see (SIGSTOP) the shell has put its own settings in place. In the
    // background the shell owns the terminal, and the mode comes back with
    // the continue that brings the job to the foreground.
    if (state.inputIsTerminal) {
        rawApplied =
            !inBackgroundOf(state.inputFd) && ::tcsetattr(state.inputFd, TCSANOW, &state.raw) == 0;
    }
    if (state.outputIsTerminal && cursorHidden != 0) {
        writeAll(state.outputFd, ansi::kHideCursor);
    }
    repaintRequested = 1;
    errno = savedErrno;
}

int TerminalMode::continueCount() { return continues; }

void TerminalMode::setCursorHidden(bool hidden) { cursorHidden = hidden ? 1 : 0; }

bool TerminalMode::takeRepaintRequest() {
    if (repaintRequested == 0) {
        return false;
    }
    repaintRequested = 0;
    return true;
}

}  // namespace quillfern
