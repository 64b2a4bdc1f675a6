#pragma once

#include "core/outcome.h"

namespace quillfern {

struct Platform;
struct SwapJob;

// Turns the input argument into the one module file the run works on:
// the default extension, the current directory, and a search that must
// match exactly one file.
Outcome resolveInputFile(Platform& platform, SwapJob& job);

}  // namespace quillfern
