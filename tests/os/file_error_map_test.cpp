#include "os/file_error_map.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <new>
#include <utility>

namespace quillfern {
namespace {

TEST(FileErrorMap, ErrnoValuesBecomeFileErrorCodes) {
    const std::pair<int, FileErrorCode> cases[] = {
        {0, 0},        {ENOENT, 53}, {ENOTDIR, 76}, {ELOOP, 76},  {ENAMETOOLONG, 64},
        {EACCES, 75},  {EPERM, 75},  {EISDIR, 75},  {EROFS, 70},  {EBUSY, 70},
        {ETXTBSY, 70}, {EEXIST, 58}, {ENOSPC, 61},  {EDQUOT, 61}, {EFBIG, 61},
        {EIO, 57},     {EMFILE, 67}, {ENFILE, 67},  {EXDEV, 74},  {ENXIO, 68},
        {ENODEV, 68},  {EINVAL, 57}, {EAGAIN, 57},  {ESTALE, 57}, {EINTR, 57},
    };
    for (const auto& [error, code] : cases) {
        EXPECT_EQ(fileErrorFromErrno(error), code) << "errno " << error;
    }
    // Out of memory is no file error, and never the code of one.
    EXPECT_THROW(fileErrorFromErrno(ENOMEM), std::bad_alloc);
    EXPECT_THROW(renameErrorFromErrno(ENOMEM), std::bad_alloc);
}

// A lookup's "not there" is one answer; everything else is a failure of
// the lookup and keeps its own code. A link that leads round in a circle
// is there, and its loop is a failure of its own.
TEST(FileErrorMap, OnlyNamesThatNameNothingAreAbsent) {
    const std::pair<int, FileErrorCode> cases[] = {
        {ENOENT, 53},       {ENOTDIR, 53}, {ELOOP, file_error::kLinkLoop},
        {ENAMETOOLONG, 53}, {EIO, 57},     {EACCES, 75},
        {EMFILE, 67},       {EROFS, 70},   {EOVERFLOW, 57},
        {EINTR, 57},
    };
    for (const auto& [error, code] : cases) {
        EXPECT_EQ(lookupErrorFromErrno(error), code) << "errno " << error;
        EXPECT_EQ(lookupFailureFromErrno(error), code == 53 ? 0 : code) << "errno " << error;
    }
    EXPECT_THROW(lookupErrorFromErrno(ENOMEM), std::bad_alloc);
    EXPECT_FALSE(namesNothing(file_error::kLinkLoop));
    EXPECT_EQ(file_error::shownCode(file_error::kLinkLoop), 76);
}

// The codes that several of the system's errors share carry the system's
// reason, for the line that reports them; an input changed under the run
// says so, and no repeat can mend it.
TEST(FileErrorMap, SharedCodesKeepTheSystemsReason) {
    struct Case {
        FileErrorCode (*fail)();
        FileErrorCode code;
        const char* reason;
        bool final;
    };
    const Case cases[] = {
        {[] { return fileErrorFromErrno(EROFS); }, 70, "read-only file system", false},
        {[] { return fileErrorFromErrno(EBUSY); }, 70, "device or resource busy", false},
        {[] { return fileErrorFromErrno(EIO); }, 57, "input/output error", false},
        {[] { return fileErrorFromErrno(ESTALE); }, 57, "stale file handle", false},
        {inputChangedFailure, 57, "the input changed while it was read", true},
        {nameTakenFailure, 58, "another program made this name first", false},
        // A code that stands for one reason needs none.
        {[] { return fileErrorFromErrno(ENOSPC); }, 61, "", false},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(c.fail(), c.code) << c.reason;
        const FailureDetail detail = detailOfLastFailure(c.code);
        EXPECT_EQ(detail.reason, c.reason);
        EXPECT_EQ(detail.inputChanged, c.final) << c.reason;
        // Asked about another code, the last failure tells nothing.
        EXPECT_EQ(detailOfLastFailure(c.code + 1).reason, "");
    }
}

TEST(FileErrorMap, RenameErrnoValuesBecomeRenameCodes) {
    const std::pair<int, FileErrorCode> cases[] = {
        {0, 0},        {EEXIST, 58}, {ENOTEMPTY, 58},    {EXDEV, 74}, {ENOENT, 53},
        {ENOTDIR, 76}, {ELOOP, 76},  {ENAMETOOLONG, 64}, {EACCES, 5}, {EPERM, 5},
        {EROFS, 5},    {EIO, 5},     {ENOSPC, 5},        {EBUSY, 5},  {EINVAL, 5},
    };
    for (const auto& [error, code] : cases) {
        EXPECT_EQ(renameErrorFromErrno(error), code) << "errno " << error;
    }
}

}  // namespace
}  // namespace quillfern
