// The rows of the 25 that the program writes at by number. The work screen
// is printed line by line from where the cursor stands and always comes to
// rest on rows 2 to 23, so the progress finds its bar and its status line
// on fixed rows; the closing line scrolls everything above it up by one,
// and the last row never scrolls.
#pragma once

#include "screen/console.h"

namespace quillfern {

// The work screen's 70-cell bar, and the status line below it, which the
// completion line takes the place of.
inline constexpr int kProgressBarRow = 17;
inline constexpr int kProgressStatusRow = 18;

// The closing line is printed on the last row that scrolls; its line end
// scrolls it, and the screen above it, up one row.
inline constexpr int kClosingLineRow = kScrollRows;

// The file-error handler's message, on the row that never scrolls.
inline constexpr int kMessageRow = kScreenRows;

}  // namespace quillfern
