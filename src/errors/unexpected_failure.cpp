/*
 * Holds two endings that bypass the file-error handler: one only fills the report, the other
 * prints and beeps at once.
 */
#include "errors/unexpected_failure.h"

#include <string>

#include "core/file_error_codes.h"
#include "core/platform.h"
#include "core/swap_job.h"
#include "dos_screens/beeps_and_answers.h"
#include "dos_screens/printing.h"

namespace quillfern {

Outcome unexpectedFailure(RunReport& report, std::string_view operation, std::string_view name,
                          FileErrorCode code) {
    // The reason is looked up from the code as passed, the number from shownCode: a shown 5 while
    // locking gives "locking it failed: REASON (code 5)".
    report.unexpectedFailure = {std::string(name),
                                std::string(operation) +
                                    " failed: " + std::string(fileErrorReason(code)) + " (code " +
                                    std::to_string(file_error::shownCode(code)) + ")"};
    return Outcome::Unexpected;
}

Outcome outOfMemoryEnding(Platform& platform, SwapJob& job) {
    // If this throws bad_alloc, the beep is skipped and withinMemory still returns Stopped.
    stopWithMessage(platform.console, job.report,
                    "Insufficient Memory. Clear off more Conventional memory and try again.");
    errorBeep(platform);
    return Outcome::Stopped;
}

}  // namespace quillfern
