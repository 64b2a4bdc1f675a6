// The handler for a file operation that failed inside a trap window: it
// beeps, reports the failure on row 25 in the program's own words (the
// table of core/file_error_codes), and either has the operation repeated
// or ends the run.
#pragma once

#include <string>

#include "core/disk_services.h"

namespace quillfern {

struct Platform;
struct SwapJob;

// Whether a failure in the window also discards the incomplete output.
enum class DiscardOutput { No, Yes };

// The file a window's operation works on, which the line a script reads
// names when the handler ends the run: the input, or the output under its
// final name (the work file is the program's own business).
enum class About { Input, Output };

enum class HandlerVerdict { Repeat, EndRun };

// Whether the failed operation may be tried again. A sync or close of
// the output is not: once it has failed, a repeat can only succeed
// without the data being safe, so the retry class then ends the run at
// once, as at its third failure.
enum class Repeat { Allowed, Never };

// The message a script reads for `code`: the row-25 text without
// "Unexpected error: " and the words of what happens next ("Disk Full.").
std::string fileErrorStopReason(FileErrorCode code);

HandlerVerdict handleFileError(Platform& platform, SwapJob& job, FileErrorCode code,
                               DiscardOutput mark, About about, Repeat repeat = Repeat::Allowed);

// Closes both files and deletes the incomplete output, if it exists.
// Failures here are not trapped: the run is ending anyway, and a work file
// that cannot be removed is said on stderr.
void discardOutput(Platform& platform, SwapJob& job);

// Removes the work file, if there is one; when that fails, keeps the line
// "quillfern: PATH: could not be removed: REASON" among the run's warnings.
void removeWorkFileOrSay(DiskServices& disk, SwapJob& job);

// The work file `workFile` the run made stands where it could not be
// removed, for `reason`: the line "quillfern: PATH: could not be removed:
// REASON" (PATH where it can now be found) among the run's warnings, and
// a run that completed then ends with status 1.
void noteWorkFileLeft(DiskServices& disk, SwapJob& job, const std::string& workFile,
                      const std::string& reason);

}  // namespace quillfern
