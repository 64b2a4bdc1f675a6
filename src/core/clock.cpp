/*
 * Supplies one steady clock object, built on the first call and shared by later ones.
 */
#include "core/clock.h"

namespace quillfern {

namespace {

class SteadyClock : public Clock {
public:
    TimePoint now() override { return std::chrono::steady_clock::now(); }
};

}  // namespace

Clock& steadyClock() {
    static SteadyClock clock;
    return clock;
}

}  // namespace quillfern
