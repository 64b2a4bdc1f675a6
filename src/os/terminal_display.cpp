#include "os/terminal_display.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>

#include "os/terminal_mode.h"
#include "os/write_all.h"
#include "screen/ansi.h"

namespace quillfern {

bool stdoutIsTerminal() {
    if (isatty(STDOUT_FILENO) == 0) {
        return false;
    }
    const char* term = std::getenv("TERM");
    return term == nullptr || std::string_view{term} != "dumb";
}

Appearance appearanceFromEnvironment() {
    const char* noColour = std::getenv("NO_COLOR");
    return Appearance{GlyphSet::forLocale(), noColour == nullptr || *noColour == '\0'};
}

TerminalSize queryTerminalSize(int fd) {
    winsize size{};
    if (ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) {
        return TerminalSize{kScreenRows, kScreenCols};
    }
    return TerminalSize{size.ws_row, size.ws_col};
}

namespace {

volatile std::sig_atomic_t windowChanged = 0;

void noteWindowChange(int) { windowChanged = 1; }

}  // namespace

std::optional<int> parseCursorReport(std::string_view bytes) {
    const std::size_t start = bytes.rfind(ansi::kCsi);
    if (start == std::string_view::npos || bytes.empty() || bytes.back() != ansi::kCursorReport) {
        return std::nullopt;
    }
    const std::string_view report = bytes.substr(start + 2, bytes.size() - start - 3);
    const std::size_t semicolon = report.find(';');
    if (semicolon == 0 || semicolon == std::string_view::npos) {
        return std::nullopt;
    }
    int line = 0;
    for (char c : report.substr(0, semicolon)) {
        if (c < '0' || c > '9' || line > 100000) {
            return std::nullopt;
        }
        line = line * 10 + (c - '0');
    }
    return line > 0 ? std::optional<int>(line) : std::nullopt;
}

TerminalDisplay::TerminalDisplay(int fd, int inputFd, Appearance appearance)
    : fd_{fd}, inputFd_{inputFd}, renderer_{queryTerminalSize(fd), std::move(appearance)} {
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

// Updates made with no wait between them come faster than anyone reads
// them, and only the state the screen stands on while the program waits
// is seen: an update is drawn before the next call that may block, the
// latest of them then.
void TerminalDisplay::present(const Console&) { heldBack_ = true; }

void TerminalDisplay::beforeBlocking(const Console& console) {
    if (heldBack_) {
        draw(console);
    }
}

void TerminalDisplay::flush(const Console& console) { draw(console); }

// The renderer opens the region on its first update, so the first draw
// reserves the lines below the prompt before anything is drawn.
void TerminalDisplay::draw(const Console& console) {
    // A new window size, or a terminal given back after a suspend, may show
    // anything: everything is drawn again.
    const bool resized = windowChanged != 0;
    windowChanged = 0;
    if (TerminalMode::takeRepaintRequest() || resized) {
        resize();
    }
    send(renderer_.update(console));
    TerminalMode::setCursorHidden(!console.cursorVisible());
    heldBack_ = false;
}

void TerminalDisplay::finish(const Console& console) { send(renderer_.finish(console)); }

// Asks the terminal where its cursor is and waits a moment for the answer,
// which arrives on the keyboard's side in the raw-key mode. Keys typed
// meanwhile arrive there too, and go to the keyboard.
std::optional<int> TerminalDisplay::askCursorLine() {
    // In the background the answer would go to the shell, and the read
    // would stop the job: the screen is placed without it.
    if (::isatty(inputFd_) != 1 || inBackgroundOf(inputFd_) ||
        !writeAll(fd_, ansi::kAskCursorPosition)) {
        return std::nullopt;
    }
    std::string answer;
    std::optional<int> line;
    constexpr int kWaitMillis = 300;
    while (!line && answer.size() < 64) {
        pollfd wanted{inputFd_, POLLIN, 0};
        const int ready = ::poll(&wanted, 1, kWaitMillis);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        char byte = 0;
        if (ready <= 0 || ::read(inputFd_, &byte, 1) != 1) {
            break;
        }
        answer.push_back(byte);
        if (byte == ansi::kCursorReport) {
            line = parseCursorReport(answer);
        }
    }
    const std::size_t keys = line ? answer.rfind(ansi::kCsi) : answer.size();
    if (keys > 0 && keepTypedAhead_) {
        keepTypedAhead_(std::span(reinterpret_cast<const std::uint8_t*>(answer.data()), keys));
    }
    return line;
}

void TerminalDisplay::resize() {
    const TerminalSize size = queryTerminalSize(fd_);
    if (const std::optional<int> line = askCursorLine()) {
        send(renderer_.resizeAt(size, *line));
    } else {
        renderer_.resize(size);
    }
}

}  // namespace quillfern
