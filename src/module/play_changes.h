// Which exchanges of two tracks change how the song plays, found as the
// patterns pass by on their way to being rewritten or listed: every row of
// every pattern the song plays, compared before and after each exchange.
// Nothing is read for it that the run does not read anyway.
#pragma once

#include <cstdint>
#include <span>

#include "core/module_layout.h"
#include "core/play_change.h"

namespace quillfern {

struct ModuleHeader;
struct RunOptions;

// The analysis readied from the recognised header: the patterns the first
// songLength order entries name, the pairs of an eight-track module, and
// whether every Fxx sets the speed (the old 15-sample modules and
// Startrekker's, which know no tempo); the run's own exchange, or every
// pair for a listing, which names no tracks.
PlayAnalysis startPlayAnalysis(const ModuleHeader& header, const RunOptions& options);

// Pattern `number` as read from the input, before any exchange; the
// patterns come in number order, each once. A pattern the song does not
// play is passed over; the first block of an eight-track pair is kept
// until its second comes.
void analysePattern(PlayAnalysis& analysis, int number,
                    std::span<const std::uint8_t, kPatternSize> pattern);

}  // namespace quillfern
