// Time as it passes, for work that sizes itself by how long it takes.
#pragma once

#include <chrono>

namespace quillfern {

class Clock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    virtual ~Clock() = default;
    virtual TimePoint now() = 0;
};

// The standard library's steady clock, which no change of the system's
// time moves.
Clock& steadyClock();

}  // namespace quillfern
