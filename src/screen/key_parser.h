// The keys in what a terminal sends, fed one byte at a time. Every byte is
// a key, kept in order for the questions to come, as the DOS keyboard
// buffer kept them; only the rest of one control sequence (ESC [ up to its
// final byte: an arrow, a function key; ESC O and one byte) that arrives
// with the ESC that begins it is dropped, so that such a key answers with
// its first byte, ESC. A byte after an ESC that opens no sequence (Alt
// with a letter) is a key of its own.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <span>

namespace quillfern {

class KeyParser {
public:
    void feed(std::uint8_t byte);
    // No more of the bytes fed so far is waiting: a sequence still open
    // ends here, and what comes next are keys.
    void endOfRead();
    // Whether the bytes fed so far end inside a control sequence, whose
    // rest belongs to the key that began it.
    bool inSequence() const { return state_ != State::Keys; }
    // The bytes of one read.
    void feedRead(std::span<const std::uint8_t> bytes);

    // The oldest key not yet taken, or nothing.
    std::optional<std::uint8_t> takeKey();

private:
    enum class State {
        Keys,            // each byte is a key
        AfterEscape,     // ESC came: [ or O would open a sequence
        ControlStart,    // ESC [ came
        ControlBody,     // parameters up to the final byte
        ShiftedLetter,   // ESC O came: one byte follows
        FunctionLetter,  // ESC [ [ came: one letter follows (the Linux console's F1 to F5)
    };

    State state_ = State::Keys;
    std::deque<std::uint8_t> keys_;
};

}  // namespace quillfern
