// A file system that shows the files of a backing directory and misbehaves
// the way a failing disk or a slow one does:
//
//     fuse_faulty BACKING MOUNTPOINT [options] [-o fuse-options]
//       --fail-writes NAME:FROM:TO  writes to NAME that touch bytes FROM to
//                                   TO-1 fail with EIO, the way bad sectors do
//       --hold-read NAME:AT         the first read of NAME that reaches byte
//                                   AT or beyond waits
//       --hold-write NAME:AT        the first write to NAME that reaches byte
//                                   AT or beyond waits
//       --hold-write-in NAME:FROM:TO
//                                   the first write to NAME that touches
//                                   bytes FROM to TO-1 waits
//       --hold-flush NAME           the first close of NAME waits
//       --slow-reads MICROS         every read takes MICROS microseconds a
//                                   KiB, one read after another, the way a
//                                   slow stick or a network share does
//       --read-pieces BYTES         every read answers with at most BYTES,
//                                   the way some network file systems do
//       --cache page|direct         reads through the kernel's page cache,
//                                   which takes an answer cut short for the
//                                   end of the file, or past it (the
//                                   default): the reader sees each piece
//       --read-log FILE             every read served is logged to FILE as
//                                   it ends: the monotonic clock in
//                                   nanoseconds when it was asked for and
//                                   when it ended, the offset and the
//                                   bytes, on a line of its own, so that a
//                                   test can tell how far the reading had
//                                   got at any moment, whatever the
//                                   machine's load
//       --control DIR               where a held call says so: it creates
//                                   DIR/held, naming the call, and goes on
//                                   once DIR/go exists
//
// NAME is a path below the top directory (SONG.MOD, mods/SONG.MOD). A
// call on an open file is named by the path the file was opened by, and
// holds no lock on any path, so a test may rename the directory of a held
// file meanwhile. A loop device over a file whose
// writes fail gives a block device with bad sectors, for any file system
// made on it. A held call gives a test a moment the program does not wait
// at by itself (the middle of a copy, the last close before a rename) for
// as long as it needs: its caller cannot get past it. A caller held in a
// write or a close that takes a signal goes on at once, the call carried
// out as if never held, so a held process can always be ended and a
// signal sent there lands at that very moment.
//
// Writes and plain reads come here as their caller makes them, never
// through a cache of the kernel's (unless --cache page asks for one), so a
// failure reaches the writer at once.
// The kernel's own copies (sendfile, copy_file_range) read through its page
// cache, a read-ahead window at a time: a held read then stands for the
// window that holds AT, which the reader reaches a little later than the
// call is held, and only SIGKILL ends its wait. Attributes and names are
// never cached, so a change to a backing file shows at once. It runs in the
// foreground until unmounted and counts the failed writes on stderr at the
// end.
//
// Slow reads give a copy that lasts long enough to be watched; a held
// write into the blocks a file system on a loop device over NAME gives
// its new data holds that file system's sync.
#define FUSE_USE_VERSION 35

#include <dirent.h>
#include <fcntl.h>
#include <fuse.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

enum class HoldKind { None, Read, Write, Flush };

struct Faulty {
    std::string backing;
    std::string failPath;
    off_t failFrom = 0;
    off_t failTo = 0;
    HoldKind hold = HoldKind::None;
    std::string holdPath;
    off_t holdFrom = 0;
    off_t holdTo = std::numeric_limits<off_t>::max();
    std::string control;
    long slowReadMicrosPerKib = 0;
    off_t readPiece = 0;
    bool pageCache = false;
    std::mutex slowReader;
    int readLog = -1;
    std::mutex readLogger;
    std::atomic<bool> held{false};
    // The path each open file had when it was opened: calls on open files
    // come without one, so that no lock of the library's on the path
    // keeps another program from renaming a directory while a call in it
    // is held.
    std::mutex openPaths;
    std::map<uint64_t, std::string> pathOf;
    std::atomic<long> failedWrites{0};
};

Faulty faulty;

std::string backingPath(const char* path) { return faulty.backing + path; }

int errorOf(int result) { return result < 0 ? -errno : result; }

bool exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

// The path the open file `info` was opened by.
std::string openedAs(const struct fuse_file_info* info) {
    const std::lock_guard<std::mutex> guard(faulty.openPaths);
    const auto found = faulty.pathOf.find(info->fh);
    return found == faulty.pathOf.end() ? std::string() : found->second;
}

// Only the first call the hold names waits, until the test lets it go or
// its caller is interrupted; later calls go through at once.
void holdIfNamed(HoldKind kind, const struct fuse_file_info* info, off_t offset, size_t size) {
    if (faulty.hold != kind || faulty.holdPath != openedAs(info)) {
        return;
    }
    if (kind != HoldKind::Flush &&
        (offset + static_cast<off_t>(size) <= faulty.holdFrom || offset >= faulty.holdTo)) {
        return;
    }
    if (faulty.held.exchange(true)) {
        return;
    }
    const char* call = kind == HoldKind::Read    ? "read of "
                       : kind == HoldKind::Write ? "write to "
                                                 : "close of ";
    const std::string what =
        call + faulty.holdPath.substr(1) + " at " + std::to_string(offset) + "\n";
    if (FILE* marker = std::fopen((faulty.control + "/held").c_str(), "w")) {
        std::fputs(what.c_str(), marker);
        std::fclose(marker);
    }
    while (!exists(faulty.control + "/go") && fuse_interrupted() == 0) {
        ::usleep(2000);
    }
}

// A slow device serves one read at a time, each taking its time.
void readSlowlyIfAsked(size_t size) {
    if (faulty.slowReadMicrosPerKib <= 0) {
        return;
    }
    const std::lock_guard<std::mutex> oneAtATime(faulty.slowReader);
    ::usleep(static_cast<useconds_t>(static_cast<long>(size) * faulty.slowReadMicrosPerKib / 1024));
}

int getattrOp(const char* path, struct stat* st, struct fuse_file_info* info) {
    if (info != nullptr) {
        return errorOf(::fstat(static_cast<int>(info->fh), st));
    }
    return errorOf(::lstat(backingPath(path).c_str(), st));
}

int readlinkOp(const char* path, char* buffer, size_t size) {
    const ssize_t n = ::readlink(backingPath(path).c_str(), buffer, size - 1);
    if (n < 0) {
        return -errno;
    }
    buffer[n] = '\0';
    return 0;
}

int opendirOp(const char* path, struct fuse_file_info* info) {
    DIR* directory = ::opendir(backingPath(path).c_str());
    if (directory == nullptr) {
        return -errno;
    }
    info->fh = reinterpret_cast<uint64_t>(directory);
    return 0;
}

int readdirOp(const char*, void* buffer, fuse_fill_dir_t fill, off_t, struct fuse_file_info* info,
              enum fuse_readdir_flags) {
    DIR* directory = reinterpret_cast<DIR*>(info->fh);
    ::rewinddir(directory);
    while (const dirent* entry = ::readdir(directory)) {
        fill(buffer, entry->d_name, nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    }
    return 0;
}

int releasedirOp(const char*, struct fuse_file_info* info) {
    ::closedir(reinterpret_cast<DIR*>(info->fh));
    return 0;
}

int mkdirOp(const char* path, mode_t mode) {
    return errorOf(::mkdir(backingPath(path).c_str(), mode));
}
int unlinkOp(const char* path) { return errorOf(::unlink(backingPath(path).c_str())); }
int rmdirOp(const char* path) { return errorOf(::rmdir(backingPath(path).c_str())); }

int symlinkOp(const char* target, const char* path) {
    return errorOf(::symlink(target, backingPath(path).c_str()));
}

int renameOp(const char* from, const char* to, unsigned int flags) {
    return errorOf(
        ::renameat2(AT_FDCWD, backingPath(from).c_str(), AT_FDCWD, backingPath(to).c_str(), flags));
}

int linkOp(const char* from, const char* to) {
    return errorOf(::link(backingPath(from).c_str(), backingPath(to).c_str()));
}

int chmodOp(const char* path, mode_t mode, struct fuse_file_info* info) {
    if (info != nullptr) {
        return errorOf(::fchmod(static_cast<int>(info->fh), mode));
    }
    return errorOf(::chmod(backingPath(path).c_str(), mode));
}

int chownOp(const char* path, uid_t uid, gid_t gid, struct fuse_file_info* info) {
    if (info != nullptr) {
        return errorOf(::fchown(static_cast<int>(info->fh), uid, gid));
    }
    return errorOf(::lchown(backingPath(path).c_str(), uid, gid));
}

int truncateOp(const char* path, off_t size, struct fuse_file_info* info) {
    if (info != nullptr) {
        return errorOf(::ftruncate(static_cast<int>(info->fh), size));
    }
    return errorOf(::truncate(backingPath(path).c_str(), size));
}

int utimensOp(const char* path, const struct timespec times[2], struct fuse_file_info* info) {
    if (info != nullptr) {
        return errorOf(::futimens(static_cast<int>(info->fh), times));
    }
    return errorOf(::utimensat(AT_FDCWD, backingPath(path).c_str(), times, AT_SYMLINK_NOFOLLOW));
}

int openWith(const char* path, int flags, mode_t mode, struct fuse_file_info* info) {
    const int fd = ::open(backingPath(path).c_str(), flags | O_CLOEXEC, mode);
    if (fd < 0) {
        return -errno;
    }
    info->fh = static_cast<uint64_t>(fd);
    info->direct_io = faulty.pageCache ? 0 : 1;
    const std::lock_guard<std::mutex> guard(faulty.openPaths);
    faulty.pathOf[info->fh] = path;
    return 0;
}

int openOp(const char* path, struct fuse_file_info* info) {
    return openWith(path, info->flags, 0, info);
}

int createOp(const char* path, mode_t mode, struct fuse_file_info* info) {
    return openWith(path, info->flags | O_CREAT, mode, info);
}

long long monotonicNanoseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// A read that came at `asked` and ended now, with `result`.
void logRead(long long asked, off_t offset, int result) {
    if (faulty.readLog < 0 || result < 0) {
        return;
    }
    const std::string line = std::to_string(asked) + " " + std::to_string(monotonicNanoseconds()) +
                             " " + std::to_string(offset) + " " + std::to_string(result) + "\n";
    const std::lock_guard<std::mutex> oneAtATime(faulty.readLogger);
    if (::write(faulty.readLog, line.data(), line.size()) < 0) {
        std::perror("fuse_faulty: read log");
    }
}

int readOp(const char*, char* buffer, size_t size, off_t offset, struct fuse_file_info* info) {
    const long long asked = monotonicNanoseconds();
    holdIfNamed(HoldKind::Read, info, offset, size);
    readSlowlyIfAsked(size);
    if (faulty.readPiece > 0) {
        size = std::min(size, static_cast<size_t>(faulty.readPiece));
    }
    const int result =
        errorOf(static_cast<int>(::pread(static_cast<int>(info->fh), buffer, size, offset)));
    logRead(asked, offset, result);
    return result;
}

int writeOp(const char*, const char* buffer, size_t size, off_t offset,
            struct fuse_file_info* info) {
    holdIfNamed(HoldKind::Write, info, offset, size);
    if (faulty.failPath == openedAs(info) && offset < faulty.failTo &&
        offset + static_cast<off_t>(size) > faulty.failFrom) {
        ++faulty.failedWrites;
        return -EIO;
    }
    return errorOf(static_cast<int>(::pwrite(static_cast<int>(info->fh), buffer, size, offset)));
}

int statfsOp(const char* path, struct statvfs* info) {
    return errorOf(::statvfs(backingPath(path).c_str(), info));
}

int flushOp(const char*, struct fuse_file_info* info) {
    holdIfNamed(HoldKind::Flush, info, 0, 0);
    return 0;
}

int releaseOp(const char*, struct fuse_file_info* info) {
    {
        const std::lock_guard<std::mutex> guard(faulty.openPaths);
        faulty.pathOf.erase(info->fh);
    }
    ::close(static_cast<int>(info->fh));
    return 0;
}

int fsyncOp(const char*, int dataOnly, struct fuse_file_info* info) {
    const int fd = static_cast<int>(info->fh);
    return errorOf(dataOnly != 0 ? ::fdatasync(fd) : ::fsync(fd));
}

// Names and attributes asked for afresh every time; an entry removed while
// open goes at once, with no hidden file left in the backing directory
// (the open file keeps no name then, and further calls on it fail).
void* initOp(struct fuse_conn_info*, struct fuse_config* config) {
    config->entry_timeout = 0;
    config->attr_timeout = 0;
    config->negative_timeout = 0;
    config->hard_remove = 1;
    config->nullpath_ok = 1;
    return nullptr;
}

bool parseOffset(const std::string& text, off_t& value) {
    char* end = nullptr;
    errno = 0;
    const long long parsed = std::strtoll(text.c_str(), &end, 0);
    if (errno != 0 || end == text.c_str() || *end != '\0' || parsed < 0) {
        return false;
    }
    value = static_cast<off_t>(parsed);
    return true;
}

// "NAME" as the path the file system is asked for, "/NAME"; never one
// that leaves the top directory.
bool parseName(const std::string& text, std::string& path) {
    if (text.empty() || text.starts_with('/') || text.ends_with('/') || text == ".." ||
        text.starts_with("../") || text.find("/../") != std::string::npos ||
        text.ends_with("/..")) {
        return false;
    }
    path = "/" + text;
    return true;
}

// NAME:AT, the name before the first colon of the pair.
bool parseNameAt(const std::string& text, std::string& path, off_t& at) {
    const std::size_t colon = text.rfind(':');
    return colon != std::string::npos && parseName(text.substr(0, colon), path) &&
           parseOffset(text.substr(colon + 1), at);
}

// NAME:FROM:TO, a stretch of bytes of one file.
bool parseStretch(const std::string& text, std::string& path, off_t& from, off_t& to) {
    const std::size_t colon = text.rfind(':');
    return colon != std::string::npos && parseNameAt(text.substr(0, colon), path, from) &&
           parseOffset(text.substr(colon + 1), to) && from <= to;
}

// The options of this program; whatever follows them goes to FUSE.
bool parseOptions(int argc, char** argv, int& next) {
    for (next = 3; next + 1 < argc; next += 2) {
        const std::string option = argv[next];
        const std::string value = argv[next + 1];
        bool good = true;
        if (option == "--fail-writes") {
            good = parseStretch(value, faulty.failPath, faulty.failFrom, faulty.failTo);
        } else if (option == "--hold-read") {
            faulty.hold = HoldKind::Read;
            good = parseNameAt(value, faulty.holdPath, faulty.holdFrom);
        } else if (option == "--hold-write") {
            faulty.hold = HoldKind::Write;
            good = parseNameAt(value, faulty.holdPath, faulty.holdFrom);
        } else if (option == "--hold-write-in") {
            faulty.hold = HoldKind::Write;
            good = parseStretch(value, faulty.holdPath, faulty.holdFrom, faulty.holdTo);
        } else if (option == "--slow-reads") {
            off_t micros = 0;
            good = parseOffset(value, micros);
            faulty.slowReadMicrosPerKib = static_cast<long>(micros);
        } else if (option == "--read-pieces") {
            good = parseOffset(value, faulty.readPiece) && faulty.readPiece > 0;
        } else if (option == "--cache") {
            good = value == "page" || value == "direct";
            faulty.pageCache = value == "page";
        } else if (option == "--hold-flush") {
            faulty.hold = HoldKind::Flush;
            good = parseName(value, faulty.holdPath);
        } else if (option == "--control") {
            faulty.control = value;
        } else if (option == "--read-log") {
            faulty.readLog = ::open(value.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
            good = faulty.readLog >= 0;
        } else if (option.starts_with("--")) {
            good = false;
        } else {
            break;
        }
        if (!good) {
            return false;
        }
    }
    return faulty.hold == HoldKind::None || !faulty.control.empty();
}

}  // namespace

int main(int argc, char** argv) {
    int next = 0;
    if (argc < 3 || !parseOptions(argc, argv, next)) {
        std::fprintf(stderr,
                     "usage: %s BACKING MOUNTPOINT [--fail-writes NAME:FROM:TO]"
                     " [--hold-read NAME:AT | --hold-write NAME:AT |"
                     " --hold-write-in NAME:FROM:TO | --hold-flush NAME]"
                     " [--control DIR] [--slow-reads MICROS] [--read-pieces BYTES]"
                     " [--cache page|direct] [--read-log FILE]"
                     " [-o fuse-options]\n",
                     argv[0]);
        return 2;
    }
    // A test that dies leaves no mount behind: the end of the process that
    // started this one ends it too, and it unmounts on its way out.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    faulty.backing = argv[1];
    struct stat backing {};
    if (::stat(argv[1], &backing) != 0 || !S_ISDIR(backing.st_mode)) {
        std::fprintf(stderr, "%s: not a directory\n", argv[1]);
        return 1;
    }
    struct fuse_operations operations {};
    operations.getattr = getattrOp;
    operations.readlink = readlinkOp;
    operations.mkdir = mkdirOp;
    operations.unlink = unlinkOp;
    operations.rmdir = rmdirOp;
    operations.symlink = symlinkOp;
    operations.rename = renameOp;
    operations.link = linkOp;
    operations.chmod = chmodOp;
    operations.chown = chownOp;
    operations.truncate = truncateOp;
    operations.open = openOp;
    operations.read = readOp;
    operations.write = writeOp;
    operations.statfs = statfsOp;
    operations.flush = flushOp;
    operations.release = releaseOp;
    operations.fsync = fsyncOp;
    operations.opendir = opendirOp;
    operations.readdir = readdirOp;
    operations.releasedir = releasedirOp;
    operations.create = createOp;
    operations.utimens = utimensOp;
    operations.init = initOp;

    // In the foreground, so that whoever started it can end it by its id.
    // Each call has a thread of its own, so a held one keeps no other
    // waiting.
    std::vector<char*> fuseArgs{argv[0], argv[2], const_cast<char*>("-f")};
    for (int i = next; i < argc; ++i) {
        fuseArgs.push_back(argv[i]);
    }
    const int status =
        fuse_main(static_cast<int>(fuseArgs.size()), fuseArgs.data(), &operations, nullptr);
    std::fprintf(stderr, "fuse_faulty: %ld writes failed\n", faulty.failedWrites.load());
    return status;
}
