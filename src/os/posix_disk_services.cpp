#include "os/posix_disk_services.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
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

#include "files/file_names.h"
#include "os/file_error_map.h"
#include "os/input_leases.h"
#include "os/interrupted_calls.h"
#include "os/name_lookup.h"

namespace quillfern {

namespace {

// Every descriptor stays out of child processes and never becomes the
// controlling terminal. O_NONBLOCK keeps an open of a FIFO from waiting
// for its other end; it is cleared again once the file is open.
constexpr int kOpenFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

// The descriptor, or -1 with errno set.
int openRetrying(const std::string& path, int flags, mode_t mode) {
    int fd = -1;
    errno = errnoOf([&] { return (fd = ::open(path.c_str(), flags, mode)) >= 0; });
    return fd;
}

// Of the flags an open of this program gives, only O_NONBLOCK is one that
// F_SETFL changes: setting none of them clears it and keeps the rest.
int clearNonBlocking(int fd) { return ::fcntl(fd, F_SETFL, 0) < 0 ? errno : 0; }

// A name that went missing is "file not found" unless its directory went
// with it, which makes it "path not found".
bool directoryWentMissing(int error, const ResolvedName& name) {
    if (error != ENOENT) {
        return false;
    }
    struct stat info {};
    const std::string path = directoryForCalls(name.directory);
    const int statError = errnoOf([&] { return ::stat(path.c_str(), &info) == 0; });
    return statError == 0 ? !S_ISDIR(info.st_mode) : errnoNamesNothing(statError);
}

// `path` split into its directory and name as given, looked at nowhere.
ResolvedName exactNameAsGiven(std::string_view path) {
    ResolvedName name;
    name.directory = directoryPart(path);
    name.name = namePart(path);
    return name;
}

FileErrorCode pathError(int error, const ResolvedName& name) {
    return directoryWentMissing(error, name) ? file_error::kPathNotFound
                                             : fileErrorFromErrno(error);
}

// Gives the file the old one's owner and group where the process may: only
// a privileged process may give a file away, but a user may keep a group
// they belong to. `kept` is false when the group could not be had here.
FileErrorCode keepOwnerAndGroup(int fd, const struct stat& old, bool& kept) {
    int error = errnoOf([&] { return ::fchown(fd, old.st_uid, old.st_gid) == 0; });
    if (error == EPERM || error == EINVAL) {
        error = errnoOf([&] { return ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) == 0; });
    }
    kept = error != EPERM && error != EINVAL;
    return kept ? fileErrorFromErrno(error) : file_error::kNone;
}

// The group's name, or its number where it has none.
std::string groupName(gid_t gid) {
    std::vector<char> buffer(1024);
    group entry{};
    group* found = nullptr;
    while (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
           buffer.size() < (std::size_t(1) << 20)) {
        buffer.resize(buffer.size() * 2);
    }
    return found != nullptr ? std::string(found->gr_name) : std::to_string(gid);
}

// Reads a value of the size the attribute calls tell first (`read` with a
// null buffer), again when it grew in between: 0, or the errno. A value
// that keeps growing is a failure (ERANGE) after a few tries.
template <typename Read>
int readSized(std::vector<char>& buffer, Read read) {
    constexpr int kTries = 8;
    for (int tries = 1;; ++tries) {
        ssize_t size = 0;
        int error = errnoOf([&] { return (size = read(nullptr, 0)) >= 0; });
        buffer.assign(static_cast<std::size_t>(std::max<ssize_t>(size, 0)), '\0');
        if (error != 0 || size == 0) {
            return error;
        }
        ssize_t got = 0;
        error = errnoOf([&] { return (got = read(buffer.data(), buffer.size())) >= 0; });
        if (error != ERANGE || tries == kTries) {
            buffer.resize(error == 0 ? static_cast<std::size_t>(got) : 0);
            return error;
        }
    }
}

// An attribute the file system or the process may not set on the new
// file is passed over: the mode already holds the ACL's mask, so the new
// file is then no more open than the old one.
bool cannotCarry(int error) {
    return error == EPERM || error == EACCES || error == ENOTSUP || error == EINVAL ||
           error == ERANGE || error == E2BIG || error == ENODATA;
}

// Copies each extended attribute of `from` (the POSIX ACL included) that
// this process may set. The access ACL stays behind when the group could
// not be kept: its group entry would give the new file's group what the
// old one's had.
FileErrorCode copyExtendedAttributes(const std::string& from, int fd, bool groupKept) {
    std::vector<char> names;
    int error = readSized(
        names, [&](char* to, std::size_t size) { return ::listxattr(from.c_str(), to, size); });
    if (error != 0) {
        return error == ENOTSUP ? file_error::kNone : fileErrorFromErrno(error);
    }
    for (std::size_t at = 0; at < names.size();) {
        const char* name = names.data() + at;
        at += std::strlen(name) + 1;
        if (!groupKept && std::strcmp(name, "system.posix_acl_access") == 0) {
            continue;
        }
        std::vector<char> value;
        error = readSized(value, [&](char* to, std::size_t size) {
            return ::getxattr(from.c_str(), name, to, size);
        });
        if (error == 0) {
            error =
                errnoOf([&] { return ::fsetxattr(fd, name, value.data(), value.size(), 0) == 0; });
        }
        if (error != 0 && !cannotCarry(error)) {
            return fileErrorFromErrno(error);
        }
    }
    return file_error::kNone;
}

// The longest name the directory's file system allows; 0 when it sets no
// limit or the directory names nothing (the creation then tells).
FileErrorCode longestName(const std::string& directory, long& longest) {
    int error = 0;
    do {
        // pathconf says "no limit" by failing without an errno.
        errno = 0;
        longest = ::pathconf(directory.c_str(), _PC_NAME_MAX);
        error = longest < 0 ? errno : 0;
    } while (error == EINTR);
    longest = std::max(longest, 0L);
    return error == 0 ? file_error::kNone : lookupFailureFromErrno(error);
}

}  // namespace

// A hard link cannot replace anything, so link-then-unlink keeps the
// refusal atomic. Once the link stands, the new name is never taken back:
// it holds the whole file. Where there are no hard links either, a check
// just before the rename has to do.
int renameWithoutReplacing(const std::string& from, const std::string& to, std::string& fromLeft) {
    return renameWithoutReplacingAt(AT_FDCWD, from, to, fromLeft);
}

int renameWithoutReplacingAt(int directory, const std::string& from, const std::string& to,
                             std::string& fromLeft) {
    const char* source = from.c_str();
    const char* target = to.c_str();
    const int linkError =
        errnoOf([&] { return ::linkat(directory, source, directory, target, 0) == 0; });
    if (linkError == 0) {
        const int unlinkError = errnoOf([&] { return ::unlinkat(directory, source, 0) == 0; });
        if (unlinkError != 0 && unlinkError != ENOENT) {
            fromLeft = std::strerror(unlinkError);
        }
        return 0;
    }
    if (linkError != EPERM && linkError != EOPNOTSUPP && linkError != EMLINK) {
        return linkError;
    }
    struct stat info {};
    const int statError =
        errnoOf([&] { return ::fstatat(directory, target, &info, AT_SYMLINK_NOFOLLOW) == 0; });
    if (statError == 0) {
        return EEXIST;
    }
    if (!errnoNamesNothing(statError)) {
        return statError;
    }
    return errnoOf([&] { return ::renameat(directory, source, directory, target) == 0; });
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

FileErrorCode PosixDiskServices::currentDirectory(std::string& path) {
    // Far beyond any path the system hands out: a buffer that never
    // suffices is a failure, not a reason to grow for ever.
    constexpr std::size_t kLongest = std::size_t(1) << 20;
    std::string buffer(256, '\0');
    for (;;) {
        const int error =
            errnoOf([&] { return ::getcwd(buffer.data(), buffer.size()) != nullptr; });
        if (error == 0) {
            break;
        }
        // ENOENT: the directory was removed.
        if (error != ERANGE || buffer.size() >= kLongest) {
            return lookupErrorFromErrno(error);
        }
        buffer.resize(buffer.size() * 2);
    }
    buffer.resize(buffer.find('\0'));
    // A directory outside this process's root, or one that was removed,
    // comes back as "(unreachable)/..." on older kernels.
    if (!buffer.starts_with('/')) {
        return file_error::kFileNotFound;
    }
    if (buffer.ends_with('/')) {
        buffer.pop_back();
    }
    path = std::move(buffer);
    return file_error::kNone;
}

FileErrorCode PosixDiskServices::findFirst(std::string_view pattern, std::uint8_t attributeMask) {
    matches_.clear();
    nextMatch_ = 0;
    std::vector<FindRecord> found;
    if (FileErrorCode code = findMatches(pattern, found); code != file_error::kNone) {
        return code;
    }
    constexpr std::uint8_t kOnlyWhenAsked = attribute::kHidden | attribute::kSystem;
    for (FindRecord& match : found) {
        if ((match.attribute & kOnlyWhenAsked & ~attributeMask) == 0) {
            matches_.push_back(std::move(match));
        }
    }
    return findNext() ? file_error::kNone : file_error::kFileNotFound;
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
        return namesNothing(code) ? file_error::kFileNotFound : code;
    }
    const std::string path = directoryForCalls(resolved);
    struct statvfs info {};
    if (const int error = errnoOf([&] { return ::statvfs(path.c_str(), &info) == 0; });
        error != 0) {
        return lookupErrorFromErrno(error);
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

// How an open finds its name and with what access it opens it; a mode
// matters only where the open may create the file.
struct PosixDiskServices::Opening {
    ResolvedName (*resolve)(std::string_view name);
    int access;
    mode_t mode = 0;
    bool regularOnly = false;
};

FileErrorCode PosixDiskServices::adopt(FileNumber number, UniqueFd fd, const struct stat& info) {
    if (int error = clearNonBlocking(fd.get()); error != 0) {
        return fileErrorFromErrno(error);
    }
    files_.erase(number);
    OpenFile file;
    file.fd = std::move(fd);
    file.length = info.st_size;
    files_.emplace(number, std::move(file));
    return file_error::kNone;
}

const PosixDiskServices::OpenFile* PosixDiskServices::find(FileNumber number) const {
    const auto it = files_.find(number);
    return it == files_.end() ? nullptr : &it->second;
}

FileErrorCode PosixDiskServices::openAs(std::string_view name, FileNumber number,
                                        const Opening& opening, bool* made) {
    if (number < 1) {
        return file_error::kBadFileNumber;
    }
    // A name spelled as on disk opens as it stands. Only one that names
    // nothing as spelled is looked up part by part, which finds the
    // spelling it stands for or says why it names nothing; any other
    // failure is the answer.
    const int flags = opening.access | kOpenFlags;
    int opened = openRetrying(std::string(name), flags, opening.mode);
    if (opened < 0 && !errnoNamesNothing(errno)) {
        return fileErrorFromErrno(errno);
    }
    if (opened < 0) {
        const ResolvedName resolved = opening.resolve(name);
        if (resolved.code != file_error::kNone) {
            return resolved.code;
        }
        opened = openRetrying(resolved.path(), flags, opening.mode);
        if (opened < 0) {
            return pathError(errno, resolved);
        }
    }
    // From here on a file this open created stands there, whatever fails.
    if (made != nullptr) {
        *made = true;
    }
    UniqueFd fd(opened);
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        return fileErrorFromErrno(errno);
    }
    if (opening.regularOnly && !S_ISREG(info.st_mode)) {
        return file_error::kPathFileAccess;
    }
    return adopt(number, std::move(fd), info);
}

FileErrorCode PosixDiskServices::openForReading(std::string_view name, FileNumber number) {
    if (FileErrorCode code = openAs(
            name, number, {.resolve = &resolveName, .access = O_RDONLY, .regularOnly = true});
        code != file_error::kNone) {
        return code;
    }
    OpenFile& file = files_.at(number);
    struct stat info {};
    FileErrorCode code = file_error::kNone;
    if (::fstat(file.fd.get(), &info) != 0) {
        code = fileErrorFromErrno(errno);
    } else {
        code = watchInput(name, file, info);
    }
    if (code != file_error::kNone) {
        files_.erase(number);
    }
    return code;
}

FileErrorCode PosixDiskServices::createExclusive(std::string_view name, FileNumber number,
                                                 bool& made) {
    made = false;
    return createInWorkDirectory(name, number, made);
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
    // would report success for data that is not on the disk. The file is
    // a regular one the program wrote, so no code (EINVAL or EROFS
    // included) can mean that it had nothing to make durable.
    if (::fsync(file->fd.get()) == 0) {
        return file_error::kNone;
    }
    return fileErrorFromErrno(errno);
}

FileErrorCode PosixDiskServices::syncDirectory(std::string_view directory, std::string& reason) {
    if (workDirectory_.fd.get() >= 0 && directory == workDirectory_.path) {
        return syncWorkDirectory(reason);
    }
    const std::string path = directoryForCalls(directory);
    UniqueFd fd(openRetrying(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY, 0));
    int error = 0;
    if (fd.get() < 0) {
        error = errno;
    } else if (::fsync(fd.get()) != 0) {
        error = errno;
    }
    return directorySynced(error, reason);
}

FileErrorCode PosixDiskServices::closeFile(FileNumber number) {
    auto node = files_.extract(number);
    if (node.empty()) {
        return file_error::kNone;
    }
    return fileErrorFromErrno(node.mapped().fd.close());
}

// A removal cleans up after a run that is ending anyway: out of memory is
// then one more reason it failed, said in its words.
FileErrorCode PosixDiskServices::deleteFile(std::string_view name, std::string& reason) {
    const ResolvedName exact = exactNameAsGiven(name);
    const int directory = workDirectoryOf(name);
    const int error = errnoOf([&] {
        return (directory >= 0 ? ::unlinkat(directory, exact.name.c_str(), 0)
                               : ::unlink(exact.path().c_str())) == 0;
    });
    if (directory >= 0 && error != 0 && error != ENOMEM) {
        reason = std::strerror(error);
        return fileErrorFromErrno(error);
    }
    if (error == 0) {
        return file_error::kNone;
    }
    reason = std::strerror(error);
    return error == ENOMEM ? file_error::kDeviceIo : pathError(error, exact);
}

// The work file and the final name stand in a directory found as spelled
// on disk: the rename is made as they stand, and only where it fails is
// each looked at, to find the directory's spelling or to say why.
FileErrorCode PosixDiskServices::renameFile(std::string_view from, std::string_view to,
                                            std::string& fromLeft) {
    if (const int directory = workDirectoryOf(from);
        directory >= 0 && directory == workDirectoryOf(to)) {
        return renameInWorkDirectory(directory, from, to, fromLeft);
    }
    const std::string fromPath(from);
    const std::string toPath(to);
    int error = errnoOf([&] {
        return ::renameat2(AT_FDCWD, fromPath.c_str(), AT_FDCWD, toPath.c_str(),
                           RENAME_NOREPLACE) == 0;
    });
    // EINVAL: a file system that knows no rename that refuses a target.
    if (error == EINVAL) {
        error = renameWithoutReplacing(fromPath, toPath, fromLeft);
    }
    if (!errnoNamesNothing(error)) {
        return renameErrorFromErrno(error);
    }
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
    int again = errnoOf([&] {
        return ::renameat2(AT_FDCWD, source.path().c_str(), AT_FDCWD, target.path().c_str(),
                           RENAME_NOREPLACE) == 0;
    });
    if (again == EINVAL) {
        again = renameWithoutReplacing(source.path(), target.path(), fromLeft);
    }
    if (directoryWentMissing(again, source) || directoryWentMissing(again, target)) {
        return file_error::kPathNotFound;
    }
    return renameErrorFromErrno(again);
}

FileErrorCode PosixDiskServices::replaceFile(std::string_view from, std::string_view to) {
    // Both in the directory the work file was made in, wherever it is now.
    if (const int directory = workDirectoryOf(from);
        directory >= 0 && directory == workDirectoryOf(to)) {
        return replaceInWorkDirectory(directory, from, to);
    }
    // The file replaced was found as spelled on disk; while it stands so,
    // the work file takes its place as it stands.
    const std::string asSpelled(to);
    struct stat info {};
    if (const int error = errnoOf([&] { return ::lstat(asSpelled.c_str(), &info) == 0; });
        error != 0 && !errnoNamesNothing(error)) {
        return lookupErrorFromErrno(error);
    } else if (error == 0) {
        const ResolvedName exact = exactNameAsGiven(from);
        const int renamed =
            errnoOf([&] { return ::rename(exact.path().c_str(), asSpelled.c_str()) == 0; });
        if (renamed == 0 || !errnoNamesNothing(renamed)) {
            return renamed == 0 ? file_error::kNone : pathError(renamed, exact);
        }
    }
    const ResolvedName source = exactName(from);
    if (source.code != file_error::kNone) {
        return source.code;
    }
    const ResolvedName target = resolveName(to);
    if (target.code != file_error::kNone) {
        return target.code;
    }
    if (const int error =
            errnoOf([&] { return ::rename(source.path().c_str(), target.path().c_str()) == 0; });
        error != 0) {
        return pathError(error, source);
    }
    return file_error::kNone;
}

FileErrorCode PosixDiskServices::copyPermissions(std::string_view from, FileNumber number,
                                                 std::string& groupLost) {
    const OpenFile* file = find(number);
    if (file == nullptr) {
        return file_error::kBadFileNumber;
    }
    // The file replaced, as spelled on disk while it stands so, in the
    // directory the work file was made in wherever that is now.
    ResolvedName source = exactNameAsGiven(from);
    if (const int directory = workDirectoryOf(from); directory >= 0) {
        source.directory = "/proc/self/fd/" + std::to_string(directory) + "/";
        if (struct stat held{}; ::stat(source.path().c_str(), &held) != 0) {
            source = exactNameAsGiven(from);
        }
    }
    struct stat info {};
    if (const int error = errnoOf([&] { return ::stat(source.path().c_str(), &info) == 0; });
        error != 0 && !errnoNamesNothing(error)) {
        return fileErrorFromErrno(error);
    } else if (error != 0) {
        source = resolveName(from);
        if (source.code != file_error::kNone) {
            return source.code;
        }
        if (const int again = errnoOf([&] { return ::stat(source.path().c_str(), &info) == 0; });
            again != 0) {
            return pathError(again, source);
        }
    }
    const int fd = file->fd.get();
    // The owner and group first: changing them may clear the set-id bits,
    // which the mode then puts back.
    mode_t mode = info.st_mode & 07777;
    bool groupKept = true;
    if (FileErrorCode code = keepOwnerAndGroup(fd, info, groupKept); code != file_error::kNone) {
        return code;
    }
    if (!groupKept) {
        // Another group would gain what the old file gave its own.
        mode &= ~mode_t(S_IRWXG | S_ISGID);
        groupLost = groupName(info.st_gid);
    }
    if (const int error = errnoOf([&] { return ::fchmod(fd, mode) == 0; }); error != 0) {
        return fileErrorFromErrno(error);
    }
    // The ACL and every other attribute that can be set.
    return copyExtendedAttributes(source.path(), fd, groupKept);
}

FileErrorCode PosixDiskServices::applyDefaultPermissions(FileNumber number) {
    const OpenFile* file = find(number);
    if (file == nullptr) {
        return file_error::kBadFileNumber;
    }
    // umask can only be read by setting it; it is put back at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (const int error = errnoOf([&] { return ::fchmod(file->fd.get(), 0666 & ~mask) == 0; });
        error != 0) {
        return fileErrorFromErrno(error);
    }
    return file_error::kNone;
}

FileErrorCode PosixDiskServices::realPath(std::string_view name, std::string& path) {
    // A name spelled as on disk is followed as it stands; one that names
    // nothing so is looked up part by part first.
    char* real = nullptr;
    if (const int error = errnoOf(
            [&] { return (real = ::realpath(std::string(name).c_str(), nullptr)) != nullptr; });
        error != 0 && !errnoNamesNothing(error)) {
        return lookupErrorFromErrno(error);
    } else if (error != 0) {
        const ResolvedName resolved = resolveName(name);
        if (resolved.code != file_error::kNone) {
            return namesNothing(resolved.code) ? file_error::kFileNotFound : resolved.code;
        }
        if (const int again = errnoOf(
                [&] { return (real = ::realpath(resolved.path().c_str(), nullptr)) != nullptr; });
            again != 0) {
            return lookupErrorFromErrno(again);
        }
    }
    const std::unique_ptr<char, void (*)(void*)> owned(real, &std::free);
    path = real;
    return file_error::kNone;
}

FileErrorCode PosixDiskServices::checkFinalName(std::string_view path, bool replacing) {
    const std::string name(path);
    if (name.size() >= PATH_MAX) {
        return file_error::kBadFileName;
    }
    long longest = 0;
    if (FileErrorCode code = longestName(directoryForCalls(directoryPart(name)), longest);
        code != file_error::kNone) {
        return code;
    }
    if (longest > 0 && namePart(name).size() > std::size_t(longest)) {
        return file_error::kBadFileName;
    }
    struct stat info {};
    if (const int error = errnoOf([&] { return ::stat(name.c_str(), &info) == 0; }); error != 0) {
        // Nothing there yet (or a dangling link, which the rename refuses
        // with its own code): the creation of the work file tells the rest.
        return error == ENAMETOOLONG ? file_error::kBadFileName : lookupFailureFromErrno(error);
    }
    if (!S_ISREG(info.st_mode)) {
        return file_error::kPathFileAccess;
    }
    if (!replacing) {
        return file_error::kNone;
    }
    // Read-only means no write access; root, who may write anything,
    // replaces it.
    return fileErrorFromErrno(errnoOf([&] { return ::access(name.c_str(), W_OK) == 0; }));
}

FileErrorCode PosixDiskServices::spelledOnDisk(std::string_view path, std::string& spelled,
                                               bool& lastFound) {
    return spelledAsOnDisk(path, spelled, lastFound);
}

void PosixDiskServices::closeAll() {
    files_.clear();
    for (const std::unique_ptr<HeldFile>& held : held_) {
        giveUpLease(held->fd.get());
    }
    held_.clear();
    workDirectory_ = WorkDirectory{};
    copyPipe_ = CopyPipe{};
}

FailureDetail PosixDiskServices::failureDetail(FileErrorCode code) {
    return detailOfLastFailure(code);
}

}  // namespace quillfern
