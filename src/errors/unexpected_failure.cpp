#include "errors/unexpected_failure.h"

#include <string>

#include "core/platform.h"
#include "core/swap_job.h"
#include "dos_screens/beeps_and_answers.h"
#include "dos_screens/printing.h"

namespace quillfern {

namespace {

// Length of the valid UTF-8 sequence at text[i] that is not a control
// character, or 0.
std::size_t printableSequence(std::string_view text, std::size_t i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead >= 0x20 && lead < 0x7F) {
        return 1;
    }
    std::size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (length == 0 || lead > 0xF4 || i + length > text.size()) {
        return 0;
    }
    for (std::size_t k = 1; k < length; ++k) {
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
            return 0;
        }
    }
    // U+0080 to U+009F are the C1 controls.
    if (lead == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
        return 0;
    }
    return length;
}

}  // namespace

std::string printableName(std::string_view name) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string shown;
    for (std::size_t i = 0; i < name.size();) {
        const std::size_t length = printableSequence(name, i);
        if (length > 0) {
            shown.append(name.substr(i, length));
            i += length;
            continue;
        }
        const auto byte = static_cast<unsigned char>(name[i]);
        shown += "\\x";
        shown += kHex[byte >> 4];
        shown += kHex[byte & 0x0F];
        ++i;
    }
    return shown;
}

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
        case file_error::kOtherDevice:
            return "not on the same file system";
        default:
            return "file error";
    }
}

Outcome unexpectedFailure(SwapJob& job, std::string_view operation, std::string_view name,
                          FileErrorCode code) {
    job.unexpectedFailure = "quillfern: " + std::string(operation) + " '" + printableName(name) +
                            "' failed: " + std::string(fileErrorReason(code)) + " (code " +
                            std::to_string(code) + ")";
    return Outcome::Unexpected;
}

Outcome outOfMemoryEnding(Platform& platform, SwapJob& job) {
    stopWithMessage(platform.console, job,
                    "Insufficient Memory. Clear off more Conventional memory and try again.");
    errorBeep(platform);
    return Outcome::Stopped;
}

}  // namespace quillfern
