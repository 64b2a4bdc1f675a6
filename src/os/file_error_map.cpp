#include "os/file_error_map.h"

#include <cerrno>
#include <new>

namespace quillfern {

namespace {

void throwWhenOutOfMemory(int error) {
    if (error == ENOMEM) {
        throw std::bad_alloc();
    }
}

}  // namespace

FileErrorCode fileErrorFromErrno(int error) {
    throwWhenOutOfMemory(error);
    switch (error) {
        case 0:
            return file_error::kNone;
        case ENOENT:
            return file_error::kFileNotFound;
        case ENOTDIR:
        case ELOOP:
            return file_error::kPathNotFound;
        case ENAMETOOLONG:
            return file_error::kBadFileName;
        case EACCES:
        case EPERM:
        case EISDIR:
            return file_error::kPathFileAccess;
        case EROFS:
        case EBUSY:
        case ETXTBSY:
            return file_error::kPermissionDenied;
        case EEXIST:
            return file_error::kFileExists;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return file_error::kDiskFull;
        case EMFILE:
        case ENFILE:
            return file_error::kTooManyFiles;
        case EXDEV:
            return file_error::kOtherDevice;
        case ENXIO:
        case ENODEV:
            return file_error::kDeviceUnavailable;
        default:
            // EIO and everything unforeseen: the device did not do it.
            return file_error::kDeviceIo;
    }
}

FileErrorCode renameErrorFromErrno(int error) {
    throwWhenOutOfMemory(error);
    switch (error) {
        case 0:
            return file_error::kNone;
        case EEXIST:
        case ENOTEMPTY:
            return file_error::kFileExists;
        case EXDEV:
            return file_error::kOtherDevice;
        case ENOENT:
            return file_error::kFileNotFound;
        case ENOTDIR:
        case ELOOP:
            return file_error::kPathNotFound;
        case ENAMETOOLONG:
            return file_error::kBadFileName;
        default:
            return file_error::kAccessDeniedRename;
    }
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
