// The output is written to a work file beside the file it will stand as,
// and put in place in one step only when it is complete: at no moment is a
// half-written module under a final name, and a replaced file stays whole
// until the finished one takes its place.
#pragma once

#include <string>

#include "core/outcome.h"

namespace quillfern {

struct Platform;
struct SwapJob;

// Creates the work file exclusively beside the final path, under the work
// name or, when that is taken, a free variant; sets destFile and
// outputFile.
Outcome createWorkFile(Platform& platform, SwapJob& job);

// Makes the finished work file durable, gives it the replaced file's
// permissions, closes both files and renames it over its final path.
Outcome putOutputInPlace(Platform& platform, SwapJob& job);

}  // namespace quillfern
