#pragma once

#include <string>

#include "core/outcome.h"

namespace quillfern {

struct Platform;
struct SwapJob;
class DiskServices;

// Where the output will be written: the directory of the file a work file
// replaces (its real location, symbolic links followed), else the
// directory of destPath; "" for the current directory.
std::string receivingDirectory(DiskServices& disk, const SwapJob& job);

// Opens the input for reading, reads its 1084-byte header block and checks
// that the receiving file system has room for a file as long as the input.
Outcome openSourceAndCheckSpace(Platform& platform, SwapJob& job);

}  // namespace quillfern
