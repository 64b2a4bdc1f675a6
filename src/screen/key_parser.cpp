#include "screen/key_parser.h"

namespace quillfern {

namespace {

constexpr std::uint8_t kEsc = 0x1B;

// Parameter and intermediate bytes of a control sequence, then its final.
bool inBody(std::uint8_t byte) { return byte >= 0x20 && byte <= 0x3F; }
bool isFinal(std::uint8_t byte) { return byte >= 0x40 && byte <= 0x7E; }

}  // namespace

void KeyParser::feed(std::uint8_t byte) {
    switch (state_) {
        case State::Keys:
            break;
        case State::AfterEscape:
            // ESC [ opens a control sequence and ESC O (SS3) a key of one
            // more byte; any other byte is a key of its own.
            if (byte == '[' || byte == 'O') {
                state_ = byte == '[' ? State::ControlStart : State::ShiftedLetter;
                return;
            }
            state_ = State::Keys;
            break;
        case State::ControlStart:
            if (byte == '[') {
                state_ = State::FunctionLetter;
                return;
            }
            state_ = State::ControlBody;
            [[fallthrough]];
        case State::ControlBody:
            if (inBody(byte)) {
                return;
            }
            state_ = State::Keys;
            if (isFinal(byte)) {
                return;
            }
            // A control byte breaks the sequence off and is a key itself.
            break;
        case State::ShiftedLetter:
        case State::FunctionLetter:
            state_ = State::Keys;
            return;
    }
    keys_.push_back(byte);
    if (byte == kEsc) {
        state_ = State::AfterEscape;
    }
}

void KeyParser::endOfRead() { state_ = State::Keys; }

void KeyParser::feedRead(std::span<const std::uint8_t> bytes) {
    for (std::uint8_t byte : bytes) {
        feed(byte);
    }
    endOfRead();
}

std::optional<std::uint8_t> KeyParser::takeKey() {
    if (keys_.empty()) {
        return std::nullopt;
    }
    const std::uint8_t key = keys_.front();
    keys_.pop_front();
    return key;
}

}  // namespace quillfern
