// How the program says that an exchange of two tracks changes how the
// song plays: the warning after a run's closing line and the listing's
// line for each such pair share these words.
#pragma once

#include <string>

#include "core/play_change.h"

namespace quillfern {

// "the swap changes how the song plays: tracks 2 and 3 set the speed
// differently in pattern 4, row 0 (and 2 more rows)"; the count of
// further rows is left out where there are none.
std::string playChangeText(int trackA, int trackB, const PlayChange& change);

}  // namespace quillfern
