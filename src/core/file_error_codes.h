// The file error codes: their numbers, by the names the messages give
// them, and what the program says of each, on row 25 where the file-error
// handler reports one and on stderr where a failure outside every trap
// window ends the run. The errno map gives the system's failures these
// codes; the handler and the stderr line take their words from the table.
#pragma once

#include <string_view>

namespace quillfern {

using FileErrorCode = int;  // 0 means success

// The codes of the DOS run-time's file errors.
namespace file_error {
enum Code : FileErrorCode {
    kNone = 0,
    kAccessDeniedRename = 5,
    kBadFileNumber = 52,
    kFileNotFound = 53,
    kDeviceIo = 57,
    kFileExists = 58,
    kDiskFull = 61,
    kBadFileName = 64,
    kTooManyFiles = 67,
    kDeviceUnavailable = 68,
    kPermissionDenied = 70,
    kDiskNotReady = 71,
    kMediaError = 72,
    kOtherDevice = 74,
    kPathFileAccess = 75,
    kPathNotFound = 76,
    // None of the DOS codes: a lookup found an entry and then could not
    // follow it, its links leading round in a circle. A failure of the
    // lookup, never an absence; the file operations give the system's
    // error 76, and so is it shown.
    kLinkLoop = 0x100 + kPathNotFound,
};

// The number a message shows for `code`.
constexpr FileErrorCode shownCode(FileErrorCode code) {
    return code == kLinkLoop ? kPathNotFound : code;
}
}  // namespace file_error

// One row of the table: the code's words.
struct FileErrorWords {
    FileErrorCode code;
    // The handler's row-25 message; "" for a code it shows by its number,
    // as it shows any number outside the table.
    std::string_view message;
    // For the retry class, the column where "Program terminated." replaces
    // the retry words; 0 for the codes that always end the run.
    int terminatedColumn;
    // The reason in plain words on stderr; "" for a code without words of
    // its own, which is "file error" there.
    std::string_view reason;
};

// The row of `code`, or nullptr for a number outside the table.
const FileErrorWords* findFileErrorWords(FileErrorCode code);

// The plain-words reason for `code` on stderr ("disk full"), "file error"
// for a code without one.
std::string_view fileErrorReason(FileErrorCode code);

}  // namespace quillfern
