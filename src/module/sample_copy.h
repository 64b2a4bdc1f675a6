// Everything after the last rewritten pattern, the sample data above all,
// is copied unchanged in chunks.
#pragma once

#include <cstdint>

#include "core/outcome.h"

namespace quillfern {

struct Platform;
struct SwapJob;

constexpr std::int64_t kMaxChunk = 32767;

// The bytes of a full chunk, each reported on its own however many move
// in one transfer: 32,767 when the memory allows, else what it allows; 0
// when there is none.
std::int64_t chunkSizeFor(std::uint32_t availableBufferMemory);

// Copies the rest of the input. Stopped, after the out-of-memory message,
// when no transfer buffer can be had.
Outcome copySampleData(Platform& platform, SwapJob& job);

}  // namespace quillfern
