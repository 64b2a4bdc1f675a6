// A file operation that failed outside every trap window is not handled
// on screen: the run ends and one line on stderr names the file, the
// operation and the reason.
#pragma once

#include <new>
#include <string>
#include <string_view>

#include "core/disk_services.h"
#include "core/outcome.h"

namespace quillfern {

struct Platform;
struct RunReport;
struct SwapJob;

// Records the stderr line in the run's report ("quillfern: NAME: OPERATION failed:
// REASON (code N)", NAME as the user can use it) and returns
// Outcome::Unexpected.
Outcome unexpectedFailure(RunReport& report, std::string_view operation, std::string_view name,
                          FileErrorCode code);

// The one ending of a run that has no memory for its work, whatever ran
// out (a buffer, an allocation, the system in a call): "Insufficient
// Memory. Clear off more Conventional memory and try again.", an empty
// line, "End of program." and the error beep, with that first line kept
// as the line a script reads. Returns Outcome::Stopped.
Outcome outOfMemoryEnding(Platform& platform, SwapJob& job);

// Runs one step of the run. An allocation that fails inside it, or a
// call that the system could not make for want of memory, ends the run
// with outOfMemoryEnding, so that the run's own ending still removes the
// work file; when even that ending runs out of memory, the run stops
// without it.
template <typename Step>
Outcome withinMemory(Platform& platform, SwapJob& job, Step&& step) {
    try {
        return step();
    } catch (const std::bad_alloc&) {
    }
    try {
        return outOfMemoryEnding(platform, job);
    } catch (const std::bad_alloc&) {
        return Outcome::Stopped;
    }
}

}  // namespace quillfern
