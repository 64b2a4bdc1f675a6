#include "files/posix_disk_services.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "files/file_error_map.h"
#include "files/file_names.h"
#include "files/name_lookup.h"

namespace quillfern {

namespace {

// Every descriptor stays out of child processes and never becomes the
// controlling terminal. O_NONBLOCK keeps an open of a FIFO from waiting
// for its other end; it is cleared again once the file is open.
constexpr int kOpenFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

int openRetrying(const std::string& path, int flags, mode_t mode) {
    int fd = -1;
    do {
        fd = ::open(path.c_str(), flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

int clearNonBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) {
        return errno;
    }
    return 0;
}

bool directoryPresent(const std::string& directory) {
    struct stat info {};
    const std::string path = directory.empty() ? std::string(".") : directory;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A name that went missing is "file not found" unless its directory went
// with it, which makes it "path not found".
bool directoryWentMissing(int error, const ResolvedName& name) {
    return error == ENOENT && !directoryPresent(name.directory);
}

FileErrorCode pathError(int error, const ResolvedName& name) {
    return directoryWentMissing(error, name) ? file_error::kPathNotFound
                                             : fileErrorFromErrno(error);
}

// Gives the file the old one's owner and group where the process may: only
// a privileged process may give a file away, but a user may keep a group
// they belong to. False when the group could not be kept.
bool keepOwnerAndGroup(int fd, const struct stat& old) {
    if (::fchown(fd, old.st_uid, old.st_gid) == 0) {
        return true;
    }
    return ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) == 0;
}

// Copies each extended attribute of `from` (the POSIX ACL included) that
// this process may set; the others are passed over.
void copyExtendedAttributes(const std::string& from, int fd) {
    const ssize_t size = ::listxattr(from.c_str(), nullptr, 0);
    if (size <= 0) {
        return;
    }
    std::vector<char> names(static_cast<std::size_t>(size));
    const ssize_t listed = ::listxattr(from.c_str(), names.data(), names.size());
    for (ssize_t at = 0; at < listed;) {
        const char* name = names.data() + at;
        at += static_cast<ssize_t>(std::strlen(name)) + 1;
        const ssize_t length = ::getxattr(from.c_str(), name, nullptr, 0);
        if (length < 0) {
            continue;
        }
        std::vector<char> value(static_cast<std::size_t>(length));
        const ssize_t got = ::getxattr(from.c_str(), name, value.data(), value.size());
        if (got >= 0) {
            ::fsetxattr(fd, name, value.data(), static_cast<std::size_t>(got), 0);
        }
    }
}

}  // namespace

// A hard link cannot replace anything, so link-then-unlink keeps the
// refusal atomic. Where there are no hard links either, a check just
// before the rename has to do.
int renameWithoutReplacing(const std::string& from, const std::string& to) {
    if (::link(from.c_str(), to.c_str()) == 0) {
        if (::unlink(from.c_str()) == 0) {
            return 0;
        }
        const int error = errno;
        ::unlink(to.c_str());
        return error;
    }
    if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK) {
        return errno;
    }
    struct stat info {};
    if (::lstat(to.c_str(), &info) == 0) {
        return EEXIST;
    }
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = other.release();
    }
    return *this;
}

UniqueFd::~UniqueFd() { close(); }

int UniqueFd::release() { return std::exchange(fd_, -1); }

int UniqueFd::close() {
    if (fd_ < 0) {
        return 0;
    }
    // Linux frees the descriptor even when close is interrupted, so an
    // EINTR is no failure and must not be retried.
    const int result = ::close(std::exchange(fd_, -1));
    return (result == 0 || errno == EINTR) ? 0 : errno;
}

void PosixDiskServices::setFindArea(FindRecord& area) { area_ = &area; }

std::optional<std::string> PosixDiskServices::currentDirectory() {
    std::string buffer(256, '\0');
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) {
            return std::nullopt;
        }
        buffer.resize(buffer.size() * 2);
    }
    buffer.resize(buffer.find('\0'));
    // A directory outside this process's root, or one that was removed,
    // comes back as "(unreachable)/..." on older kernels.
    if (!buffer.starts_with('/')) {
        return std::nullopt;
    }
    if (buffer.ends_with('/')) {
        buffer.pop_back();
    }
    return buffer;
}

bool PosixDiskServices::findFirst(std::string_view pattern, std::uint8_t attributeMask) {
    matches_.clear();
    nextMatch_ = 0;
    constexpr std::uint8_t kOnlyWhenAsked = attribute::kHidden | attribute::kSystem;
    for (FindRecord& match : findMatches(pattern)) {
        if ((match.attribute & kOnlyWhenAsked & ~attributeMask) == 0) {
            matches_.push_back(std::move(match));
        }
    }
    return findNext();
}

bool PosixDiskServices::findNext() {
    if (nextMatch_ >= matches_.size()) {
        return false;
    }
    *area_ = matches_[nextMatch_++];
    return true;
}

FileErrorCode PosixDiskServices::freeSpace(std::string_view directory, std::uint64_t& bytes) {
    std::string resolved;
    if (FileErrorCode code = resolveDirectory(directory, resolved); code != file_error::kNone) {
        return code;
    }
    if (resolved.empty()) {
        resolved = ".";
    }
    struct statvfs info {};
    int result = 0;
    do {
        result = ::statvfs(resolved.c_str(), &info);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        return fileErrorFromErrno(errno);
    }
    bytes = static_cast<std::uint64_t>(info.f_bavail) * static_cast<std::uint64_t>(info.f_frsize);
    return file_error::kNone;
}

FileNumber PosixDiskServices::freeFileNumber() {
    FileNumber number = 1;
    while (files_.contains(number)) {
        ++number;
    }
    return number;
}

// The accesses are tried in turn while the file or its file system
// refuses them; a mode matters only where the open may create the file.
struct PosixDiskServices::Opening {
    ResolvedName (*resolve)(std::string_view name);
    std::span<const int> accesses;
    mode_t mode = 0;
    bool regularOnly = false;
};

FileErrorCode PosixDiskServices::adopt(FileNumber number, UniqueFd fd, timespec modified) {
    if (int error = clearNonBlocking(fd.get()); error != 0) {
        return fileErrorFromErrno(error);
    }
    files_.erase(number);
    files_.emplace(number, OpenFile{std::move(fd), 0, modified});
    return file_error::kNone;
}

const PosixDiskServices::OpenFile* PosixDiskServices::find(FileNumber number) const {
    const auto it = files_.find(number);
    return it == files_.end() ? nullptr : &it->second;
}

FileErrorCode PosixDiskServices::openAs(std::string_view name, FileNumber number,
                                        const Opening& opening) {
    if (number < 1) {
        return file_error::kBadFileNumber;
    }
    const ResolvedName resolved = opening.resolve(name);
    if (resolved.code != file_error::kNone) {
        return resolved.code;
    }
    int opened = -1;
    for (int access : opening.accesses) {
        opened = openRetrying(resolved.path(), access | kOpenFlags, opening.mode);
        if (opened >= 0 || (errno != EACCES && errno != EROFS)) {
            break;
        }
    }
    if (opened < 0) {
        return pathError(errno, resolved);
    }
    UniqueFd fd(opened);
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        return fileErrorFromErrno(errno);
    }
    if (opening.regularOnly && !S_ISREG(info.st_mode)) {
        return file_error::kPathFileAccess;
    }
    return adopt(number, std::move(fd), info.st_mtim);
}

FileErrorCode PosixDiskServices::openBinary(std::string_view name, FileNumber number) {
    // The widest access the file allows; a read-only file system refuses
    // writing the way a read-only file does.
    static constexpr int kWidestFirst[] = {O_RDWR | O_CREAT, O_WRONLY | O_CREAT,
                                           O_RDONLY | O_CREAT};
    return openAs(name, number, {.resolve = &resolveName, .accesses = kWidestFirst, .mode = 0666});
}

FileErrorCode PosixDiskServices::openForReading(std::string_view name, FileNumber number) {
    static constexpr int kReading[] = {O_RDONLY};
    return openAs(name, number,
                  {.resolve = &resolveName, .accesses = kReading, .regularOnly = true});
}

FileErrorCode PosixDiskServices::openForWriting(std::string_view name, FileNumber number) {
    static constexpr int kWriting[] = {O_WRONLY | O_CREAT | O_TRUNC};
    return openAs(name, number, {.resolve = &resolveName, .accesses = kWriting, .mode = 0666});
}

FileErrorCode PosixDiskServices::createExclusive(std::string_view name, FileNumber number) {
    // Never through a link, never over an existing entry, and private to
    // its owner until the permissions it is meant to have are given.
    static constexpr int kCreating[] = {O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW};
    return openAs(name, number, {.resolve = &resolveNewName, .accesses = kCreating, .mode = 0600});
}

FileErrorCode PosixDiskServices::fileLength(FileNumber number, std::int64_t& length) {
    const OpenFile* file = find(number);
    if (file == nullptr) {
        return file_error::kBadFileNumber;
    }
    struct stat info {};
    if (::fstat(file->fd.get(), &info) != 0) {
        return fileErrorFromErrno(errno);
    }
    length = static_cast<std::int64_t>(info.st_size);
    return file_error::kNone;
}

FileErrorCode PosixDiskServices::syncFile(FileNumber number) {
    const OpenFile* file = find(number);
    if (file == nullptr) {
        return file_error::kBadFileNumber;
    }
    // Never repeated, not even when interrupted: after a failure the
    // kernel has already forgotten the lost pages, and the next fsync
    // would report success for data that is not on the disk.
    if (::fsync(file->fd.get()) == 0) {
        return file_error::kNone;
    }
    // EINVAL and EROFS say the file is a special one that has nothing to
    // make durable.
    if (errno == EINVAL || errno == EROFS) {
        return file_error::kNone;
    }
    return fileErrorFromErrno(errno);
}

FileErrorCode PosixDiskServices::syncDirectory(std::string_view directory, std::string& reason) {
    const std::string path = directory.empty() ? std::string(".") : std::string(directory);
    UniqueFd fd(openRetrying(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY, 0));
    int error = 0;
    if (fd.get() < 0) {
        error = errno;
    } else if (::fsync(fd.get()) != 0) {
        error = errno;
    }
    // EINVAL: a file system that has no way to sync a directory, where a
    // rename is as durable as it gets.
    if (error == 0 || error == EINVAL) {
        return file_error::kNone;
    }
    reason = std::strerror(error);
    return fileErrorFromErrno(error);
}

FileErrorCode PosixDiskServices::checkUnchanged(FileNumber number, std::int64_t length) {
    const OpenFile* file = find(number);
    if (file == nullptr) {
        return file_error::kBadFileNumber;
    }
    struct stat info {};
    if (::fstat(file->fd.get(), &info) != 0) {
        return fileErrorFromErrno(errno);
    }
    const bool shorter = static_cast<std::int64_t>(info.st_size) < length;
    const bool written = info.st_mtim.tv_sec != file->modifiedAtOpen.tv_sec ||
                         info.st_mtim.tv_nsec != file->modifiedAtOpen.tv_nsec;
    return shorter || written ? file_error::kDeviceIo : file_error::kNone;
}

FileErrorCode PosixDiskServices::closeFile(FileNumber number) {
    auto node = files_.extract(number);
    if (node.empty()) {
        return file_error::kNone;
    }
    return fileErrorFromErrno(node.mapped().fd.close());
}

FileErrorCode PosixDiskServices::deleteFile(std::string_view name) {
    const ResolvedName resolved = exactName(name);
    if (resolved.code != file_error::kNone) {
        return resolved.code;
    }
    if (::unlink(resolved.path().c_str()) != 0) {
        return pathError(errno, resolved);
    }
    return file_error::kNone;
}

FileErrorCode PosixDiskServices::renameFile(std::string_view from, std::string_view to) {
    const ResolvedName source = exactName(from);
    if (source.code != file_error::kNone) {
        return source.code;
    }
    if (!source.exists) {
        return pathError(ENOENT, source);
    }
    const ResolvedName target = resolveNewName(to);
    if (target.code != file_error::kNone) {
        return target.code;
    }
    int error = 0;
    if (::renameat2(AT_FDCWD, source.path().c_str(), AT_FDCWD, target.path().c_str(),
                    RENAME_NOREPLACE) != 0) {
        error = errno;
        if (error == EINVAL) {
            error = renameWithoutReplacing(source.path(), target.path());
        }
    }
    if (directoryWentMissing(error, source) || directoryWentMissing(error, target)) {
        return file_error::kPathNotFound;
    }
    return renameErrorFromErrno(error);
}

FileErrorCode PosixDiskServices::replaceFile(std::string_view from, std::string_view to) {
    const ResolvedName source = exactName(from);
    if (source.code != file_error::kNone) {
        return source.code;
    }
    const ResolvedName target = resolveName(to);
    if (target.code != file_error::kNone) {
        return target.code;
    }
    if (::rename(source.path().c_str(), target.path().c_str()) != 0) {
        return pathError(errno, source);
    }
    return file_error::kNone;
}

FileErrorCode PosixDiskServices::copyPermissions(std::string_view from, FileNumber number) {
    const OpenFile* file = find(number);
    if (file == nullptr) {
        return file_error::kBadFileNumber;
    }
    const ResolvedName source = resolveName(from);
    if (source.code != file_error::kNone) {
        return source.code;
    }
    struct stat info {};
    if (::stat(source.path().c_str(), &info) != 0) {
        return pathError(errno, source);
    }
    const int fd = file->fd.get();
    // The owner and group first: changing them may clear the set-id bits,
    // which the mode then puts back.
    mode_t mode = info.st_mode & 07777;
    if (!keepOwnerAndGroup(fd, info)) {
        // Another group would gain what the old file gave its own.
        mode &= ~mode_t(S_IRWXG | S_ISGID);
    }
    if (::fchmod(fd, mode) != 0) {
        return fileErrorFromErrno(errno);
    }
    // The ACL and every other attribute that can be set. The mode already
    // holds the ACL's mask, so an ACL that cannot be copied leaves the new
    // file no more open than the old one.
    copyExtendedAttributes(source.path(), fd);
    return file_error::kNone;
}

FileErrorCode PosixDiskServices::applyDefaultPermissions(FileNumber number) {
    const OpenFile* file = find(number);
    if (file == nullptr) {
        return file_error::kBadFileNumber;
    }
    // umask can only be read by setting it; it is put back at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(file->fd.get(), 0666 & ~mask) != 0) {
        return fileErrorFromErrno(errno);
    }
    return file_error::kNone;
}

bool PosixDiskServices::entryExists(std::string_view name) { return exactName(name).exists; }

FileErrorCode PosixDiskServices::realPath(std::string_view name, std::string& path) {
    const ResolvedName resolved = resolveName(name);
    if (resolved.code != file_error::kNone) {
        return resolved.code;
    }
    std::unique_ptr<char, void (*)(void*)> real(::realpath(resolved.path().c_str(), nullptr),
                                                &std::free);
    if (!real) {
        return pathError(errno, resolved);
    }
    path = real.get();
    return file_error::kNone;
}

FileErrorCode PosixDiskServices::checkFinalName(std::string_view path, bool replacing) {
    const std::string name(path);
    if (name.size() >= PATH_MAX) {
        return file_error::kBadFileName;
    }
    const std::string directory = directoryPart(name).empty() ? "." : directoryPart(name);
    const long longest = ::pathconf(directory.c_str(), _PC_NAME_MAX);
    if (longest > 0 && name.size() - directoryPart(name).size() > std::size_t(longest)) {
        return file_error::kBadFileName;
    }
    struct stat info {};
    if (::stat(name.c_str(), &info) != 0) {
        // Nothing there yet (or a dangling link, which the rename refuses
        // with its own code): the creation of the work file tells the rest.
        return errno == ENAMETOOLONG ? file_error::kBadFileName : file_error::kNone;
    }
    if (!S_ISREG(info.st_mode)) {
        return file_error::kPathFileAccess;
    }
    // Read-only means no write access; root, who may write anything,
    // replaces it.
    if (replacing && ::access(name.c_str(), W_OK) != 0) {
        return fileErrorFromErrno(errno);
    }
    return file_error::kNone;
}

std::string PosixDiskServices::spelledOnDisk(std::string_view path) {
    return spelledAsOnDisk(path);
}

void PosixDiskServices::closeAll() { files_.clear(); }

}  // namespace quillfern
