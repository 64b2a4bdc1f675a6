#pragma once

#include <string>

#include "core/outcome.h"

namespace quillfern {

struct Platform;
struct SwapJob;

// Turns the input argument into the one module file the run works on:
// the default extension, the current directory, and a search that must
// match exactly one file.
// With takeEveryMatch (a listing) a search may match several files: the
// first in byte order becomes the input, the others furtherMatches.
Outcome resolveInputFile(Platform& platform, SwapJob& job);

// Makes `name`, one of the furtherMatches, the input of `job`, a copy of
// the job whose search found it.
void takeFurtherMatch(SwapJob& job, const std::string& name);

}  // namespace quillfern
