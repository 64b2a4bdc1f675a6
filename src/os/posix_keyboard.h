// The keyboard of a POSIX terminal, or whatever stands in for it on
// standard input (a pipe, a file).
//
// On a terminal the raw-key mode is kept for the keyboard's whole life, not
// only while a key is awaited: with echo on, a key pressed during the work
// would be printed into the screen region and shift everything drawn after
// it.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <utility>

#include "core/keyboard.h"
#include "os/terminal_mode.h"
#include "screen/key_parser.h"

namespace quillfern {

class Interrupts;

class PosixKeyboard : public Keyboard {
public:
    // outputFd is the terminal the display draws on; the terminal mode
    // shows its cursor again on the way out. -1 for none.
    explicit PosixKeyboard(Interrupts& interrupts, int inputFd = STDIN_FILENO,
                           int outputFd = STDOUT_FILENO);

    // A terminal answers with the keys typed, in turn, those typed ahead
    // of the question included, read one key at a time so that what the
    // run does not need stays for the shell; a key that sends a sequence
    // (an arrow, a function key) answers with its first byte, ESC, and the
    // rest of the sequence is dropped. Any other input answers one byte at
    // a time, a line feed as Enter, and Esc once it has ended.
    std::optional<std::uint8_t> readKey() override;
    // Bytes of the terminal's input that another reader took (the display
    // waiting for the cursor's position): the keys among them are kept for
    // the questions as if they had been read here.
    void keepTypedAhead(std::span<const std::uint8_t> bytes);
    // Called whenever another signal (a window change, a continue) wakes
    // the wait, so the screen can be brought up to date meanwhile.
    void setWhileWaiting(std::function<void()> whileWaiting) {
        whileWaiting_ = std::move(whileWaiting);
    }

private:
    Interrupts& interrupts_;
    int inputFd_;
    bool terminal_;
    TerminalMode mode_;
    KeyParser typedAhead_;
    std::function<void()> whileWaiting_;
};

}  // namespace quillfern
