// The listing run (-l): what each track of the input plays, told on stdout
// before the user picks the two tracks to exchange.
#pragma once

#include "app/options.h"
#include "app/run.h"

namespace quillfern {

struct Platform;

// Finds and recognises the input as a run does, the Startrekker question
// included, and reads the patterns a swap would rewrite (all the order
// table names with allPatterns). No banner, no screen, no closing line and
// no tone; nothing is written. A refusal is told in stopReport alone, with
// the status it has in a run.
RunResult runListing(Platform& platform, const Options& options);

}  // namespace quillfern
