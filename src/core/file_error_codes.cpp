/*
 * Puts file error codes into words from one constant table. A linear search finds a code's row,
 * and the short reason is read through that same search, so a new code needs only a new row.
 */
#include "core/file_error_codes.h"

namespace quillfern {

namespace {

using namespace file_error;

// An empty text still differs from a missing row: kFileExists has a reason but no message,
// kMediaError a message but no reason. Of two rows with one code, only the first would be found.
constexpr FileErrorWords kFileErrors[] = {
    {kAccessDeniedRename, "", 0, ""},
    {kBadFileNumber, "Unexpected error: Bad filename. Program terminated.", 0, "bad file number"},
    {kFileNotFound, "Unexpected error: File not found. Program terminated.", 0, "file not found"},
    {kDeviceIo, "Unexpected error: Device I/O Error. Program retry.", 37, "input/output error"},
    {kFileExists, "", 0, "file exists"},
    {kDiskFull, "Unexpected error: Disk Full. Program terminated.", 0, "disk full"},
    {kBadFileName,
     "Unexpected error: Bad filename. Please check your filenames. Program terminated.", 0,
     "bad file name"},
    {kTooManyFiles, "Unexpected error: Too Many Files. Program retry.", 35, "too many open files"},
    {kDeviceUnavailable, "Unexpected error: Device unavailable. Program terminated.", 0,
     "device unavailable"},
    {kPermissionDenied, "Unexpected error: Permission Denied. Program terminated.", 0,
     "permission denied"},
    // No call of the system is given these two codes; the handler still
    // has their words.
    {kDiskNotReady, "Unexpected error: Disk Not Ready. Program terminated.", 0, ""},
    {kMediaError, "Unexpected error: Disk media error. Program Retry.", 37, ""},
    {kOtherDevice, "", 0, "not on the same file system"},
    {kPathFileAccess, "Unexpected error: Path/File Access Error. Program terminated.", 0,
     "access denied"},
    {kPathNotFound, "Unexpected error: Path Not Found. Program terminated.", 0, "path not found"},
    // The handler is given the code shown, 76, never this one.
    {kLinkLoop, "", 0, "too many levels of symbolic links"},
};

}  // namespace

// The result points into the constant table, so it stays valid for the whole run and is never
// freed; null means the code has no row.
const FileErrorWords* findFileErrorWords(FileErrorCode code) {
    for (const FileErrorWords& words : kFileErrors) {
        if (words.code == code) {
            return &words;
        }
    }
    return nullptr;
}

std::string_view fileErrorReason(FileErrorCode code) {
    const FileErrorWords* words = findFileErrorWords(code);
    // The null test must come first. kDiskFull gives "disk full"; kDiskNotReady, whose reason is
    // empty, gives "file error", as an unlisted code does.
    return words != nullptr && !words->reason.empty() ? words->reason : "file error";
}

}  // namespace quillfern
