#pragma once

#include "core/outcome.h"

namespace quillfern {

struct Platform;
struct SwapJob;

// Opens the input for reading and reads its header block into ioBuffer.
Outcome openSource(Platform& platform, SwapJob& job);

// Opens the input and locks it against a second run (exclusive where the
// run replaces it), locks the file it replaces, then checks that the file
// system of the output's work directory has room for a file as long as
// the input.
Outcome openSourceAndCheckSpace(Platform& platform, SwapJob& job);

}  // namespace quillfern
