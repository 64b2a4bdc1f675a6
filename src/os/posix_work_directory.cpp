// The directory the work file is made in, held by a descriptor from the
// work file's creation to the end of the run: the work file is made,
// renamed, removed and synced in that directory, so another program that
// renames or replaces it (or a directory on its path) changes nothing of
// where the output ends up.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include "files/file_names.h"
#include "os/file_error_map.h"
#include "os/interrupted_calls.h"
#include "os/name_lookup.h"
#include "os/posix_disk_services.h"

namespace quillfern {

namespace {

constexpr int kDirectoryFlags = O_DIRECTORY | O_CLOEXEC | O_NOCTTY;

// A directory the user may write and search but not read is held only to
// find names in.
int openDirectory(const std::string& path, bool& forNamesOnly) {
    int fd = -1;
    forNamesOnly = false;
    int error =
        errnoOf([&] { return (fd = ::open(path.c_str(), O_RDONLY | kDirectoryFlags)) >= 0; });
    if (error == EACCES) {
        forNamesOnly = true;
        error = errnoOf([&] { return (fd = ::open(path.c_str(), O_PATH | kDirectoryFlags)) >= 0; });
    }
    errno = error;
    return fd;
}

// A directory that names nothing is "path not found", as a creation in it
// would say.
FileErrorCode directoryError(int error) {
    return errnoNamesNothing(error) ? file_error::kPathNotFound : fileErrorFromErrno(error);
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

// EINVAL: a file system that has no way to sync a directory, where a
// rename is as durable as it gets. The output stands in place by now, so
// every other failure, out of memory too, is only said.
FileErrorCode directorySynced(int error, std::string& reason) {
    if (error == 0 || error == EINVAL) {
        return file_error::kNone;
    }
    reason = std::strerror(error);
    return error == ENOMEM ? file_error::kDeviceIo : fileErrorFromErrno(error);
}

int PosixDiskServices::workDirectoryOf(std::string_view name) const {
    const int fd = workDirectory_.fd.get();
    return fd >= 0 && directoryPart(name) == workDirectory_.path ? fd : -1;
}

// Opened as spelled; only one that names nothing so is looked up part by
// part, as every name the user gave.
FileErrorCode PosixDiskServices::holdWorkDirectory(const std::string& directory) {
    if (workDirectory_.fd.get() >= 0 && workDirectory_.path == directory) {
        return file_error::kNone;
    }
    bool forNamesOnly = false;
    int fd = openDirectory(directoryForCalls(directory), forNamesOnly);
    if (fd < 0 && errnoNamesNothing(errno)) {
        std::string resolved;
        if (FileErrorCode code = resolveDirectory(directory, resolved); code != file_error::kNone) {
            return code;
        }
        fd = openDirectory(directoryForCalls(resolved), forNamesOnly);
    }
    if (fd < 0) {
        return directoryError(errno);
    }
    workDirectory_ = WorkDirectory{directory, UniqueFd(fd), forNamesOnly};
    return file_error::kNone;
}

// Never through a link, never over an existing entry, and private to its
// owner until the permissions it is meant to have are given.
FileErrorCode PosixDiskServices::createInWorkDirectory(std::string_view name, FileNumber number,
                                                       bool& made) {
    if (number < 1) {
        return file_error::kBadFileNumber;
    }
    if (FileErrorCode code = holdWorkDirectory(directoryPart(name)); code != file_error::kNone) {
        return code;
    }
    const std::string last(namePart(name));
    constexpr int kFlags =
        O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    int opened = -1;
    if (const int error = errnoOf([&] {
            return (opened = ::openat(workDirectory_.fd.get(), last.c_str(), kFlags, 0600)) >= 0;
        });
        error != 0) {
        // The held directory itself was removed.
        return error == ENOENT ? file_error::kPathNotFound : fileErrorFromErrno(error);
    }
    // From here on the file stands there, whatever fails.
    made = true;
    UniqueFd fd(opened);
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        return fileErrorFromErrno(errno);
    }
    return adopt(number, std::move(fd), info);
}

// A name another program made after it was found free is "another program
// made this name first": the rename never replaces it.
FileErrorCode PosixDiskServices::renameInWorkDirectory(int directory, std::string_view from,
                                                       std::string_view to, std::string& fromLeft) {
    const std::string source(namePart(from));
    const std::string target(namePart(to));
    int error = errnoOf([&] {
        return ::renameat2(directory, source.c_str(), directory, target.c_str(),
                           RENAME_NOREPLACE) == 0;
    });
    // EINVAL: a file system that knows no rename that refuses a target.
    if (error == EINVAL) {
        error = renameWithoutReplacingAt(directory, source, target, fromLeft);
    }
    return error == EEXIST ? nameTakenFailure() : renameErrorFromErrno(error);
}

// The file replaced was found as spelled on disk; while it stands so, the
// work file takes its place as it stands, else the name it has now in any
// case of its letters.
FileErrorCode PosixDiskServices::replaceInWorkDirectory(int directory, std::string_view from,
                                                        std::string_view to) {
    const std::string source(namePart(from));
    std::string target(namePart(to));
    struct stat info {};
    if (const int error = statNamed(to, info, false); errnoNamesNothing(error)) {
        const ResolvedName found =
            resolveName("/proc/self/fd/" + std::to_string(directory) + "/" + target);
        if (found.code == file_error::kNone && found.exists) {
            target = found.name;
        }
    } else if (error != 0) {
        return lookupErrorFromErrno(error);
    }
    return fileErrorFromErrno(errnoOf(
        [&] { return ::renameat(directory, source.c_str(), directory, target.c_str()) == 0; }));
}

FileErrorCode PosixDiskServices::syncWorkDirectory(std::string& reason) {
    int fd = workDirectory_.fd.get();
    UniqueFd readable;
    int error = 0;
    if (workDirectory_.forNamesOnly) {
        readable = UniqueFd(::openat(fd, ".", O_RDONLY | kDirectoryFlags));
        fd = readable.get();
        error = fd < 0 ? errno : 0;
    }
    if (error == 0 && ::fsync(fd) != 0) {
        error = errno;
    }
    return directorySynced(error, reason);
}

// The kernel knows the directory's path now; it is taken only where it
// leads to the very directory held.
FileErrorCode PosixDiskServices::whereNow(std::string_view directory, std::string& now) {
    now = directory;
    const int fd = workDirectory_.fd.get();
    struct stat held {};
    if (fd < 0 || directory != workDirectory_.path || ::fstat(fd, &held) != 0) {
        return file_error::kNone;
    }
    struct stat named {};
    const std::string path = directoryForCalls(directory);
    if (::stat(path.c_str(), &named) == 0 && sameFile(named, held)) {
        return file_error::kNone;
    }
    std::string target(PATH_MAX, '\0');
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(link.c_str(), target.data(), target.size());
    struct stat found {};
    if (n > 0 && static_cast<std::size_t>(n) < target.size()) {
        target.resize(static_cast<std::size_t>(n));
        if (target.starts_with('/') && ::stat(target.c_str(), &found) == 0 &&
            sameFile(found, held)) {
            now = target.ends_with('/') ? target : target + '/';
            return file_error::kNone;
        }
    }
    return file_error::kFileNotFound;
}

}  // namespace quillfern
