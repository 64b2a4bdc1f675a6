#pragma once

#include "core/outcome.h"

namespace quillfern {

struct Platform;
struct SwapJob;

// Settles the name the output is written under, asking before the input
// or another existing file is replaced; a replacement goes to a work name.
Outcome settleOutputName(Platform& platform, SwapJob& job);

}  // namespace quillfern
