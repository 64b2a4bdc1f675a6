// What each track plays: the notes of the patterns a run rewrites, and the
// samples those notes name, counted a track at a time.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "core/module_layout.h"
#include "core/outcome.h"
#include "core/swap_job.h"

namespace quillfern {

struct Platform;

// Adds the notes of one pattern to the tallies of its four tracks: every
// cell whose period is not 0, and the sample it names unless that is 0.
void tallyPattern(std::span<const std::uint8_t, kPatternSize> pattern,
                  std::array<TrackTally, kTracks>& tallies);

// Reads patterns 0 to lastRewrittenPattern of the open input, as the swap
// would read them, into trackTallies. Nothing is written; ioBuffer is left
// holding the header, sample records included.
Outcome tallyTracks(Platform& platform, SwapJob& job);

}  // namespace quillfern
