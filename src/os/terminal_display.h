// The console shown live in the terminal on standard output.
#pragma once

#include <signal.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "core/display.h"
#include "screen/terminal_renderer.h"

namespace quillfern {

// Whether the program talks to a terminal: standard output is one and TERM
// does not say "dumb". An unset TERM still counts as a terminal.
bool stdoutIsTerminal();

// How the terminal is to be drawn on: the locale's character set, and
// colours unless NO_COLOR is set and not empty.
Appearance appearanceFromEnvironment();

// The size the terminal on `fd` reports, or 80x25 when it reports none.
TerminalSize queryTerminalSize(int fd);

// The line of a cursor position report ("ESC [ line ; column R") that ends
// `bytes`, or nothing. Anything before the report is ignored.
std::optional<int> parseCursorReport(std::string_view bytes);

class TerminalDisplay : public Display {
public:
    // Watches for window changes (SIGWINCH) while it lives.
    // `inputFd` is where the terminal answers when asked for the cursor's
    // line after a window change.
    // Progress is drawn before the calls that may block.
    explicit TerminalDisplay(int fd = 1, int inputFd = 0, Appearance appearance = {});
    ~TerminalDisplay() override;
    TerminalDisplay(const TerminalDisplay&) = delete;
    TerminalDisplay& operator=(const TerminalDisplay&) = delete;

    void present(const Console& console) override;
    void beforeBlocking(const Console& console) override;
    void flush(const Console& console) override;
    // Leaves the screen visible with the cursor below it for the shell.
    void finish(const Console& console) override;
    // The terminal reported a new size.
    void resize();
    // Where keys go that were typed while the display read the terminal's
    // answer to a question of its own.
    void setTypedAhead(std::function<void(std::span<const std::uint8_t>)> keep) {
        keepTypedAhead_ = std::move(keep);
    }

private:
    void send(const std::string& bytes);
    void draw(const Console& console);

    std::optional<int> askCursorLine();

    int fd_;
    int inputFd_;
    TerminalRenderer renderer_;
    // A progress update came since the last drawing.
    bool heldBack_ = false;
    bool failed_ = false;
    bool installed_ = false;
    struct sigaction previous_ {};
    std::function<void(std::span<const std::uint8_t>)> keepTypedAhead_;
};

}  // namespace quillfern
