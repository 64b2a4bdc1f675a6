#include "screen/terminal_display.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "screen/terminal_mode.h"

namespace quillfern {

bool stdoutIsTerminal() {
    if (isatty(STDOUT_FILENO) == 0) {
        return false;
    }
    const char* term = std::getenv("TERM");
    return term == nullptr || std::string_view{term} != "dumb";
}

TerminalSize queryTerminalSize(int fd) {
    winsize size{};
    if (ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) {
        return TerminalSize{kScreenRows, kScreenCols};
    }
    return TerminalSize{size.ws_row, size.ws_col};
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

namespace {

volatile std::sig_atomic_t windowChanged = 0;

void noteWindowChange(int) { windowChanged = 1; }

}  // namespace

TerminalDisplay::TerminalDisplay(int fd) : fd_{fd}, renderer_{queryTerminalSize(fd)} {
    struct sigaction action {};
    action.sa_handler = noteWindowChange;
    sigemptyset(&action.sa_mask);
    installed_ = ::sigaction(SIGWINCH, &action, &previous_) == 0;
}

TerminalDisplay::~TerminalDisplay() {
    if (installed_) {
        ::sigaction(SIGWINCH, &previous_, nullptr);
    }
}

void TerminalDisplay::send(const std::string& bytes) {
    // Once the terminal has gone, later screens have nowhere to go either.
    if (!failed_ && !writeAll(fd_, bytes)) {
        failed_ = true;
    }
}

// The renderer opens the region on its first update, so the first present
// reserves the lines below the prompt before anything is drawn.
void TerminalDisplay::present(const Console& console) {
    // A new window size, or a terminal given back after a suspend, may show
    // anything: everything is drawn again.
    const bool resized = windowChanged != 0;
    windowChanged = 0;
    if (TerminalMode::takeRepaintRequest() || resized) {
        resize();
    }
    send(renderer_.update(console));
    TerminalMode::setCursorHidden(!console.cursorVisible());
}

void TerminalDisplay::finish(const Console& console) { send(renderer_.finish(console)); }

void TerminalDisplay::resize() { renderer_.resize(queryTerminalSize(fd_)); }

}  // namespace quillfern
