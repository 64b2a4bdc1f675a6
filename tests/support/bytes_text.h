// File contents and program output as text, for comparing and printing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quillfern::testing {

inline std::string text(const std::vector<std::uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

}  // namespace quillfern::testing
