#pragma once

namespace quillfern {

struct Platform;

// Prints the 14-line usage screen from the cursor's line down, then sounds
// the error signal.
void showUsage(Platform& platform);

// The usage screen asked for by an option: the same 14 lines, then the
// options; no signal, since nothing went wrong.
void showHelp(Platform& platform);

}  // namespace quillfern
