// A stage's units (patterns, chunks of sample data) moved in transfers
// that grow from one unit, with the screens, repeats and beeps of a stage
// that moved every unit alone: a transfer of several units is made
// outside any trap window, and where it fails in any way, the units that
// arrived before the failure are kept and the rest go one at a time, each
// in trap windows of its own, so that only a unit that fails alone reaches
// the file-error handler.
#pragma once

#include <cstdint>
#include <new>
#include <optional>

#include "core/clock.h"
#include "core/disk_services.h"
#include "core/outcome.h"
#include "module/transfer_growth.h"

namespace quillfern {

// What a call adds to the stage's speed: the bytes of a transfer count
// once, with the read (or the copy) that brings them, and the write that
// follows adds its time alone.
enum class Counted { BytesAndTime, TimeOnly };

// Runs the disk call `call` of a transfer of several units, which sets
// `moved` to the bytes it moved, and counts it towards the stage's speed.
// A call the system could not make for want of memory fails like any
// other, with what it moved by then: the units that then go alone meet
// the same want, or not.
template <typename Call>
FileErrorCode timedBatchCall(Clock& clock, TransferGrowth& growth, Counted counted,
                             std::size_t& moved, Call&& call) {
    const Clock::TimePoint start = clock.now();
    FileErrorCode code = file_error::kDeviceIo;
    try {
        code = call();
    } catch (const std::bad_alloc&) {
    }
    const auto bytes = counted == Counted::BytesAndTime ? static_cast<std::int64_t>(moved) : 0;
    growth.timed(bytes, clock.now() - start);
    return code;
}

// The same for the call of a unit moved alone, inside its trap window,
// which moves `bytes` when it succeeds: any failure there is the
// handler's.
template <typename Call>
FileErrorCode timedCall(Clock& clock, TransferGrowth& growth, Counted counted, std::int64_t bytes,
                        Call&& call) {
    const Clock::TimePoint start = clock.now();
    const FileErrorCode code = call();
    const bool counts = code == file_error::kNone && counted == Counted::BytesAndTime;
    growth.timed(counts ? bytes : 0, clock.now() - start);
    return code;
}

// Moves units 0 to `count` - 1. `batch(first, units)` moves several units
// as one transfer, untrapped, reports those that arrived and answers how
// many did, or nothing when a signal asked the run to stop before a call;
// `alone(first, unit)` moves unit `unit` of the transfer that begins at
// `first` in trap windows of its own and reports it.
template <typename Batch, typename Alone>
Outcome moveInGrowingTransfers(TransferGrowth& growth, std::int64_t count, Batch&& batch,
                               Alone&& alone) {
    std::int64_t first = 0;
    while (first < count) {
        const std::int64_t units = std::min(growth.next(), count - first);
        std::int64_t arrived = 0;
        if (units > 1) {
            const std::optional<std::int64_t> done = batch(first, units);
            if (!done) {
                return Outcome::Interrupted;
            }
            arrived = *done;
        }
        for (std::int64_t unit = first + arrived; unit < first + units; ++unit) {
            if (Outcome o = alone(first, unit); o != Outcome::Continue) {
                return o;
            }
        }
        if (arrived < units && units > 1) {
            growth.restart();
        } else {
            growth.transferred(units);
        }
        first += units;
    }
    return Outcome::Continue;
}

}  // namespace quillfern
