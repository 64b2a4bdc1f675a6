#include "errors/unexpected_failure.h"

#include <string>

#include "core/platform.h"
#include "core/swap_job.h"
#include "dos_screens/beeps_and_answers.h"
#include "dos_screens/printing.h"

namespace quillfern {

std::string_view fileErrorReason(FileErrorCode code) {
    switch (code) {
        case file_error::kBadFileNumber:
            return "bad file number";
        case file_error::kFileNotFound:
            return "file not found";
        case file_error::kDeviceIo:
            return "input/output error";
        case file_error::kFileExists:
            return "file exists";
        case file_error::kDiskFull:
            return "disk full";
        case file_error::kBadFileName:
            return "bad file name";
        case file_error::kTooManyFiles:
            return "too many open files";
        case file_error::kDeviceUnavailable:
            return "device unavailable";
        case file_error::kPermissionDenied:
            return "permission denied";
        case file_error::kPathFileAccess:
            return "access denied";
        case file_error::kPathNotFound:
            return "path not found";
        case file_error::kLinkLoop:
            return "too many levels of symbolic links";
        case file_error::kOtherDevice:
            return "not on the same file system";
        default:
            return "file error";
    }
}

Outcome unexpectedFailure(RunReport& report, std::string_view operation, std::string_view name,
                          FileErrorCode code) {
    report.unexpectedFailure = {std::string(name),
                                std::string(operation) +
                                    " failed: " + std::string(fileErrorReason(code)) + " (code " +
                                    std::to_string(file_error::shownCode(code)) + ")"};
    return Outcome::Unexpected;
}

Outcome outOfMemoryEnding(Platform& platform, SwapJob& job) {
    stopWithMessage(platform.console, job.report,
                    "Insufficient Memory. Clear off more Conventional memory and try again.");
    errorBeep(platform);
    return Outcome::Stopped;
}

}  // namespace quillfern
