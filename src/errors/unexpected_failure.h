// A file operation that failed outside every trap window is not handled
// on screen: the run ends and one line on stderr names the operation and
// the reason.
#pragma once

#include <string>
#include <string_view>

#include "core/disk_services.h"
#include "core/outcome.h"

namespace quillfern {

struct SwapJob;

// `name` with every control byte and every byte outside valid UTF-8
// written as \xNN, so a file name can never steer the terminal.
std::string printableName(std::string_view name);

// A plain-words reason for a file error code.
std::string_view fileErrorReason(FileErrorCode code);

// Records the stderr line in the job and returns Outcome::Unexpected.
Outcome unexpectedFailure(SwapJob& job, std::string_view operation, std::string_view name,
                          FileErrorCode code);

}  // namespace quillfern
