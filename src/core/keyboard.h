// Single key presses, read without echo.
#pragma once

#include <cstdint>
#include <optional>

namespace quillfern {

constexpr std::uint8_t kEnterKey = 13;
constexpr std::uint8_t kEscapeKey = 27;

class Keyboard {
public:
    virtual ~Keyboard() = default;
    // Waits for one key and returns its first byte. Empty when the wait was
    // broken off by an interrupt (Ctrl-C, a hang-up, a termination request).
    virtual std::optional<std::uint8_t> readKey() = 0;
};

}  // namespace quillfern
