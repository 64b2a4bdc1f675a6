// The signals that ask a run to stop. The interrupt handlers record them,
// and the keyboard wakes from a blocking wait when one arrives.
#pragma once

#include <array>
#include <csignal>

namespace quillfern {

inline constexpr std::array<int, 3> kInterruptSignals{SIGINT, SIGTERM, SIGHUP};

}  // namespace quillfern
