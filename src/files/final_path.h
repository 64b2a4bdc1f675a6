// Where the output finally stands: the input itself, the existing file the
// user agreed to replace, or a new name.
#pragma once

#include <string>

namespace quillfern {

struct SwapJob;
class DiskServices;

// Whether the output replaces an existing file (one of the work names).
bool replacesExistingFile(const SwapJob& job);

// The file the output finally stands as. A replaced file is named with
// its symbolic links followed, so a link stays a link and the file it
// points to is the one replaced.
std::string finalPath(DiskServices& disk, const SwapJob& job);

}  // namespace quillfern
