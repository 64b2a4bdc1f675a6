// How many units (patterns, chunks of sample data) the next transfer of a
// stage moves. A stage starts with one unit, as if each moved alone, and
// grows only as fast as the storage shows it may: twice the transfer
// before at most, no more than the speed so far moves in about a frame,
// so that the screen, drawn before every transfer, follows a slow disk
// unit by unit.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "core/clock.h"

namespace quillfern {

// The most one transfer moves, so that a stop between transfers comes soon.
constexpr std::int64_t kMostTransferBytes = std::int64_t(8) << 20;

class TransferGrowth {
public:
    using Duration = Clock::TimePoint::duration;
    // About a thirtieth of a second: what a frame of the screen lasts.
    static constexpr Duration kTransferTime = std::chrono::milliseconds(33);

    // Units of `unitBytes`; the most one transfer may hold, from the
    // memory the buffer may take and kMostTransferBytes.
    TransferGrowth(std::int64_t unitBytes, std::uint32_t availableMemory)
        : unitBytes_(std::max<std::int64_t>(unitBytes, 1)),
          most_(std::max<std::int64_t>(
              1, std::min<std::int64_t>(kMostTransferBytes, availableMemory) / unitBytes_)) {}

    std::int64_t most() const { return most_; }

    // The units of the next transfer: one at first and after a failure,
    // else the least of twice the last, what the speed so far moves in
    // kTransferTime, and most(); at least one. Storage too fast to time
    // grows by doubling alone, so that on fast storage every run makes the
    // same transfers.
    std::int64_t next() const {
        if (last_ == 0) {
            return 1;
        }
        std::int64_t units = std::min(2 * last_, most_);
        if (took_ > Duration::zero()) {
            const double inTime = static_cast<double>(bytes_) *
                                  static_cast<double>(kTransferTime.count()) /
                                  static_cast<double>(took_.count());
            const double fit = inTime / static_cast<double>(unitBytes_);
            if (fit < static_cast<double>(units)) {
                units = std::max<std::int64_t>(1, static_cast<std::int64_t>(fit));
            }
        }
        return units;
    }

    // A call of the stage moved `bytes` in `took`: the speed counts every
    // read and write, those of units moved alone included.
    void timed(std::int64_t bytes, Duration took) {
        bytes_ += bytes;
        took_ += took;
    }
    // A transfer of `units` has ended; the next may be twice as large.
    void transferred(std::int64_t units) { last_ = units; }
    // A transfer failed: the next one starts again at one unit.
    void restart() { last_ = 0; }

private:
    std::int64_t unitBytes_;
    std::int64_t most_;
    std::int64_t last_ = 0;
    std::int64_t bytes_ = 0;
    Duration took_{};
};

}  // namespace quillfern
