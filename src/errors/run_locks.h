// A second run of the program on a file the first one reads or replaces
// is stopped before it writes anything: each run locks the files it works
// on, without waiting, and a run that is refused a lock it needs ends
// with "Another run is working on" the file. A file system that refuses
// locks altogether lets the run go on without. A listing locks nothing.
#pragma once

#include <string>

#include "core/outcome.h"

namespace quillfern {

struct Platform;
struct SwapJob;

// "Another run is working on NAME.", an empty line and "End of program.",
// then the error beep. `shownName` is the file as the questions name it,
// `userPath` as the line a script reads names it. Returns Outcome::Stopped.
Outcome anotherRunEnding(Platform& platform, SwapJob& job, const std::string& shownName,
                         const std::string& userPath);

// Locks the open input shared while it is read, so that no second run
// replaces it meanwhile.
Outcome lockInput(Platform& platform, SwapJob& job);

// Once the run has decided what it replaces: the open input's lock made
// exclusive, on the same descriptor, where the run replaces the input;
// another file it replaces locked exclusive. Asked again for another file
// before the rename, it locks the file the name names by then, where
// another program has put a new one there.
Outcome lockReplacedFile(Platform& platform, SwapJob& job);

}  // namespace quillfern
