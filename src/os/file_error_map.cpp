#include "os/file_error_map.h"

#include <algorithm>
#include <cerrno>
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

}  // namespace

FileErrorCode fileErrorFromErrno(int error) {
    throwWhenOutOfMemory(error);
    const auto* found = std::find_if(std::begin(kErrnoCodes), std::end(kErrnoCodes),
                                     [&](const ErrnoCode& row) { return row.error == error; });
    // EIO and everything unforeseen: the device did not do it.
    return found == std::end(kErrnoCodes) ? file_error::kDeviceIo : found->code;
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
    return error == ENOENT || error == ENOTDIR || error == ELOOP || error == ENAMETOOLONG;
}

FileErrorCode lookupErrorFromErrno(int error) {
    return errnoNamesNothing(error) ? file_error::kFileNotFound : fileErrorFromErrno(error);
}

FileErrorCode lookupFailureFromErrno(int error) {
    return errnoNamesNothing(error) ? file_error::kNone : lookupErrorFromErrno(error);
}

}  // namespace quillfern
