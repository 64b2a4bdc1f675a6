// The listing run (-l): what each track of the input plays, told on stdout
// before the user picks the two tracks to exchange.
#pragma once

#include "app/options.h"
#include "app/run.h"

namespace quillfern {

struct Platform;

// Finds and recognises each input as a run does, the Startrekker
// question included, and reads the patterns a swap would rewrite (all the
// order table names with allPatterns, where the file stores them). Every
// name of the line is listed in turn, a wildcard's every match in byte
// order; a file that cannot be listed gets the line a run's refusal would
// have, and the others go on. No banner, no screen, no closing line and no
// tone; nothing is written. The status is the highest of the files'.
RunResult runListing(Platform& platform, const Options& options);

}  // namespace quillfern
