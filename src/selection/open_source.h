#pragma once

#include "core/outcome.h"

namespace quillfern {

struct Platform;
struct SwapJob;

// Opens the input for reading and reads its header block into ioBuffer.
Outcome openSource(Platform& platform, SwapJob& job);

// The same, then locks the input shared against a second run that would
// replace it while it is read: the input is opened and recognised before
// the output is named, so that a file that cannot be swapped is refused
// before any question about the output is asked.
Outcome openAndLockSource(Platform& platform, SwapJob& job);

// Once the output is named: the input's lock made exclusive where the run
// replaces it, another file it replaces locked, then the check that the
// file system of the output's work directory has room for a file as long
// as the input.
Outcome lockTargetAndCheckSpace(Platform& platform, SwapJob& job);

}  // namespace quillfern
