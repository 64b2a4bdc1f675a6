// A whole number as the screens show it: one blank, its decimal digits and
// one blank, so d digits take d + 2 columns.
#pragma once

#include <cstdint>
#include <string>

namespace quillfern {

inline std::string numberField(std::uint64_t value) { return " " + std::to_string(value) + " "; }

}  // namespace quillfern
