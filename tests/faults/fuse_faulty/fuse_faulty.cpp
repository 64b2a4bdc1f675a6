// A file system of one file that stands for a backing file and misbehaves
// the way a failing disk or a busy neighbour does:
//
//     fuse_faulty BACKING MOUNTPOINT [options] [-o fuse-options]
//       --name NAME           the file's name (default "image")
//       --fail-writes FROM:TO writes that touch bytes FROM to TO-1 fail
//                             with EIO, the way bad sectors do
//       --hold-reads-from AT  the first read of a byte at AT or beyond
//                             waits: it creates BACKING.held, then goes on
//                             once BACKING.go exists
//       --slow-reads MICROS   every read takes MICROS microseconds a KiB,
//                             one read after another, the way a slow
//                             stick or a network share does
//       --hold-writes-in FROM:TO
//                             the first write that touches bytes FROM to
//                             TO-1 waits: it creates BACKING.write-held,
//                             then goes on once BACKING.write-go exists
//
// A loop device over the file gives a block device whose writes fail in
// the chosen stretch, for any file system made on it; a held read gives
// a test the moment in the middle of a copy to change the backing file
// under the reader. Attributes are never cached, so a reader's fstat sees
// such a change. It runs in the foreground until unmounted and counts the
// failed writes on stderr at the end.
//
// Slow reads give a copy that lasts long enough to be watched; a held
// write, under a file system on a loop device, holds that file system's
// sync.
#define FUSE_USE_VERSION 35

#include <fcntl.h>
#include <fuse.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct Faulty {
    std::string path = "/image";
    std::string backingName;
    int backing = -1;
    off_t failFrom = 0;
    off_t failTo = 0;
    off_t holdFrom = -1;
    std::atomic<bool> held{false};
    std::atomic<long> failedWrites{0};
    long slowReadMicrosPerKib = 0;
    std::mutex slowReader;
    off_t holdWritesFrom = 0;
    off_t holdWritesTo = 0;
    std::atomic<bool> writeHeld{false};
};

Faulty faulty;

bool overlapsFailing(off_t offset, size_t size) {
    return offset < faulty.failTo && offset + static_cast<off_t>(size) > faulty.failFrom;
}

bool exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

// Only the first read past the mark waits; the reader then goes on as
// usual.
void holdIfAsked(off_t offset, size_t size) {
    if (faulty.holdFrom < 0 || offset + static_cast<off_t>(size) <= faulty.holdFrom ||
        faulty.held.exchange(true)) {
        return;
    }
    const int marker = ::open((faulty.backingName + ".held").c_str(), O_CREAT | O_WRONLY, 0600);
    if (marker >= 0) {
        ::close(marker);
    }
    while (!exists(faulty.backingName + ".go")) {
        ::usleep(5000);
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

// Only the first write into the stretch waits; the writer then goes on as
// usual, and so do all the others.
void holdWriteIfAsked(off_t offset, size_t size) {
    if (offset >= faulty.holdWritesTo ||
        offset + static_cast<off_t>(size) <= faulty.holdWritesFrom ||
        faulty.writeHeld.exchange(true)) {
        return;
    }
    const int marker =
        ::open((faulty.backingName + ".write-held").c_str(), O_CREAT | O_WRONLY, 0600);
    if (marker >= 0) {
        ::close(marker);
    }
    while (!exists(faulty.backingName + ".write-go")) {
        ::usleep(5000);
    }
}

int getattrOp(const char* path, struct stat* st, struct fuse_file_info*) {
    std::memset(st, 0, sizeof(*st));
    if (std::strcmp(path, "/") == 0) {
        st->st_mode = S_IFDIR | 0755;
        st->st_nlink = 2;
        return 0;
    }
    if (path != faulty.path) {
        return -ENOENT;
    }
    struct stat backing {};
    if (::fstat(faulty.backing, &backing) != 0) {
        return -errno;
    }
    st->st_mode = S_IFREG | 0644;
    st->st_nlink = 1;
    st->st_size = backing.st_size;
    st->st_atim = backing.st_atim;
    st->st_mtim = backing.st_mtim;
    st->st_ctim = backing.st_ctim;
    st->st_blocks = backing.st_blocks;
    return 0;
}

int readdirOp(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, struct fuse_file_info*,
              enum fuse_readdir_flags) {
    if (std::strcmp(path, "/") != 0) {
        return -ENOENT;
    }
    fill(buffer, ".", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    fill(buffer, "..", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    fill(buffer, faulty.path.c_str() + 1, nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    return 0;
}

int openOp(const char* path, struct fuse_file_info* info) {
    if (path != faulty.path) {
        return -ENOENT;
    }
    // Every write comes here as it is made, never gathered in a cache of
    // the kernel's, so its failure reaches the writer at once.
    info->direct_io = 1;
    return 0;
}

int readOp(const char*, char* buffer, size_t size, off_t offset, struct fuse_file_info*) {
    holdIfAsked(offset, size);
    readSlowlyIfAsked(size);
    const ssize_t n = ::pread(faulty.backing, buffer, size, offset);
    return n < 0 ? -errno : static_cast<int>(n);
}

int writeOp(const char*, const char* buffer, size_t size, off_t offset, struct fuse_file_info*) {
    if (overlapsFailing(offset, size)) {
        ++faulty.failedWrites;
        return -EIO;
    }
    holdWriteIfAsked(offset, size);
    const ssize_t n = ::pwrite(faulty.backing, buffer, size, offset);
    return n < 0 ? -errno : static_cast<int>(n);
}

int fsyncOp(const char*, int, struct fuse_file_info*) {
    return ::fdatasync(faulty.backing) == 0 ? 0 : -errno;
}

int truncateOp(const char*, off_t, struct fuse_file_info*) { return -EPERM; }

bool parseOffset(const char* text, off_t& value) {
    char* end = nullptr;
    errno = 0;
    const long long parsed = std::strtoll(text, &end, 0);
    if (errno != 0 || end == text || *end != '\0' || parsed < 0) {
        return false;
    }
    value = static_cast<off_t>(parsed);
    return true;
}

bool parseRange(const char* text, off_t& from, off_t& to) {
    const char* colon = std::strchr(text, ':');
    return colon != nullptr && parseOffset(std::string(text, colon).c_str(), from) &&
           parseOffset(colon + 1, to) && from <= to;
}

// The options of this program; whatever follows them goes to FUSE.
bool parseOptions(int argc, char** argv, int& next) {
    for (next = 3; next + 1 < argc; next += 2) {
        const std::string option = argv[next];
        const char* value = argv[next + 1];
        if (option == "--name" && std::strchr(value, '/') == nullptr && *value != '\0') {
            faulty.path = std::string("/") + value;
        } else if (option == "--fail-writes") {
            if (!parseRange(value, faulty.failFrom, faulty.failTo)) {
                return false;
            }
        } else if (option == "--hold-reads-from") {
            if (!parseOffset(value, faulty.holdFrom)) {
                return false;
            }
        } else if (option == "--slow-reads") {
            off_t micros = 0;
            if (!parseOffset(value, micros)) {
                return false;
            }
            faulty.slowReadMicrosPerKib = static_cast<long>(micros);
        } else if (option == "--hold-writes-in") {
            if (!parseRange(value, faulty.holdWritesFrom, faulty.holdWritesTo)) {
                return false;
            }
        } else if (option.starts_with("--")) {
            return false;
        } else {
            break;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int next = 0;
    if (argc < 3 || !parseOptions(argc, argv, next)) {
        std::fprintf(stderr,
                     "usage: %s BACKING MOUNTPOINT [--name NAME] [--fail-writes FROM:TO]"
                     " [--hold-reads-from AT] [--slow-reads MICROS] [--hold-writes-in FROM:TO]"
                     " [-o fuse-options]\n",
                     argv[0]);
        return 2;
    }
    faulty.backingName = argv[1];
    faulty.backing = ::open(argv[1], O_RDWR | O_CLOEXEC);
    if (faulty.backing < 0) {
        std::perror(argv[1]);
        return 1;
    }
    struct fuse_operations operations {};
    operations.getattr = getattrOp;
    operations.readdir = readdirOp;
    operations.open = openOp;
    operations.read = readOp;
    operations.write = writeOp;
    operations.fsync = fsyncOp;
    operations.truncate = truncateOp;

    // In the foreground, so that whoever started it can end it by its id;
    // attributes and names are asked for afresh every time.
    std::vector<char*> fuseArgs{argv[0], argv[2], const_cast<char*>("-f"), const_cast<char*>("-o"),
                                const_cast<char*>("attr_timeout=0,entry_timeout=0,max_threads=8")};
    for (int i = next; i < argc; ++i) {
        fuseArgs.push_back(argv[i]);
    }
    const int status =
        fuse_main(static_cast<int>(fuseArgs.size()), fuseArgs.data(), &operations, nullptr);
    std::fprintf(stderr, "fuse_faulty: %ld writes failed\n", faulty.failedWrites.load());
    ::close(faulty.backing);
    return status;
}
