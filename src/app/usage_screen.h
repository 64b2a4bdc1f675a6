#pragma once

namespace quillfern {

struct Platform;

// Prints the 14-line usage screen from the cursor's line down, then sounds
// the error signal.
void showUsage(Platform& platform);

}  // namespace quillfern
