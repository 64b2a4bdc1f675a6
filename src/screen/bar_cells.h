// The progress bar's two kinds of cell. Both hold the same glyph and
// differ only by colour, so output without colours draws each with a glyph
// of its own.
#pragma once

#include "screen/console.h"

namespace quillfern {

// Blue while the work has still to reach the cell, yellow once it has.
inline constexpr Colours kBarToDoColours{1, 7};
inline constexpr Colours kBarDoneColours{14, 7};

}  // namespace quillfern
