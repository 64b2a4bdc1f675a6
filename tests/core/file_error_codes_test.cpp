#include "core/file_error_codes.h"

#include <gtest/gtest.h>

#include <string_view>

namespace quillfern {
namespace {

// The words a script reads on stderr for each code, where a failure
// outside every trap window ends the run; the screen's words for each
// code are the file-error handler's test.
TEST(FileErrorCodes, EveryCodeHasItsWordsOnStderr) {
    struct Case {
        FileErrorCode code;
        std::string_view reason;
    };
    const Case cases[] = {
        {file_error::kBadFileNumber, "bad file number"},
        {file_error::kFileNotFound, "file not found"},
        {file_error::kDeviceIo, "input/output error"},
        {file_error::kFileExists, "file exists"},
        {file_error::kDiskFull, "disk full"},
        {file_error::kBadFileName, "bad file name"},
        {file_error::kTooManyFiles, "too many open files"},
        {file_error::kDeviceUnavailable, "device unavailable"},
        {file_error::kPermissionDenied, "permission denied"},
        {file_error::kPathFileAccess, "access denied"},
        {file_error::kPathNotFound, "path not found"},
        {file_error::kLinkLoop, "too many levels of symbolic links"},
        {file_error::kOtherDevice, "not on the same file system"},
        // Codes without words of their own, and a number outside the table.
        {file_error::kAccessDeniedRename, "file error"},
        {file_error::kDiskNotReady, "file error"},
        {file_error::kMediaError, "file error"},
        {255, "file error"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fileErrorReason(c.code), c.reason) << "code " << c.code;
    }
}

}  // namespace
}  // namespace quillfern
