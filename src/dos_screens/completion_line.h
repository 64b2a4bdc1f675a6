// The line that tells a run has put its output in place.
#pragma once

namespace quillfern {

class Console;

// "Track Swapping Completed" in blue on grey over the progress status line,
// which it replaces.
void showCompletionLine(Console& console);

}  // namespace quillfern
