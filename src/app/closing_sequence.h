#pragma once

#include "core/outcome.h"

namespace quillfern {

struct Platform;
struct SwapJob;

// The common ending: closes what is open, resets the run and prints the
// closing line on row 24, which then scrolls up to row 23. Continue, or how
// the run ended when closing a file failed.
Outcome closingSequence(Platform& platform, SwapJob& job);

}  // namespace quillfern
