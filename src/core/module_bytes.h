// Reading bytes of a module: single bytes, 16-bit values in the byte order
// they are stored in, and signatures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace quillfern {

inline std::uint8_t readU8(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return bytes[offset];
}

// The high byte first, as the Amiga stored every 16-bit value.
inline std::uint16_t readU16BigEndian(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return static_cast<std::uint16_t>(bytes[offset] << 8 | bytes[offset + 1]);
}

// True when `text` stands at `offset` (and fits in `bytes`).
inline bool bytesEqual(std::span<const std::uint8_t> bytes, std::size_t offset,
                       std::string_view text) {
    if (offset + text.size() > bytes.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (bytes[offset + i] != static_cast<std::uint8_t>(text[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace quillfern
