// The header copy and the heart of the program: every pattern rewritten
// with the cells of the two tracks exchanged in every row.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "core/module_layout.h"
#include "core/outcome.h"

namespace quillfern {

struct Platform;
struct SwapJob;

// The pattern with the 4-byte cells of trackA and trackB (1 to 4)
// exchanged in all 64 rows; the other cells stay where they are.
PatternBytes exchangeTrackCells(std::span<const std::uint8_t, kPatternSize> pattern, int trackA,
                                int trackB);

// For a 15-sample header: opens the input afresh and reads its header into
// ioBuffer, headerSize bytes, so that the input stands at pattern 0.
Outcome rereadShortHeader(Platform& platform, SwapJob& job);

// Creates the work file and writes the input's header to it unchanged.
Outcome copyHeader(Platform& platform, SwapJob& job);

// Rewrites patterns 0 to lastRewrittenPattern, reporting progress after each.
Outcome swapPatternTracks(Platform& platform, SwapJob& job);

}  // namespace quillfern
