// The output is written to a work file beside the file it will stand as,
// and put in place in one step only when it is complete: at no moment is a
// half-written module under a final name, and a replaced file stays whole
// until the finished one takes its place.
#pragma once

#include "core/outcome.h"

namespace quillfern {

struct Platform;
struct SwapJob;

// Creates the work file exclusively in the output's work directory, under
// the work name or, when that is taken, a free variant; sets destFile and
// the target's workFile.
Outcome createWorkFile(Platform& platform, SwapJob& job);

// Puts the finished output in place, shows the completion line and plays
// the completion signal.
Outcome finishOutput(Platform& platform, SwapJob& job);

}  // namespace quillfern
