// The files a run holds to its end: the input, watched for another writer
// from its first open on, and the files it replaces, locked against a
// second run. A lock or a lease is held by a descriptor of its own, so
// that closing a file's number changes nothing of either.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "files/file_names.h"
#include "os/file_error_map.h"
#include "os/input_leases.h"
#include "os/interrupted_calls.h"
#include "os/posix_disk_services.h"

namespace quillfern {

namespace {

// FNV-1a: the same value whatever pieces the bytes come in.
constexpr std::uint64_t kHashStart = 0xcbf29ce484222325ULL;
constexpr std::uint64_t kHashPrime = 0x100000001b3ULL;

std::uint64_t hashed(std::uint64_t hash, std::span<const std::uint8_t> bytes) {
    for (const std::uint8_t byte : bytes) {
        hash = (hash ^ byte) * kHashPrime;
    }
    return hash;
}

// The pieces a hash of a whole input is read back in.
constexpr std::size_t kHashPiece = std::size_t(1) << 20;

bool sameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A file system that knows its times only to the second.
bool wholeSeconds(const struct stat& info) {
    return info.st_mtim.tv_nsec == 0 && info.st_ctim.tv_nsec == 0;
}

// A second descriptor of the same open file, for what must outlast the
// first one's close.
int duplicate(int fd) {
    int copy = -1;
    errno = errnoOf([&] { return (copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 3)) >= 0; });
    return copy;
}

// 0 when the lock is held, or when the file system refuses locks
// altogether (ENOLCK, EOPNOTSUPP, EINVAL: some network file systems), and
// the run then goes on without; `otherRun` when another holds one.
FileErrorCode lockWithoutWaiting(int fd, LockKind kind, bool& otherRun) {
    otherRun = false;
    const int operation = (kind == LockKind::Shared ? LOCK_SH : LOCK_EX) | LOCK_NB;
    const int error = errnoOf([&] { return ::flock(fd, operation) == 0; });
    if (error == EWOULDBLOCK) {
        otherRun = true;
        return file_error::kNone;
    }
    if (error == ENOLCK || error == EOPNOTSUPP || error == EINVAL) {
        return file_error::kNone;
    }
    return fileErrorFromErrno(error);
}

}  // namespace

PosixDiskServices::HeldFile* PosixDiskServices::heldFile(dev_t device, ino_t inode) {
    for (const std::unique_ptr<HeldFile>& held : held_) {
        if (held->device == device && held->inode == inode) {
            return held.get();
        }
    }
    return nullptr;
}

// Opened again (a 15-sample module is read from its start once more), the
// input is the same file, watched since it was first opened; its name
// naming another file by then is a change like any other.
FileErrorCode PosixDiskServices::watchInput(std::string_view name, OpenFile& file,
                                            const struct stat& info) {
    if (HeldFile* known = heldFile(info.st_dev, info.st_ino); known != nullptr && known->input) {
        file.input = known;
        file.length = known->length;
        return file_error::kNone;
    }
    for (const std::unique_ptr<HeldFile>& held : held_) {
        if (held->input && held->name == name) {
            return inputChangedFailure();
        }
    }
    const int copy = duplicate(file.fd.get());
    if (copy < 0) {
        return fileErrorFromErrno(errno);
    }
    auto input = std::make_unique<HeldFile>();
    input->fd = UniqueFd(copy);
    input->device = info.st_dev;
    input->inode = info.st_ino;
    input->name = name;
    input->input = true;
    input->length = info.st_size;
    input->modified = info.st_mtim;
    input->changed = info.st_ctim;
    input->leased = takeReadLease(copy);
    input->hashing = !input->leased && wholeSeconds(info);
    input->hash = kHashStart;
    file.input = input.get();
    held_.push_back(std::move(input));
    return file_error::kNone;
}

// The reads of a run go forward from the start; a stretch never read
// before one that is (none is) is read here, so the hash always stands
// for the file from its first byte on.
void PosixDiskServices::hashRead(HeldFile& input, off_t offset,
                                 std::span<const std::uint8_t> bytes) {
    if (!input.hashing) {
        return;
    }
    std::vector<std::uint8_t> gap;
    if (input.hashedUpTo < offset) {
        gap.resize(std::min<std::size_t>(kHashPiece, std::size_t(offset - input.hashedUpTo)));
    }
    while (input.hashedUpTo < offset) {
        const std::size_t want = std::min(gap.size(), std::size_t(offset - input.hashedUpTo));
        ssize_t n = -1;
        errnoOf(
            [&] { return (n = ::pread(input.fd.get(), gap.data(), want, input.hashedUpTo)) >= 0; });
        if (n <= 0) {
            // What the hash stands for is no longer known: a change.
            input.hash = ~input.hash;
            return;
        }
        input.hash = hashed(input.hash, std::span(gap.data(), std::size_t(n)));
        input.hashedUpTo += n;
    }
    const off_t end = offset + static_cast<off_t>(bytes.size());
    if (end > input.hashedUpTo) {
        input.hash = hashed(input.hash, bytes.subspan(std::size_t(input.hashedUpTo - offset)));
        input.hashedUpTo = end;
    }
}

bool PosixDiskServices::readsAsHashed(HeldFile& input) {
    std::vector<std::uint8_t> piece(
        std::min<std::size_t>(kHashPiece, std::size_t(input.hashedUpTo)));
    std::uint64_t hash = kHashStart;
    for (off_t at = 0; at < input.hashedUpTo;) {
        const std::size_t want = std::min(piece.size(), std::size_t(input.hashedUpTo - at));
        ssize_t n = -1;
        if (errnoOf([&] { return (n = ::pread(input.fd.get(), piece.data(), want, at)) >= 0; }) !=
                0 ||
            n == 0) {
            return false;
        }
        hash = hashed(hash, std::span(piece.data(), std::size_t(n)));
        at += n;
    }
    return hash == input.hash;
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
    bool changed = static_cast<std::int64_t>(info.st_size) < length;
    if (HeldFile* input = file->input; input != nullptr && !changed) {
        changed = !sameTime(info.st_mtim, input->modified) ||
                  !sameTime(info.st_ctim, input->changed) || leaseBroken(input->fd.get()) ||
                  (input->hashing && !readsAsHashed(*input));
    }
    return changed ? inputChangedFailure() : file_error::kNone;
}

FileErrorCode PosixDiskServices::checkStillNamesInput(std::string_view path) {
    struct stat info {};
    if (const int error = statNamed(path, info, false); error != 0) {
        return errnoNamesNothing(error) ? inputChangedFailure() : lookupErrorFromErrno(error);
    }
    const HeldFile* input = heldFile(info.st_dev, info.st_ino);
    if (input == nullptr || !input->input || leaseBroken(input->fd.get())) {
        return inputChangedFailure();
    }
    return file_error::kNone;
}

FileErrorCode PosixDiskServices::lockFile(FileNumber number, LockKind kind, bool& otherRun) {
    otherRun = false;
    OpenFile* file = findOpen(number);
    if (file == nullptr) {
        return file_error::kBadFileNumber;
    }
    if (file->input == nullptr) {
        struct stat info {};
        const int copy = ::fstat(file->fd.get(), &info) == 0 ? duplicate(file->fd.get()) : -1;
        if (copy < 0) {
            return fileErrorFromErrno(errno);
        }
        auto held = std::make_unique<HeldFile>();
        held->fd = UniqueFd(copy);
        held->device = info.st_dev;
        held->inode = info.st_ino;
        file->input = held.get();
        held_.push_back(std::move(held));
    }
    return lockWithoutWaiting(file->input->fd.get(), kind, otherRun);
}

// Another program may put a new file under the name between its open and
// its lock: the lock counts only while the name still names what it holds.
FileErrorCode PosixDiskServices::lockFileNamed(std::string_view path, LockKind kind,
                                               bool& otherRun) {
    constexpr int kTries = 8;
    otherRun = false;
    for (int tries = 0; tries < kTries; ++tries) {
        struct stat info {};
        // Nothing there any more: nothing to keep another run off, and the
        // rename makes the name anew.
        if (const int error = statNamed(path, info, true); error != 0) {
            return errnoNamesNothing(error) ? file_error::kNone : lookupErrorFromErrno(error);
        }
        if (HeldFile* held = heldFile(info.st_dev, info.st_ino)) {
            return lockWithoutWaiting(held->fd.get(), kind, otherRun);
        }
        if (FileErrorCode code = lockNewFile(std::string(path), kind, otherRun);
            code != file_error::kNone || otherRun ||
            heldFile(info.st_dev, info.st_ino) != nullptr) {
            return code;
        }
    }
    return file_error::kDeviceIo;
}

// Read access is enough for a lock, and opening so disturbs no reader's
// lease; a file the user may write but not read is opened for writing.
FileErrorCode PosixDiskServices::lockNewFile(const std::string& path, LockKind kind,
                                             bool& otherRun) {
    const int directory = workDirectoryOf(path);
    const std::string name = directory >= 0 ? std::string(namePart(path)) : path;
    const int at = directory >= 0 ? directory : AT_FDCWD;
    constexpr int kFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    int fd = -1;
    int error = errnoOf([&] { return (fd = ::openat(at, name.c_str(), O_RDONLY | kFlags)) >= 0; });
    if (error == EACCES) {
        error = errnoOf([&] { return (fd = ::openat(at, name.c_str(), O_WRONLY | kFlags)) >= 0; });
    }
    if (error != 0) {
        return errnoNamesNothing(error) ? file_error::kNone : fileErrorFromErrno(error);
    }
    UniqueFd opened(fd);
    struct stat info {};
    struct stat named {};
    if (::fstat(fd, &info) != 0) {
        return fileErrorFromErrno(errno);
    }
    if (FileErrorCode code = lockWithoutWaiting(fd, kind, otherRun);
        code != file_error::kNone || otherRun) {
        return code;
    }
    if (statNamed(path, named, true) == 0 && sameFile(info, named)) {
        auto held = std::make_unique<HeldFile>();
        held->fd = std::move(opened);
        held->device = info.st_dev;
        held->inode = info.st_ino;
        held->name = path;
        held_.push_back(std::move(held));
    }
    return file_error::kNone;
}

int PosixDiskServices::statNamed(std::string_view path, struct stat& info, bool followLast) {
    const int directory = workDirectoryOf(path);
    const std::string name = directory >= 0 ? std::string(namePart(path)) : std::string(path);
    const int flags = followLast ? 0 : AT_SYMLINK_NOFOLLOW;
    return errnoOf([&] {
        return ::fstatat(directory >= 0 ? directory : AT_FDCWD, name.c_str(), &info, flags) == 0;
    });
}

}  // namespace quillfern
