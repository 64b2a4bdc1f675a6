#include "os/file_error_map.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <new>

namespace quillfern {

namespace {

void throwWhenOutOfMemory(int error) {
    if (error == ENOMEM) {
        throw std::bad_alloc();
    }
}

// Every errno value that has a file error code of its own; EINTR never
// arrives here, as every call is made again when interrupted.
struct ErrnoCode {
    int error;
    FileErrorCode code;
};

constexpr ErrnoCode kErrnoCodes[] = {
    {0, file_error::kNone},
    {ENOENT, file_error::kFileNotFound},
    {ENOTDIR, file_error::kPathNotFound},
    {ELOOP, file_error::kPathNotFound},
    {ENAMETOOLONG, file_error::kBadFileName},
    {EACCES, file_error::kPathFileAccess},
    {EPERM, file_error::kPathFileAccess},
    {EISDIR, file_error::kPathFileAccess},
    {EROFS, file_error::kPermissionDenied},
    {EBUSY, file_error::kPermissionDenied},
    {ETXTBSY, file_error::kPermissionDenied},
    {EEXIST, file_error::kFileExists},
    {ENOSPC, file_error::kDiskFull},
    {EDQUOT, file_error::kDiskFull},
    {EFBIG, file_error::kDiskFull},
    {EMFILE, file_error::kTooManyFiles},
    {ENFILE, file_error::kTooManyFiles},
    {EXDEV, file_error::kOtherDevice},
    {ENXIO, file_error::kDeviceUnavailable},
    {ENODEV, file_error::kDeviceUnavailable},
};

// The codes a rename keeps; it reports everything else as 5.
constexpr FileErrorCode kRenameKeeps[] = {
    file_error::kNone,        file_error::kFileNotFound, file_error::kFileExists,
    file_error::kBadFileName, file_error::kOtherDevice,  file_error::kPathNotFound,
};

// The last failure given a code here. The program makes one call at a
// time, and the line that reports a failure reads this right after it.
struct LastFailure {
    FileErrorCode code = file_error::kNone;
    int error = 0;
    const char* reason = nullptr;  // the program's own words, else the errno's
    bool inputChanged = false;
};
LastFailure last;

FileErrorCode noted(LastFailure failure) {
    last = failure;
    return failure.code;
}

// The codes that stand for several of the system's reasons.
bool sharedByReasons(FileErrorCode code) {
    return code == file_error::kDeviceIo || code == file_error::kFileExists ||
           code == file_error::kPermissionDenied;
}

}  // namespace

FileErrorCode fileErrorFromErrno(int error) {
    throwWhenOutOfMemory(error);
    const auto* found = std::find_if(std::begin(kErrnoCodes), std::end(kErrnoCodes),
                                     [&](const ErrnoCode& row) { return row.error == error; });
    // EIO and everything unforeseen: the device did not do it.
    const FileErrorCode code = found == std::end(kErrnoCodes) ? file_error::kDeviceIo : found->code;
    return error == 0 ? code : noted({code, error});
}

FailureDetail detailOfLastFailure(FileErrorCode code) {
    if (code != last.code || !sharedByReasons(code)) {
        return {};
    }
    std::string reason = last.reason != nullptr ? last.reason : std::strerror(last.error);
    // The system's words as part of a sentence: "Read-only file system"
    // becomes "read-only file system".
    if (last.reason == nullptr && !reason.empty()) {
        reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
    }
    return {reason, last.inputChanged};
}

FileErrorCode inputChangedFailure() {
    return noted({file_error::kDeviceIo, 0, "the input changed while it was read", true});
}

FileErrorCode nameTakenFailure() {
    return noted({file_error::kFileExists, EEXIST, "another program made this name first"});
}

FileErrorCode renameErrorFromErrno(int error) {
    // A directory that is not empty stands where the new name goes.
    if (error == ENOTEMPTY) {
        return file_error::kFileExists;
    }
    const FileErrorCode code = fileErrorFromErrno(error);
    const bool kept =
        std::find(std::begin(kRenameKeeps), std::end(kRenameKeeps), code) != std::end(kRenameKeeps);
    return kept ? code : file_error::kAccessDeniedRename;
}

bool errnoNamesNothing(int error) {
    return error == ENOENT || error == ENOTDIR || error == ENAMETOOLONG;
}

FileErrorCode lookupErrorFromErrno(int error) {
    if (error == ELOOP) {
        return noted({file_error::kLinkLoop, error});
    }
    return errnoNamesNothing(error) ? file_error::kFileNotFound : fileErrorFromErrno(error);
}

FileErrorCode lookupFailureFromErrno(int error) {
    return errnoNamesNothing(error) ? file_error::kNone : lookupErrorFromErrno(error);
}

}  // namespace quillfern
