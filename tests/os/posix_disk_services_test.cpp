/*
 * Checks the disk services against real files: each test lays out entries in a temporary
 * directory, calls the services by file number or name, then looks at the directory by other means
 * to see what really happened. The two fixtures enter that directory before a test body runs,
 * since most names given are relative and resolved from the process's current directory.
 * Descriptors are compared before and after calls, which shows what an open holds and whether a
 * refusal or a close leaves something behind. Tests that need a file-size limit fork, so that the
 * limit falls on a child, and the child reports through its exit status.
 */
#include "os/posix_disk_services.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "os/file_error_map.h"
#include "support/bytes_text.h"
#include "support/open_descriptors.h"
#include "support/temp_dir.h"

namespace quillfern {
namespace {

using testing::text;

using testing::CurrentDirectoryScope;
using testing::Descriptors;
using testing::OpenDescriptor;
using testing::openDescriptors;
using testing::TempDir;

using Open = std::function<FileErrorCode(PosixDiskServices&, std::string_view, FileNumber)>;

// createExclusive shaped as the other opens, whether it made a file left out.
const Open kCreateExclusive = [](PosixDiskServices& disk, std::string_view name,
                                 FileNumber number) {
    // The flag lives just for this call, so that creating fits the same three-argument shape as
    // opening for reading and openedBy can take either.
    bool made = false;
    return disk.createExclusive(name, number, made);
};

// Follows symbolic links, as stat does. A target that cannot be looked up counts as no directory,
// so openedBy would still return its descriptor.
bool isDirectory(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The descriptor that opening `name` as `number` the way `how` says
// opened for the file: the first open after it that was not before and is
// no directory (an input is held once more to the run's end, and the
// directory a file is created in is held too). fd -1 when the open failed
// or opened no file.
OpenDescriptor openedBy(PosixDiskServices& disk, Open how, std::string_view name,
                        FileNumber number) {
    // The snapshot has to come before the open: openedSince tells new descriptors from old ones by
    // comparing with it.
    const Descriptors before = openDescriptors();
    if (how(disk, name, number) != file_error::kNone) {
        return {};
    }
    for (const auto& [fd, target] : testing::openedSince(before)) {
        if (!isDirectory(target)) {
            return {fd, target};
        }
    }
    return {};
}

// The path /proc shows for an open file: absolute, links resolved.
std::string kernelPath(const std::string& path) {
    // canonical throws when the path names nothing, so the file must exist by the time this is
    // called; the tests call it after the open or create has succeeded.
    return std::filesystem::canonical(path).string();
}

std::vector<std::uint8_t> bytesOf(std::string_view text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

// Looks at the entry itself and not through a symbolic link. A failed lookup gives 0, so compare
// the result with the inode of a file known to exist.
ino_t inodeOf(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// A directory of every kind of entry a search may meet, entered as the
// current directory.
class DiskSearch : public ::testing::Test {
protected:
    // The entries cover what a search must keep apart: regular files in mixed case, a hidden one,
    // directories and a pipe named like modules, a link to a file, a link to a directory and a
    // link to nothing.
    DiskSearch() : inside(dir.path()) {
        dir.writeFile("song.mod", "a");
        dir.writeFile("Tune.MOD", "b");
        dir.writeFile("other.nst", "c");
        dir.writeFile(".hidden.mod", "d");
        dir.makeDirectory("mods");
        dir.writeFile("mods/Solo.mod", "e");
        dir.writeFile("mods/swing.MOD", "f");
        dir.writeFile("mods/readme", "g");
        dir.makeDirectory("sub.mod");
        dir.makeFifo("pipe.mod");
        // The name "nowhere" is never made here, so this link dangles, and the searches below can
        // also use NOWHERE as a directory that does not exist.
        dir.makeSymlink("nowhere", "gone.mod");
        dir.makeSymlink("song.mod", "alias.mod");
        dir.makeSymlink("mods", "dirlink.mod");
        // The search calls return no name of their own: findFirst and findNext put each hit into
        // this record, so it has to be set before the first search.
        disk.setFindArea(found);
    }

    // Collects the names of one whole search in the order they come. Any failure of findFirst ends
    // it with an empty list, so an empty result does not tell "no match" from another error.
    std::vector<std::string> search(std::string_view pattern,
                                    std::uint8_t mask = searchAttributeMask) {
        std::vector<std::string> names;
        for (bool more = disk.findFirst(pattern, mask) == file_error::kNone; more;
             more = disk.findNext()) {
            // Copied out at once, because the next findNext writes its hit into the same record.
            names.push_back(found.name);
        }
        return names;
    }

    // Construction follows this order and destruction reverses it: the scope needs the directory's
    // path to enter it, and the directory must outlast both the scope and the disk services.
    TempDir dir;
    CurrentDirectoryScope inside;
    PosixDiskServices disk;
    FindRecord found;
};

// Patterns match without regard to case in the directory parts and in the last part, and the hits
// are bare names without their directory. Directories, pipes and links that do not lead to a
// regular file are passed over even when their names match.
TEST_F(DiskSearch, PatternsFindRegularFilesInByteOrder) {
    using Names = std::vector<std::string>;
    struct Case {
        std::string pattern;
        Names names;
    };
    // Byte order puts '.' (0x2E) before 'T' (0x54), 'a' (0x61) and 's' (0x73), hence .hidden.mod,
    // Tune.MOD, alias.mod, song.mod for "*.MOD". A star also matches a leading dot. A link to a
    // directory is no hit itself but may serve as the directory part, as in DIRLINK.MOD/SOLO.MOD.
    // An empty last part, as in "MODS/", finds nothing.
    const Case cases[] = {
        {"SONG.MOD", {"song.mod"}},
        {"*.MOD", {".hidden.mod", "Tune.MOD", "alias.mod", "song.mod"}},
        {"*", {".hidden.mod", "Tune.MOD", "alias.mod", "other.nst", "song.mod"}},
        {"?UNE.MOD", {"Tune.MOD"}},
        {"S*", {"song.mod"}},
        {"MODS/S*", {"Solo.mod", "swing.MOD"}},
        {"MODS/README", {"readme"}},
        {"./MODS/*.MOD", {"Solo.mod", "swing.MOD"}},
        {dir.at("MODS/SOLO.MOD"), {"Solo.mod"}},
        {"ALIAS.MOD", {"alias.mod"}},
        {"SUB.MOD", {}},
        {"PIPE.MOD", {}},
        {"GONE.MOD", {}},
        {"DIRLINK.MOD", {}},
        {"DIRLINK.MOD/SOLO.MOD", {"Solo.mod"}},
        {"NOWHERE/*", {}},
        {"SONG.MOD/*", {}},
        {"*.XM", {}},
        {"MODS/", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(search(c.pattern), c.names) << c.pattern;
    }
}

// Started from inside mods, so ".." must lead back up before the remaining parts are matched; the
// second pattern goes up and comes down again through a directory typed in another case.
TEST_F(DiskSearch, ParentDirectoryPartIsResolved) {
    CurrentDirectoryScope deeper(dir.at("mods"));
    EXPECT_EQ(search("../SONG.MOD"), std::vector<std::string>{"song.mod"});
    EXPECT_EQ(search("../MODS/SW*"), std::vector<std::string>{"swing.MOD"});
}

// Walks the search by hand, since the attribute of a hit can be read only until findNext
// overwrites the record. The leading dot is what marks a file as hidden.
TEST_F(DiskSearch, AttributesMarkArchiveAndHiddenFiles) {
    ASSERT_EQ(disk.findFirst("*.MOD", searchAttributeMask), file_error::kNone);
    EXPECT_EQ(found.name, ".hidden.mod");
    EXPECT_EQ(found.attribute, attribute::kArchive | attribute::kHidden);
    ASSERT_TRUE(disk.findNext());
    EXPECT_EQ(found.name, "Tune.MOD");
    EXPECT_EQ(found.attribute, attribute::kArchive);

    // A mask without the hidden bit passes over hidden files.
    EXPECT_EQ(search("*.MOD", attribute::kArchive | attribute::kReadOnly),
              (std::vector<std::string>{"Tune.MOD", "alias.mod", "song.mod"}));
}

TEST_F(DiskSearch, FilesWithoutWriteAccessAreReadOnly) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root may write to every file, so none is read-only to it";
    }
    // Mode 0444 takes write access from the owner too, so the test's own user may not write to the
    // file. The read-only bit then comes in addition to the archive bit, not in its place.
    dir.setMode("other.nst", 0444);
    ASSERT_EQ(disk.findFirst("OTHER.NST", searchAttributeMask), file_error::kNone);
    EXPECT_EQ(found.attribute, attribute::kArchive | attribute::kReadOnly);
}

// Needs a file system that tells case apart, as three names here differ in nothing else. Capitals
// sort before small letters, so the byte order is SONG.MOD, Song.Mod, song.mod, and sONG.mod,
// which matches none exactly, gets SONG.MOD.
TEST_F(DiskSearch, ExactNameWinsOverCaseInsensitiveMatches) {
    dir.makeDirectory("cases");
    dir.writeFile("cases/SONG.MOD", "1");
    dir.writeFile("cases/song.mod", "2");
    dir.writeFile("cases/Song.Mod", "3");
    dir.makeDirectory("cases/SONG.NST");
    dir.writeFile("cases/song.nst", "4");
    EXPECT_EQ(search("CASES/SONG.MOD"), std::vector<std::string>{"SONG.MOD"});
    EXPECT_EQ(search("CASES/song.mod"), std::vector<std::string>{"song.mod"});
    // Without an exact match, the first case-insensitive one in byte order.
    EXPECT_EQ(search("CASES/sONG.mod"), std::vector<std::string>{"SONG.MOD"});
    // An exact name that is a directory is no match, so the file counts.
    EXPECT_EQ(search("CASES/SONG.NST"), std::vector<std::string>{"song.nst"});
}

// Both files match SONG.MOD without regard to case and neither exactly, yet a plain name yields
// one hit, the first in byte order: 'S' (0x53) comes before 's' (0x73). With a star in the name
// both are found.
TEST_F(DiskSearch, ANameWithoutWildcardsFindsOneFile) {
    dir.makeDirectory("twins");
    dir.writeFile("twins/song.mod", "1");
    dir.writeFile("twins/Song.Mod", "2");
    EXPECT_EQ(search("TWINS/SONG.MOD"), std::vector<std::string>{"Song.Mod"});
    EXPECT_EQ(search("twins/song.mod"), std::vector<std::string>{"song.mod"});
    EXPECT_EQ(search("TWINS/S*.MOD"), (std::vector<std::string>{"Song.Mod", "song.mod"}));
}

// The spelling also tells whether the last part names an entry in any
// case: where it does not, no search for the name can find a file, so the
// output's search is left out then.
TEST_F(DiskSearch, SpelledOnDiskResolvesWhatExists) {
    dir.makeDirectory("mods");
    // A second directory that differs from mods in case alone, so the table can show each part of
    // a path being resolved by itself: an exact match first, else the first in byte order.
    dir.makeDirectory("MODS");
    dir.writeFile("mods/song.mod", "1");
    dir.writeFile("MODS/Song.MOD", "2");
    // Mods/song.mod matches neither directory exactly, so it goes to MODS, and there to Song.MOD.
    // A last part that names nothing keeps the path as typed, and so does a missing directory or a
    // closing slash.
    const struct {
        std::string path;
        std::string spelled;
        bool found;
    } cases[] = {
        {"mods/SONG.MOD", "mods/song.mod", true},
        {"MODS/SONG.MOD", "MODS/Song.MOD", true},
        {"Mods/song.mod", "MODS/Song.MOD", true},
        {"mods/NEW.MOD", "mods/NEW.MOD", false},
        {"NOWHERE/SONG.MOD", "NOWHERE/SONG.MOD", false},
        {"./mods/../mods/", "./mods/../mods/", false},
        {"MODS", "MODS", true},
        {dir.at("Mods/song.mod"), dir.at("MODS/Song.MOD"), true},
    };
    for (const auto& c : cases) {
        std::string spelled;
        // Starts as the opposite of what is expected, so a call that leaves the flag unset fails
        // the check below.
        bool named = !c.found;
        EXPECT_EQ(disk.spelledOnDisk(c.path, spelled, named), file_error::kNone) << c.path;
        EXPECT_EQ(spelled, c.spelled) << c.path;
        EXPECT_EQ(named, c.found) << c.path;
        if (!named) {
            // The mask has all eight bits set, so no attribute can be the reason that the file is
            // not found.
            EXPECT_EQ(disk.findFirst(c.path, 0xff), file_error::kFileNotFound) << c.path;
        }
    }
}

// A search that runs out must not clear the record, as a caller may still read the last hit from
// it. After a findFirst that found nothing, findNext has nothing to go on with and also returns
// false.
TEST_F(DiskSearch, EndOfSearchLeavesTheLastRecord) {
    ASSERT_EQ(disk.findFirst("TUNE.MOD", searchAttributeMask), file_error::kNone);
    EXPECT_FALSE(disk.findNext());
    EXPECT_EQ(found.name, "Tune.MOD");
    EXPECT_EQ(disk.findFirst("NONE.MOD", searchAttributeMask), file_error::kFileNotFound);
    EXPECT_FALSE(disk.findNext());
}

TEST(DiskDirectory, CurrentDirectoryIsAbsoluteWithoutClosingSlash) {
    TempDir dir;
    PosixDiskServices disk;
    std::string path;
    {
        CurrentDirectoryScope inside(dir.path());
        EXPECT_EQ(disk.currentDirectory(path), file_error::kNone);
        EXPECT_EQ(path, dir.path());
    }
    {
        // The root is the edge case of leaving out the closing slash: nothing remains of "/", so
        // the result is an empty path and not a failure.
        CurrentDirectoryScope root("/");
        EXPECT_EQ(disk.currentDirectory(path), file_error::kNone);
        EXPECT_EQ(path, "");
    }
}

// On Linux a process may stay in a directory that has been removed, but the directory no longer
// has a path. The service must report that as a failure and not return the old name.
TEST(DiskDirectory, RemovedCurrentDirectoryHasNoName) {
    TempDir dir;
    dir.makeDirectory("doomed");
    PosixDiskServices disk;
    CurrentDirectoryScope inside(dir.at("doomed"));
    ASSERT_EQ(::rmdir(dir.at("doomed").c_str()), 0);
    std::string path;
    EXPECT_EQ(disk.currentDirectory(path), file_error::kFileNotFound);
}

// The free space is counted in f_bavail, the blocks open to ordinary users, times the fragment
// size f_frsize. An empty directory name means the current directory, and a typed one is matched
// without regard to case, with or without a closing slash.
TEST(DiskDirectory, FreeSpaceIsWhatStatvfsSays) {
    TempDir dir;
    dir.makeDirectory("mods");
    CurrentDirectoryScope inside(dir.path());
    PosixDiskServices disk;
    struct statvfs info {};
    ASSERT_EQ(::statvfs(dir.path().c_str(), &info), 0);
    const std::uint64_t expected = std::uint64_t(info.f_bavail) * info.f_frsize;
    // Other writers on the same file system may change it a little meanwhile.
    const std::uint64_t slack = std::uint64_t(64) << 20;
    for (const std::string& directory : std::vector<std::string>{"", "MODS", "MODS/", dir.path()}) {
        std::uint64_t bytes = 0;
        EXPECT_EQ(disk.freeSpace(directory, bytes), file_error::kNone) << directory;
        EXPECT_GT(bytes, 0u) << directory;
        EXPECT_LE(bytes, expected + slack) << directory;
        // The slack is added on this side, not taken from the expected value: both are unsigned,
        // and on a disk with less than 64 MiB free a subtraction would wrap to a huge number.
        EXPECT_GE(bytes + slack, expected) << directory;
    }
    // A failed call must leave the caller's variable as it was; 7 is a value that would be seen to
    // change.
    std::uint64_t bytes = 7;
    EXPECT_EQ(disk.freeSpace("NOWHERE/", bytes), file_error::kFileNotFound);
    EXPECT_EQ(bytes, 7u);
}

class DiskFiles : public ::testing::Test {
protected:
    DiskFiles() : inside(dir.path()) {}

    // Reads on from the file's current position, so repeated calls walk through the file. The
    // buffer starts as 0xEE, so a byte that readBlock fails to fill cannot pass for a zero fill.
    std::string readAll(FileNumber number, std::size_t size) {
        std::vector<std::uint8_t> buffer(size, 0xEE);
        EXPECT_EQ(disk.readBlock(number, buffer), file_error::kNone);
        return text(buffer);
    }

    TempDir dir;
    CurrentDirectoryScope inside;
    PosixDiskServices disk;
};

// Reading beyond the end is a success, not an error: 8 bytes asked of a 3-byte file give "abc" and
// five zeros, and the next 4 are zeros throughout. The zeros are not part of the file, whose
// length stays 3.
TEST_F(DiskFiles, ReadingPastTheEndFillsWithZeros) {
    dir.writeFile("song.mod", "abc");
    const OpenDescriptor song = openedBy(disk, &PosixDiskServices::openForReading, "SONG.MOD", 1);
    ASSERT_GE(song.fd, 0);
    EXPECT_EQ(song.target, kernelPath(dir.at("song.mod")));
    EXPECT_EQ(readAll(1, 8), std::string("abc\0\0\0\0\0", 8));
    EXPECT_EQ(readAll(1, 4), std::string(4, '\0'));
    std::int64_t length = -1;
    EXPECT_EQ(disk.fileLength(1, length), file_error::kNone);
    EXPECT_EQ(length, 3);
}

TEST_F(DiskFiles, LengthsBeyondFourGigabytes) {
    // 5 GiB is 5,368,709,120 bytes, past the 4,294,967,296 that 32 bits can count. Cut to 32 bits
    // the length would come out as 1,073,741,824.
    constexpr std::int64_t kLength = std::int64_t(5) << 30;
    const int fd = ::open(dir.at("big.mod").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    // Extending the file this way leaves a hole, so on file systems with sparse files it takes
    // hardly any space. The three bytes written next end exactly at the length and do not move it.
    ASSERT_EQ(::ftruncate(fd, kLength), 0);
    ASSERT_EQ(::pwrite(fd, "xyz", 3, kLength - 3), 3);
    ::close(fd);

    const OpenDescriptor big = openedBy(disk, &PosixDiskServices::openForReading, "BIG.MOD", 1);
    ASSERT_GE(big.fd, 0);
    std::int64_t length = 0;
    EXPECT_EQ(disk.fileLength(1, length), file_error::kNone);
    EXPECT_EQ(length, kLength);
}

// The limit is set in a child because it holds for a whole process, and an ordinary process cannot
// raise a lowered hard limit again. Ignoring SIGXFSZ matters: its default action ends the process,
// whereas ignored it lets the write fail with an error that the service can report.
TEST_F(DiskFiles, WriteCutShortBySizeLimitIsDiskFull) {
    constexpr rlim_t kLimit = 1000;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only async-signal-safe work and the services themselves here:
        // the child's answer is its exit status.
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{kLimit, kLimit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        PosixDiskServices childDisk;
        bool made = false;
        if (childDisk.createExclusive("LIMITED.MOD", 1, made) != file_error::kNone) {
            ::_exit(200);
        }
        // Of these 4096 bytes 1000 fit. The bytes that arrived stay in the file, but the call as a
        // whole fails, and its code becomes the exit status; 200 is kept for a file that could not
        // be created.
        const std::vector<std::uint8_t> block(4096, 'w');
        ::_exit(childDisk.writeBlock(1, block));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child ended by a signal has no exit status, so this has to hold before the status is read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), file_error::kDiskFull);
    EXPECT_EQ(dir.readFile("LIMITED.MOD").size(), kLimit);
}

// A run of blocks that the file-size limit cuts short keeps the whole
// blocks stored before it: the position stands behind them, and the block
// that failed is what a repeat writes again.
TEST_F(DiskFiles, ARunOfBlocksCutShortKeepsItsWholeBlocks) {
    constexpr rlim_t kLimit = 1000;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{kLimit, kLimit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        PosixDiskServices childDisk;
        // Each check sets a bit of its own, and the exit status is 100 plus the number of the
        // lowest one set. If the check with bit 4 fails first, the status is 102.
        int failures = 0;
        if (openedBy(childDisk, kCreateExclusive, "OUT.MOD", 1).fd < 0) {
            ::_exit(200);
        }
        // Four blocks of 300: 1000 bytes fit, three whole blocks of them.
        const std::vector<std::uint8_t> blocks(1200, 'b');
        // A value no check expects here, so a call that fails without setting the count is
        // noticed.
        std::size_t done = 99;
        failures |= childDisk.writeBlocks(1, blocks, 300, done) != file_error::kDiskFull ? 1 : 0;
        failures |= done != 900 ? 2 : 0;
        // The fourth block left 100 bytes behind the position at 900. The marker must land on the
        // first of them, at offset 900, and not behind them at 1000, where the limit would refuse
        // it.
        const std::vector<std::uint8_t> marker{'Z'};
        failures |= childDisk.writeBlock(1, marker) != file_error::kNone ? 4 : 0;
        // The whole run fits: every block counts.
        failures |=
            childDisk.writeBlocks(1, std::span(blocks).first(99), 33, done) != file_error::kNone
                ? 8
                : 0;
        // Three blocks of 33 fill offsets 901 to 999, so this run ends exactly at the limit of
        // 1000 and must still count as a full success.
        failures |= done != 99 ? 16 : 0;
        ::_exit(failures == 0 ? 0 : 100 + __builtin_ctz(unsigned(failures)));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "100 + the number of the first check that failed";
    const std::string out = dir.readFile("OUT.MOD");
    ASSERT_EQ(out.size(), kLimit);
    EXPECT_EQ(out.substr(0, 900), std::string(900, 'b'));
    EXPECT_EQ(out[900], 'Z');
}

// Blocks past the end of the input read as zeros, as a readBlock's do.
TEST_F(DiskFiles, ARunOfBlocksReadsPastTheEndAsZeros) {
    dir.writeFile("song.mod", "abcdefg");
    ASSERT_GE(openedBy(disk, &PosixDiskServices::openForReading, "SONG.MOD", 1).fd, 0);
    // The 7 bytes fill the first block and three quarters of the second; the rest of the second
    // and the whole third must become zeros, replacing the 0xEE put here.
    std::vector<std::uint8_t> blocks(12, 0xEE);
    std::size_t done = 0;
    EXPECT_EQ(disk.readBlocks(1, blocks, 4, done), file_error::kNone);
    // The count is of bytes delivered, zeros included, not of bytes the file had: 12, not 7.
    EXPECT_EQ(done, 12u);
    EXPECT_EQ(text(blocks), std::string("abcdefg\0\0\0\0\0", 12));
    EXPECT_EQ(readAll(1, 2), std::string(2, '\0'));
}

// The copy goes from the position of the first number to that of the second and advances both. The
// first call moves 0123. The second asks for 10 with 6 left, so it writes 456789 and four zeros
// and reports 10 moved, for the caller counts the zeros as well.
TEST_F(DiskFiles, CopyBlockMovesTheBytesAndFillsPastTheEndWithZeros) {
    dir.writeFile("song.mod", "0123456789");
    ASSERT_EQ(disk.openForReading("SONG.MOD", 1), file_error::kNone);
    bool made = false;
    ASSERT_EQ(disk.createExclusive("OUT.MOD", 2, made), file_error::kNone);
    std::size_t moved = 0;
    EXPECT_EQ(disk.copyBlock(1, 2, 4, 4, moved), file_error::kNone);
    EXPECT_EQ(moved, 4u);
    EXPECT_EQ(disk.copyBlock(1, 2, 10, 5, moved), file_error::kNone);
    EXPECT_EQ(moved, 10u);
    // The input stays at its end; the output goes on behind the zeros.
    EXPECT_EQ(readAll(1, 2), std::string(2, '\0'));
    EXPECT_EQ(disk.writeBlock(2, bytesOf("E")), file_error::kNone);
    disk.closeAll();
    EXPECT_EQ(dir.readFile("OUT.MOD"), std::string("0123456789\0\0\0\0E", 15));
}

// A transfer cut short part of the way must leave both positions just
// behind the whole steps that arrived: the file-error handler repeats the
// rest, and a repeat that started anywhere else would shift the rest of
// the module.
// A byte that tells its offset apart from its neighbours'.
char textAt(std::size_t offset) { return static_cast<char>('a' + offset % 26); }

TEST_F(DiskFiles, AFailedTransferPutsThePositionsBackToItsLastWholeStep) {
    constexpr rlim_t kLimit = 1000;
    std::string input;
    for (std::size_t i = 0; i < 5000; ++i) {
        input += textAt(i);
    }
    // Written by the parent before the fork, so the child's limit of 1000 does not touch this
    // 5000-byte input.
    dir.writeFile("song.mod", input);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{kLimit, kLimit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        PosixDiskServices childDisk;
        int failures = 0;
        const int song = openedBy(childDisk, &PosixDiskServices::openForReading, "SONG.MOD", 1).fd;
        const int out = openedBy(childDisk, kCreateExclusive, "OUT.MOD", 2).fd;
        if (song < 0 || out < 0) {
            ::_exit(200);
        }
        const std::vector<std::uint8_t> header(600, 'h');
        failures |= childDisk.writeBlock(2, header) != file_error::kNone ? 1 : 0;
        // 600 + 4096 passes the limit: the write stores 400 bytes, then fails.
        const std::vector<std::uint8_t> block(4096, 'w');
        // The 400 bytes stored here stay in the file, but the position must go back to 600. Were
        // it left at 1000, the copies that follow could not store a single byte.
        failures |= childDisk.writeBlock(2, block) != file_error::kDiskFull ? 2 : 0;
        // One step of 3000 bytes: 400 arrive, no whole step.
        std::size_t moved = 99;
        failures |= childDisk.copyBlock(1, 2, 3000, 3000, moved) != file_error::kDiskFull ? 8 : 0;
        failures |= moved != 0 ? 16 : 0;
        // Steps of 150 bytes: 400 arrive, two whole steps of them count.
        failures |= childDisk.copyBlock(1, 2, 3000, 150, moved) != file_error::kDiskFull ? 64 : 0;
        // 400 bytes hold two steps of 150, so 300 count and the last 100 do not. The input must
        // then stand at 300 and the output at 600 + 300 = 900.
        failures |= moved != 300 ? 128 : 0;
        // Where each file now stands shows in what is read and written
        // next: the input at 300, the output at 900.
        std::vector<std::uint8_t> next(1);
        failures |=
            childDisk.readBlock(1, next) != file_error::kNone || next[0] != textAt(300) ? 256 : 0;
        // Written at the output's position, the marker replaces one byte left by the cut-short
        // copy. Had the position stayed at the limit, this write would fail; had it gone
        // elsewhere, the parent would not find the marker at 900.
        const std::vector<std::uint8_t> marker{'Z'};
        failures |= childDisk.writeBlock(2, marker) != file_error::kNone ? 512 : 0;
        ::_exit(failures == 0 ? 0 : 100 + __builtin_ctz(unsigned(failures)));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "100 + the number of the first check that failed";
    // The second transfer began where the first had put both positions
    // back (0 and 600); the marker stands where the second left them.
    const std::string out = dir.readFile("OUT.MOD");
    // The size is the limit although the last position was 901: a failed transfer moves the
    // position back but does not cut off the bytes already stored.
    ASSERT_EQ(out.size(), kLimit);
    EXPECT_EQ(out.substr(600, 300), input.substr(0, 300));
    EXPECT_EQ(out[900], 'Z');
}

// A long copy, which on ext4 and tmpfs goes through a pipe of the
// program's own, cut short by the file-size limit: its whole steps count,
// and the repeat of the rest writes the input's bytes alone, none that the
// failed copy left in the pipe. Run in the test's directory and on tmpfs
// where /dev/shm is one.
TEST(DiskCopies, ALongCopyCutShortKeepsItsWholeStepsAndLeavesNothingForTheNext) {
    constexpr std::size_t kBytes = 300000;
    constexpr std::size_t kStep = 32767;
    constexpr rlim_t kLimit = 200000;
    TempDir here;
    std::vector<std::string> places{here.path()};
    char shm[] = "/dev/shm/quillfern-copy-XXXXXX";
    // mkdtemp replaces the six X's in the array itself, so shm holds the real name afterwards.
    // Where the directory cannot be made it returns null, and the test runs in the first place
    // alone.
    const bool onShm = ::mkdtemp(shm) != nullptr;
    if (onShm) {
        places.push_back(shm);
    }
    std::string input;
    for (std::size_t i = 0; i < kBytes; ++i) {
        // The term i / 251 shifts the letters every 251 bytes, so the text repeats after 251 * 13
        // = 3263 bytes and not after 26. A step of 32,767 is no multiple of that, so a step lost
        // or written twice changes the text.
        input += textAt(i * 7 + i / 251);
    }
    for (const std::string& place : places) {
        SCOPED_TRACE(place);
        {
            std::FILE* song = std::fopen((place + "/song.mod").c_str(), "wb");
            ASSERT_NE(song, nullptr);
            ASSERT_EQ(std::fwrite(input.data(), 1, input.size(), song), input.size());
            ASSERT_EQ(std::fclose(song), 0);
        }
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::signal(SIGXFSZ, SIG_IGN);
            // Lowers the soft limit alone. The hard limit has to stay unlimited, or an ordinary
            // process could not lift the soft one again for the second copy.
            const rlimit limit{kLimit, RLIM_INFINITY};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            CurrentDirectoryScope inside(place);
            PosixDiskServices childDisk;
            int failures = 0;
            bool made = false;
            if (childDisk.openForReading("SONG.MOD", 1) != file_error::kNone ||
                childDisk.createExclusive("OUT.MOD", 2, made) != file_error::kNone) {
                ::_exit(200);
            }
            // 200,000 bytes arrive: six whole steps of 32,767.
            std::size_t moved = 0;
            failures |= childDisk.copyBlock(1, 2, kBytes, kStep, moved) != file_error::kDiskFull;
            // Six steps are 196,602 bytes; a seventh would end at 229,369, past the limit. The
            // 3,398 bytes beyond the sixth step had arrived but must not count.
            failures |= (moved != 6 * kStep) << 1;
            const rlimit none{RLIM_INFINITY, RLIM_INFINITY};
            ::setrlimit(RLIMIT_FSIZE, &none);
            // The rest is 103,398 bytes: three whole steps and a last one of 5,097. It must start
            // at offset 196,602 in both files, so it overwrites what the failed copy had stored
            // beyond that point.
            failures |=
                (childDisk.copyBlock(1, 2, kBytes - 6 * kStep, kStep, moved) != file_error::kNone)
                << 2;
            // Closed by hand, since _exit ends the child without running destructors.
            childDisk.closeAll();
            ::_exit(failures == 0 ? 0 : 100 + __builtin_ctz(unsigned(failures)));
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "100 + the number of the first check that failed";
        std::FILE* out = std::fopen((place + "/OUT.MOD").c_str(), "rb");
        ASSERT_NE(out, nullptr);
        // One byte more than expected, so an output that is too long reads as 300,001 bytes and
        // fails the comparison; an exact buffer would hide the surplus.
        std::string written(kBytes + 1, '\0');
        written.resize(std::fread(written.data(), 1, written.size(), out));
        std::fclose(out);
        // Compared as a plain condition, because a failing EXPECT_EQ would print both texts of
        // 300,000 bytes.
        EXPECT_TRUE(written == input) << "the output differs from the input";
        // Both files have to go before the directory on /dev/shm can be removed, as rmdir takes an
        // empty directory only.
        std::remove((place + "/song.mod").c_str());
        std::remove((place + "/OUT.MOD").c_str());
    }
    if (onShm) {
        ::rmdir(shm);
    }
}

// A pipe must be refused without waiting: an ordinary open for reading would block until a writer
// came, and none does here. A missing file and a dangling link count as file not found, a missing
// directory as path not found.
TEST_F(DiskFiles, OpeningForReadingRefusesWhatIsNoRegularFile) {
    dir.makeDirectory("mods");
    dir.makeFifo("pipe.mod");
    dir.makeSymlink("nowhere", "gone.mod");
    struct Case {
        std::string name;
        FileErrorCode code;
    };
    const Case cases[] = {
        {"PIPE.MOD", file_error::kPathFileAccess},    {"MODS", file_error::kPathFileAccess},
        {"ABSENT.MOD", file_error::kFileNotFound},    {"GONE.MOD", file_error::kFileNotFound},
        {"NOWHERE/A.MOD", file_error::kPathNotFound},
    };
    for (const Case& c : cases) {
        const Descriptors before = openDescriptors();
        EXPECT_EQ(disk.openForReading(c.name, 1), c.code) << c.name;
        // A refused open may not leave a descriptor behind, neither for the file nor for a
        // directory it passed through.
        EXPECT_EQ(openDescriptors(), before) << c.name;
    }
    EXPECT_FALSE(dir.exists("ABSENT.MOD"));
}

TEST_F(DiskFiles, EveryDescriptorIsCloseOnExecAndBlocking) {
    dir.writeFile("song.mod", "abc");
    struct Case {
        Open how;
        std::string name;
    };
    const Case cases[] = {
        {&PosixDiskServices::openForReading, "SONG.MOD"},
        {kCreateExclusive, "NEW.MOD"},
    };
    FileNumber number = 0;
    for (const Case& c : cases) {
        const Descriptors before = openDescriptors();
        const int fd = openedBy(disk, c.how, c.name, ++number).fd;
        ASSERT_GE(fd, 0) << c.name;
        // Reading and writing expect calls that wait for their data, so the descriptor handed on
        // for the file must not be in non-blocking mode.
        EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << c.name;
        // Goes over all the new descriptors and not just the file's, since directories held
        // alongside it would be passed on to a started program as well.
        for (const auto& [opened, target] : testing::openedSince(before)) {
            EXPECT_NE(::fcntl(opened, F_GETFD) & FD_CLOEXEC, 0) << c.name << ": " << target;
        }
    }
}

// An existing name is found without regard to case and opened as it is
// spelled on disk; nothing of the typed spelling is ever made beside it.
TEST_F(DiskFiles, ReadingOpensTheExistingMatchAsSpelledOnDisk) {
    dir.makeDirectory("mods");
    dir.writeFile("mods/song.mod", "old contents");
    dir.writeFile("keep.mod", "kept");
    struct Case {
        std::string typed;
        std::string onDisk;
        std::string contents;
    };
    const Case cases[] = {
        {"MODS/SONG.MOD", "mods/song.mod", "old contents"},
        {"KEEP.MOD", "keep.mod", "kept"},
    };
    // Each case takes the next number and none is closed, so number 1 still stands for
    // mods/song.mod when the write is tried after the loop.
    FileNumber number = 0;
    for (const Case& c : cases) {
        const OpenDescriptor opened =
            openedBy(disk, &PosixDiskServices::openForReading, c.typed, ++number);
        ASSERT_GE(opened.fd, 0) << c.typed;
        EXPECT_EQ(opened.target, kernelPath(dir.at(c.onDisk))) << c.typed;
        EXPECT_EQ(readAll(number, c.contents.size()), c.contents) << c.typed;
        EXPECT_FALSE(dir.exists(c.typed)) << c.typed;
    }
    // Reading only: a write through it is refused, and the file stays.
    EXPECT_NE(disk.writeBlock(1, bytesOf("new")), file_error::kNone);
    EXPECT_EQ(dir.readFile("mods/song.mod"), "old contents");
}

// A created file starts empty and takes both writing and reading.
TEST_F(DiskFiles, CreateExclusiveMakesAnEmptyFileForReadingAndWriting) {
    bool made = false;
    ASSERT_EQ(disk.createExclusive("Made.MOD", 1, made), file_error::kNone);
    EXPECT_TRUE(made);
    EXPECT_TRUE(dir.exists("Made.MOD"));
    std::int64_t length = -1;
    EXPECT_EQ(disk.fileLength(1, length), file_error::kNone);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(disk.writeBlock(1, bytesOf("both")), file_error::kNone);
    // Read by name while number 1 is still open: the bytes must have reached the file with the
    // write itself, not wait for a close.
    EXPECT_EQ(dir.readFile("Made.MOD"), "both");
    // After writing 4 bytes the position is at the end, so the read succeeds with zeros. That it
    // succeeds at all shows the file was opened for reading too.
    std::vector<std::uint8_t> past(2, 'x');
    EXPECT_EQ(disk.readBlock(1, past), file_error::kNone);
    EXPECT_EQ(text(past), std::string(2, '\0'));
}

TEST_F(DiskFiles, CreateExclusiveNeverTouchesAnExistingEntry) {
    dir.writeFile("song.mod", "original");
    dir.writeFile("target.mod", "target");
    dir.makeSymlink("target.mod", "link.mod");
    dir.makeSymlink("missing.mod", "dangling.mod");
    const Descriptors before = openDescriptors();
    for (const char* name : {"song.mod", "link.mod", "dangling.mod"}) {
        // Starts as true, so the refusal has to clear it. A caller can take the flag as its right
        // to delete the file, and must not get it for someone else's.
        bool made = true;
        EXPECT_EQ(disk.createExclusive(name, 1, made), file_error::kFileExists) << name;
        EXPECT_FALSE(made) << name;
    }
    EXPECT_EQ(dir.readFile("song.mod"), "original");
    EXPECT_EQ(dir.readFile("target.mod"), "target");
    // A create that followed the dangling link would have made this file.
    EXPECT_FALSE(dir.exists("missing.mod"));
    // Only the directory the file was to be made in stays held.
    for (const auto& [fd, target] : testing::openedSince(before)) {
        EXPECT_EQ(target, kernelPath(dir.path())) << fd;
    }
    disk.closeAll();
    EXPECT_EQ(openDescriptors(), before);
}

TEST_F(DiskFiles, CreateExclusiveMakesThePrivateSpelledNameInTheResolvedDirectory) {
    dir.makeDirectory("mods");
    dir.writeFile("mods/work.mod", "someone else's");
    const OpenDescriptor work = openedBy(disk, kCreateExclusive, "MODS/WORK.MOD", 1);
    ASSERT_GE(work.fd, 0);
    EXPECT_EQ(work.target, kernelPath(dir.at("mods/WORK.MOD")));
    EXPECT_EQ(dir.mode("mods/WORK.MOD"), 0600u);
    EXPECT_EQ(dir.readFile("mods/work.mod"), "someone else's");
    bool made = true;
    EXPECT_EQ(disk.createExclusive("NOWHERE/WORK.MOD", 2, made), file_error::kPathNotFound);
    EXPECT_FALSE(made);
}

TEST_F(DiskFiles, CopiedPermissionsIncludeTheSpecialBits) {
    dir.writeFile("song.mod", "x");
    // 02754 is the set-group-ID bit on top of rwxr-x with read for others. Copying just the nine
    // ordinary bits would give 0754 and fail the check.
    dir.setMode("song.mod", 02754);
    bool made = false;
    ASSERT_EQ(disk.createExclusive("WORK.MOD", 1, made), file_error::kNone);
    std::string groupLost;
    EXPECT_EQ(disk.copyPermissions("SONG.MOD", 1, groupLost), file_error::kNone);
    EXPECT_EQ(dir.mode("WORK.MOD"), 02754u);
    EXPECT_EQ(groupLost, "");
    EXPECT_EQ(disk.copyPermissions("ABSENT.MOD", 1, groupLost), file_error::kFileNotFound);
    // The target is given by number, and 9 was never opened; the source name alone is not enough.
    EXPECT_EQ(disk.copyPermissions("SONG.MOD", 9, groupLost), file_error::kBadFileNumber);
}

// The system's plain rename would replace the first two targets without a word and do nothing for
// a file renamed to itself, reporting success each time. All three have to be refused, and a
// dangling link counts as an existing entry.
TEST_F(DiskFiles, RenameRefusesAnExistingTarget) {
    dir.writeFile("song.mod", "song");
    dir.writeFile("Other.MOD", "other");
    dir.makeSymlink("nowhere", "dangling.mod");
    for (const char* target : {"Other.MOD", "dangling.mod", "song.mod"}) {
        std::string left;
        EXPECT_EQ(disk.renameFile("song.mod", target, left), file_error::kFileExists) << target;
    }
    EXPECT_EQ(dir.readFile("song.mod"), "song");
    EXPECT_EQ(dir.readFile("Other.MOD"), "other");
    EXPECT_FALSE(dir.exists("nowhere"));
}

// Calls the fallback directly, as the service may not come to it on a system with a better way. It
// answers with errno values, not file error codes. The rename that succeeds comes last, since it
// uses up song.mod.
TEST_F(DiskFiles, RenameFallbackAlsoRefusesAnExistingTarget) {
    dir.writeFile("song.mod", "song");
    dir.writeFile("other.mod", "other");
    dir.makeSymlink("nowhere", "dangling.mod");
    std::string left;
    EXPECT_EQ(renameWithoutReplacing("song.mod", "other.mod", left), EEXIST);
    EXPECT_EQ(renameWithoutReplacing("song.mod", "dangling.mod", left), EEXIST);
    EXPECT_EQ(renameWithoutReplacing("absent.mod", "new.mod", left), ENOENT);
    EXPECT_EQ(dir.readFile("song.mod"), "song");
    EXPECT_EQ(dir.readFile("other.mod"), "other");
    EXPECT_FALSE(dir.exists("nowhere"));
    EXPECT_EQ(renameWithoutReplacing("song.mod", "moved.mod", left), 0);
    EXPECT_EQ(left, "");
    EXPECT_FALSE(dir.exists("song.mod"));
    EXPECT_EQ(dir.readFile("moved.mod"), "song");
}

TEST_F(DiskFiles, RenameCodes) {
    dir.makeDirectory("mods");
    dir.writeFile("song.mod", "song");
    struct Case {
        std::string from;
        std::string to;
        FileErrorCode code;
    };
    // The order matters: the failing cases leave song.mod in place for the last one, which moves
    // it. Linux file systems commonly allow names of 255 bytes, so 300 is too long. In the last
    // case the directory is matched as mods, while Moved.MOD keeps its typed spelling.
    const Case cases[] = {
        {"ABSENT.MOD", "X.MOD", file_error::kFileNotFound},
        // The source is a name the program made: never matched by case.
        {"SONG.MOD", "X.MOD", file_error::kFileNotFound},
        {"NOWHERE/song.mod", "X.MOD", file_error::kPathNotFound},
        {"song.mod", "NOWHERE/X.MOD", file_error::kPathNotFound},
        {"song.mod", std::string(300, 'L'), file_error::kBadFileName},
        {"song.mod", "MODS/Moved.MOD", file_error::kNone},
    };
    for (const Case& c : cases) {
        std::string left;
        EXPECT_EQ(disk.renameFile(c.from, c.to, left), c.code) << c.from << " -> " << c.to;
    }
    EXPECT_FALSE(dir.exists("song.mod"));
    EXPECT_EQ(dir.readFile("mods/Moved.MOD"), "song");
}

// Here the two names differ in treatment: the source must be spelled exactly, so WORK.TMP is not
// found, while the target is matched without regard to case and the file keeps its spelling on
// disk, song.mod.
TEST_F(DiskFiles, ReplaceSwapsTheNameOverInOneStep) {
    dir.writeFile("work.tmp", "new song");
    dir.writeFile("song.mod", "old song");
    const ino_t workInode = inodeOf(dir.at("work.tmp"));
    EXPECT_EQ(disk.replaceFile("WORK.TMP", "SONG.MOD"), file_error::kFileNotFound);
    EXPECT_EQ(disk.replaceFile("work.tmp", "SONG.MOD"), file_error::kNone);
    EXPECT_FALSE(dir.exists("work.tmp"));
    EXPECT_FALSE(dir.exists("SONG.MOD"));
    EXPECT_EQ(dir.readFile("song.mod"), "new song");
    // The same file under the old name: nothing was copied.
    EXPECT_EQ(inodeOf(dir.at("song.mod")), workInode);
    // With the source gone, a repeat has to fail and leave the target alone; a version that
    // removed the target first would lose the song here.
    EXPECT_EQ(disk.replaceFile("work.tmp", "SONG.MOD"), file_error::kFileNotFound);
    EXPECT_EQ(dir.readFile("song.mod"), "new song");
}

TEST_F(DiskFiles, DeleteCodes) {
    dir.writeFile("song.mod", "x");
    dir.makeDirectory("mods");
    struct Case {
        std::string name;
        FileErrorCode code;
    };
    // Run in order: the second song.mod fails because the one before it removed the file. A
    // directory is refused and stays.
    const Case cases[] = {
        // Only the exact name is removed.
        {"SONG.MOD", file_error::kFileNotFound}, {"song.mod", file_error::kNone},
        {"song.mod", file_error::kFileNotFound}, {"NOWHERE/song.mod", file_error::kPathNotFound},
        {"mods", file_error::kPathFileAccess},
    };
    for (const Case& c : cases) {
        std::string reason;
        EXPECT_EQ(disk.deleteFile(c.name, reason), c.code) << c.name;
        // The reason text goes with failure alone, so a caller can tell from it whether there is
        // something to report.
        EXPECT_EQ(reason.empty(), c.code == file_error::kNone) << c.name;
    }
    EXPECT_FALSE(dir.exists("song.mod"));
    EXPECT_TRUE(dir.exists("mods"));
}

TEST_F(DiskFiles, RealPaths) {
    dir.makeDirectory("real");
    dir.writeFile("real/song.mod", "x");
    dir.makeSymlink("real/song.mod", "Alias.MOD");
    dir.makeSymlink("nowhere", "gone.mod");

    std::string path;
    EXPECT_EQ(disk.realPath("ALIAS.MOD", path), file_error::kNone);
    EXPECT_EQ(path, dir.at("real/song.mod"));
    EXPECT_EQ(disk.realPath("REAL/SONG.MOD", path), file_error::kNone);
    EXPECT_EQ(path, dir.at("real/song.mod"));
    EXPECT_EQ(disk.realPath("GONE.MOD", path), file_error::kFileNotFound);
    // A name that names nothing is one answer, whatever part is missing.
    EXPECT_EQ(disk.realPath("NOWHERE/X.MOD", path), file_error::kFileNotFound);
}

// The lowest free number is handed out: with 1 to 3 open it is 4, and after 2 is closed it is 2
// again. Opening the same file three times gives three descriptors, each with its own number.
TEST_F(DiskFiles, FileNumbersAreReusedAndClosed) {
    dir.writeFile("song.mod", "x");
    const Descriptors before = openDescriptors();
    EXPECT_EQ(disk.freeFileNumber(), 1);
    std::vector<int> fds;
    for (FileNumber number = 1; number <= 3; ++number) {
        fds.push_back(openedBy(disk, &PosixDiskServices::openForReading, "SONG.MOD", number).fd);
        ASSERT_GE(fds.back(), 0) << number;
    }
    EXPECT_EQ(disk.freeFileNumber(), 4);
    EXPECT_EQ(disk.closeFile(2), file_error::kNone);
    EXPECT_EQ(::fcntl(fds[1], F_GETFD), -1);
    EXPECT_EQ(disk.freeFileNumber(), 2);
    // Closing a number twice, or one that was never opened, is no error, so clean-up code need not
    // know what is still open.
    EXPECT_EQ(disk.closeFile(2), file_error::kNone);
    EXPECT_EQ(disk.closeFile(7), file_error::kNone);

    // Opening a number in use closes what it stood for.
    const OpenDescriptor other = openedBy(disk, kCreateExclusive, "OTHER.MOD", 1);
    ASSERT_GE(other.fd, 0);
    EXPECT_EQ(::fcntl(fds[0], F_GETFD), -1);
    EXPECT_EQ(other.target, kernelPath(dir.at("OTHER.MOD")));

    disk.closeAll();
    EXPECT_EQ(::fcntl(fds[2], F_GETFD), -1);
    EXPECT_EQ(::fcntl(other.fd, F_GETFD), -1);
    // Comparing the whole set also catches the extra descriptors an open holds beside the file's
    // own, such as those of directories.
    EXPECT_EQ(openDescriptors(), before);
    EXPECT_EQ(disk.freeFileNumber(), 1);
}

TEST_F(DiskFiles, NumbersThatAreNotOpenAreRefused) {
    std::vector<std::uint8_t> buffer(4);
    std::int64_t length = 0;
    EXPECT_EQ(disk.readBlock(5, buffer), file_error::kBadFileNumber);
    EXPECT_EQ(disk.writeBlock(5, buffer), file_error::kBadFileNumber);
    EXPECT_EQ(disk.fileLength(5, length), file_error::kBadFileNumber);
    EXPECT_EQ(disk.syncFile(5), file_error::kBadFileNumber);
    bool made = true;
    // 0 is no file number. It has to be refused before the file is made, or an empty ZERO.MOD
    // would be left that no number stands for.
    EXPECT_EQ(disk.createExclusive("ZERO.MOD", 0, made), file_error::kBadFileNumber);
    EXPECT_FALSE(made);
    EXPECT_FALSE(dir.exists("ZERO.MOD"));
    // No song.mod exists here, yet the answer is the bad number and not a missing file: the number
    // is checked first.
    EXPECT_EQ(disk.openForReading("SONG.MOD", 0), file_error::kBadFileNumber);
}

// An empty name stands for the current directory, and a closing slash does no harm. Success leaves
// the reason empty; a failure fills it with the system's own text for the error, apart from the
// code returned.
TEST_F(DiskFiles, DirectorySyncTakesAnyDirectoryAndNamesTheReasonOfAFailure) {
    dir.makeDirectory("sub");
    std::string reason;
    EXPECT_EQ(disk.syncDirectory("", reason), file_error::kNone);
    EXPECT_EQ(disk.syncDirectory(dir.at("sub"), reason), file_error::kNone);
    EXPECT_EQ(disk.syncDirectory(dir.path() + "/", reason), file_error::kNone);
    EXPECT_EQ(reason, "");
    EXPECT_EQ(disk.syncDirectory(dir.at("gone"), reason), file_error::kFileNotFound);
    EXPECT_EQ(reason, "No such file or directory");
    dir.writeFile("plain", "x");
    EXPECT_EQ(disk.syncDirectory(dir.at("plain"), reason), file_error::kPathNotFound);
    EXPECT_EQ(reason, "Not a directory");
}

// What another process may do to an open input between its opening and
// the end of the copy, and what the check makes of it.
TEST_F(DiskFiles, AnOpenFileChangedByAnotherProcessIsNoticed) {
    const std::string module(4000, 'm');
    struct Case {
        const char* what;
        void (*change)(const std::string& path);
        // The length the caller found earlier, which the check holds against the file as it is
        // now. In the last case it is 4001 for a file of 4000 bytes, which must fail though nobody
        // touched the file.
        std::int64_t measured;
        FileErrorCode code;
    };
    const Case cases[] = {
        {"left alone", [](const std::string&) {}, 4000, file_error::kNone},
        {"read only", [](const std::string& path) { (void)::access(path.c_str(), R_OK); }, 4000,
         file_error::kNone},
        {"shortened", [](const std::string& path) { ASSERT_EQ(::truncate(path.c_str(), 3000), 0); },
         4000, file_error::kDeviceIo},
        {"given another time",
         [](const std::string& path) {
             // The first entry, the access time, is left as it is; the second sets the
             // modification time. The length stays 4000, so this change can be noticed by the time
             // alone.
             const timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
             ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
         },
         4000, file_error::kDeviceIo},
        {"measured longer than it is", [](const std::string&) {}, 4001, file_error::kDeviceIo},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Written anew for each case, so a file shortened to 3000 bytes or given another time does
        // not carry over into the next one.
        dir.writeFile("song.mod", module);
        ASSERT_EQ(disk.openForReading("SONG.MOD", 1), file_error::kNone);
        c.change(dir.at("song.mod"));
        EXPECT_EQ(disk.checkUnchanged(1, c.measured), c.code);
        disk.closeAll();
    }
    EXPECT_EQ(disk.checkUnchanged(1, 0), file_error::kBadFileNumber);
}

// The descriptor's number is kept outside the block, so that after the destructor has run fcntl
// can be asked about it: -1 means it is closed. The set comparison covers what else the object had
// held.
TEST_F(DiskFiles, DestructionClosesEverything) {
    dir.writeFile("song.mod", "x");
    const Descriptors before = openDescriptors();
    int fd = -1;
    {
        PosixDiskServices scoped;
        fd = openedBy(scoped, &PosixDiskServices::openForReading, "SONG.MOD", 1).fd;
        ASSERT_GE(fd, 0);
        // Syncing must work on a file opened just for reading as well.
        ASSERT_EQ(scoped.syncFile(1), file_error::kNone);
    }
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
    EXPECT_EQ(openDescriptors(), before);
}

}  // namespace
}  // namespace quillfern
