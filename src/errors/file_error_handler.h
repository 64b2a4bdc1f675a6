// The handler for a file operation that failed inside a trap window: it
// beeps, reports the failure on row 25 in the program's own words, and
// either has the operation repeated or ends the run.
#pragma once

#include <string_view>

#include "core/disk_services.h"

namespace quillfern {

struct Platform;
struct SwapJob;

// Whether a failure in the window also discards the incomplete output.
enum class DiscardOutput { No, Yes };

enum class HandlerVerdict { Repeat, EndRun };

// The row-25 message for `code`: its text and, for the retry class, the
// column where "Program terminated." replaces the retry words (0 for the
// codes that always end the run). Codes outside the table get the
// "Error Code" line.
struct FileErrorMessage {
    FileErrorCode code;
    std::string_view text;
    int terminatedColumn;
};
const FileErrorMessage* findFileErrorMessage(FileErrorCode code);

HandlerVerdict handleFileError(Platform& platform, SwapJob& job, FileErrorCode code,
                               DiscardOutput mark);

// Closes both files and deletes the incomplete output, if it exists.
// Failures here are not trapped: the run is ending anyway.
void discardOutput(Platform& platform, SwapJob& job);

}  // namespace quillfern
