// The keys in what a terminal sends, fed one byte at a time as each read
// brings them. Every byte is a key, kept in order for the questions to
// come, as the DOS keyboard buffer kept them; only the rest of an escape
// sequence (an arrow, a function key, Alt with a letter) that arrives in
// the same read as the ESC that begins it is dropped, so that such a key
// answers with its first byte, ESC.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <span>

namespace quillfern {

class KeyParser {
public:
    void feed(std::uint8_t byte);
    // The read that brought the bytes fed so far has ended: a sequence
    // still open ends with it, and what the next read brings are keys.
    void endOfRead();
    // The bytes of one read.
    void feedRead(std::span<const std::uint8_t> bytes);

    // The oldest key not yet taken, or nothing.
    std::optional<std::uint8_t> takeKey();

private:
    enum class State {
        Keys,            // each byte is a key
        AfterEscape,     // ESC came: what follows in the read belongs to it
        ControlStart,    // ESC [ came
        ControlBody,     // parameters up to the final byte
        FunctionLetter,  // ESC [ [ came: one letter follows (the Linux console's F1 to F5)
    };

    State state_ = State::Keys;
    std::deque<std::uint8_t> keys_;
};

}  // namespace quillfern
