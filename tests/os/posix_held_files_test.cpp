// What the disk services hold to the end of a run: the locks that keep a
// second run off, the input watched for another writer, and the directory
// the work file was made in, wherever it goes.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "os/posix_disk_services.h"
#include "os/posix_interrupts.h"
#include "support/temp_dir.h"

namespace quillfern {
namespace {

using testing::CurrentDirectoryScope;
using testing::TempDir;

std::vector<std::uint8_t> bytes(std::size_t count) { return std::vector<std::uint8_t>(count, 'x'); }

// Whether `disk` finds `kind` of lock on the file open as `number` taken.
bool refused(PosixDiskServices& disk, FileNumber number, LockKind kind) {
    bool otherRun = false;
    EXPECT_EQ(disk.lockFile(number, kind, otherRun), file_error::kNone);
    return otherRun;
}

bool refusedNamed(PosixDiskServices& disk, const std::string& path, LockKind kind) {
    bool otherRun = false;
    EXPECT_EQ(disk.lockFileNamed(path, kind, otherRun), file_error::kNone);
    return otherRun;
}

// Two services stand for two runs: flock keeps them apart however the
// file is named, and a run's own locks never stand in its own way.
TEST(HeldFiles, LocksKeepASecondRunOffWhateverTheFilesName) {
    TempDir dir;
    CurrentDirectoryScope inside(dir.path());
    dir.writeFile("SONG.MOD", "song");
    dir.writeFile("OTHER.MOD", "other");
    ASSERT_EQ(::link(dir.at("SONG.MOD").c_str(), dir.at("HARD.MOD").c_str()), 0);
    PosixDiskServices first;
    PosixDiskServices second;
    ASSERT_EQ(first.openForReading("SONG.MOD", 1), file_error::kNone);
    ASSERT_EQ(second.openForReading("SONG.MOD", 1), file_error::kNone);
    // Both may read it; neither may then replace it.
    EXPECT_FALSE(refused(first, 1, LockKind::Shared));
    EXPECT_FALSE(refused(second, 1, LockKind::Shared));
    EXPECT_TRUE(refused(second, 1, LockKind::Exclusive));
    // Held past the close of the number, until closeAll.
    EXPECT_EQ(first.closeFile(1), file_error::kNone);
    EXPECT_TRUE(refused(second, 1, LockKind::Exclusive));
    first.closeAll();
    EXPECT_FALSE(refused(second, 1, LockKind::Exclusive));
    // The input under another name is the input: its own lock changes kind.
    ASSERT_EQ(first.openForReading("OTHER.MOD", 1), file_error::kNone);
    EXPECT_FALSE(refused(first, 1, LockKind::Shared));
    EXPECT_FALSE(refusedNamed(first, "OTHER.MOD", LockKind::Exclusive));
    EXPECT_TRUE(refusedNamed(second, "OTHER.MOD", LockKind::Shared));
    EXPECT_TRUE(refusedNamed(first, "HARD.MOD", LockKind::Exclusive));
    // A new file under the name is locked anew, the old one still held.
    dir.writeFile("NEW.MOD", "new");
    ASSERT_EQ(std::rename(dir.at("NEW.MOD").c_str(), dir.at("OTHER.MOD").c_str()), 0);
    EXPECT_FALSE(refusedNamed(second, "OTHER.MOD", LockKind::Exclusive));
    EXPECT_TRUE(refusedNamed(first, "OTHER.MOD", LockKind::Exclusive));
    // Nothing under a name: nothing to lock, and no refusal.
    EXPECT_FALSE(refusedNamed(first, "GONE.MOD", LockKind::Exclusive));
}

// The work file's directory is renamed after the work file was made: the
// rename, the sync and the removal happen there all the same, and where
// it stands now is known.
TEST(HeldFiles, TheWorkDirectoryIsHeldWhereverItGoes) {
    TempDir dir;
    CurrentDirectoryScope inside(dir.path());
    dir.makeDirectory("out");
    PosixDiskServices disk;
    bool made = false;
    ASSERT_EQ(disk.createExclusive("out/WORK.MOD", 1, made), file_error::kNone);
    ASSERT_EQ(disk.createExclusive("out/OTHER.MOD", 2, made), file_error::kNone);
    std::string now;
    EXPECT_EQ(disk.whereNow("out/", now), file_error::kNone);
    EXPECT_EQ(now, "out/");
    ASSERT_EQ(std::rename(dir.at("out").c_str(), dir.at("moved").c_str()), 0);
    dir.makeDirectory("out");
    EXPECT_EQ(disk.writeBlock(1, bytes(10)), file_error::kNone);
    std::string left;
    EXPECT_EQ(disk.renameFile("out/WORK.MOD", "out/X.MOD", left), file_error::kNone);
    std::string reason;
    EXPECT_EQ(disk.deleteFile("out/OTHER.MOD", reason), file_error::kNone);
    EXPECT_EQ(disk.syncDirectory("out/", reason), file_error::kNone);
    EXPECT_TRUE(dir.exists("moved/X.MOD"));
    EXPECT_FALSE(dir.exists("moved/WORK.MOD"));
    EXPECT_FALSE(dir.exists("moved/OTHER.MOD"));
    EXPECT_FALSE(dir.exists("out/X.MOD"));
    EXPECT_EQ(disk.whereNow("out/", now), file_error::kNone);
    EXPECT_EQ(now, dir.at("moved") + "/");
    // A name another program made first is never replaced, and says so.
    dir.writeFile("moved/TAKEN.MOD", "theirs");
    ASSERT_EQ(disk.createExclusive("out/WORK2.MOD", 3, made), file_error::kNone);
    EXPECT_EQ(disk.renameFile("out/WORK2.MOD", "out/TAKEN.MOD", left), file_error::kFileExists);
    EXPECT_EQ(disk.failureDetail(file_error::kFileExists).reason,
              "another program made this name first");
    EXPECT_EQ(dir.readFile("moved/TAKEN.MOD"), "theirs");
    // Removed, the directory is found nowhere.
    disk.deleteFile("out/WORK2.MOD", reason);
    for (const char* name : {"moved/X.MOD", "moved/TAKEN.MOD"}) {
        ASSERT_EQ(::unlink(dir.at(name).c_str()), 0);
    }
    ASSERT_EQ(::rmdir(dir.at("moved").c_str()), 0);
    EXPECT_EQ(disk.whereNow("out/", now), file_error::kFileNotFound);
}

// A read that finds the end of the input before the length it had when it
// was opened is a changed input, final, never zeros; past that length a
// short file reads as zeros, as ever.
TEST(HeldFiles, AReadThatEndsBeforeTheLengthAtOpenIsAChangedInput) {
    TempDir dir;
    CurrentDirectoryScope inside(dir.path());
    dir.writeFile("SONG.MOD", std::string(4000, 's'));
    dir.writeFile("SHORT.MOD", std::string(600, 's'));
    PosixDiskServices disk;
    ASSERT_EQ(disk.openForReading("SONG.MOD", 1), file_error::kNone);
    ASSERT_EQ(disk.openForReading("SHORT.MOD", 2), file_error::kNone);
    bool made = false;
    ASSERT_EQ(disk.createExclusive("OUT.MOD", 3, made), file_error::kNone);
    ASSERT_EQ(::truncate(dir.at("SONG.MOD").c_str(), 1000), 0);
    std::vector<std::uint8_t> block(2000);
    EXPECT_EQ(disk.readBlock(1, block), file_error::kDeviceIo);
    EXPECT_TRUE(disk.failureDetail(file_error::kDeviceIo).inputChanged);
    std::size_t moved = 0;
    EXPECT_EQ(disk.copyBlock(1, 3, 3000, 1000, moved), file_error::kDeviceIo);
    EXPECT_TRUE(disk.failureDetail(file_error::kDeviceIo).inputChanged);
    EXPECT_EQ(moved, 1000u);
    std::vector<std::uint8_t> header(1084, 0xEE);
    EXPECT_EQ(disk.readBlock(2, header), file_error::kNone);
    EXPECT_EQ(header[599], 's');
    EXPECT_EQ(header[600], 0);
}

// The same for a copy long enough to go through the program's own pipe
// on ext4 and tmpfs: the whole steps before the end count, and nothing
// stands for the rest.
TEST(HeldFiles, ALongCopyThatEndsBeforeTheLengthAtOpenIsAChangedInput) {
    constexpr std::size_t kStep = 32767;
    TempDir dir;
    CurrentDirectoryScope inside(dir.path());
    dir.writeFile("SONG.MOD", std::string(300000, 's'));
    PosixDiskServices disk;
    ASSERT_EQ(disk.openForReading("SONG.MOD", 1), file_error::kNone);
    bool made = false;
    ASSERT_EQ(disk.createExclusive("OUT.MOD", 2, made), file_error::kNone);
    ASSERT_EQ(::truncate(dir.at("SONG.MOD").c_str(), 100000), 0);
    std::size_t moved = 0;
    EXPECT_EQ(disk.copyBlock(1, 2, 300000, kStep, moved), file_error::kDeviceIo);
    EXPECT_TRUE(disk.failureDetail(file_error::kDeviceIo).inputChanged);
    EXPECT_EQ(moved, 3 * kStep);
}

// Whether /proc/locks shows a read lease of this process.
bool holdsLease() {
    std::ifstream locks("/proc/locks");
    const std::string owner = " " + std::to_string(::getpid()) + " ";
    for (std::string line; std::getline(locks, line);) {
        if (line.find("LEASE") != std::string::npos && line.find(owner) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// SIGIO is the lease's break: it is answered at once, ends nothing and
// marks the input changed; any other SIGIO is an interrupt.
TEST(HeldFiles, ALeaseBreakMarksTheInputChangedAndEndsNothing) {
    TempDir dir;
    CurrentDirectoryScope inside(dir.path());
    dir.writeFile("SONG.MOD", std::string(4000, 's'));
    PosixInterrupts interrupts;
    PosixDiskServices disk;
    ASSERT_EQ(disk.openForReading("SONG.MOD", 1), file_error::kNone);
    EXPECT_EQ(disk.checkUnchanged(1, 4000), file_error::kNone);
    if (!holdsLease()) {
        GTEST_SKIP() << "no read lease granted here (/proc/sys/fs/leases-enable, the file system)";
    }
    // Another process opens the input for writing: it waits for the
    // lease's break, which this one answers at once.
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        const int fd = ::open("SONG.MOD", O_WRONLY | O_CLOEXEC);
        ::_exit(fd >= 0 ? 0 : 1);
    }
    int status = 0;
    while (::waitpid(writer, &status, 0) < 0 && errno == EINTR) {
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(holdsLease());
    EXPECT_EQ(interrupts.pendingSignal(), 0);
    EXPECT_EQ(disk.checkUnchanged(1, 4000), file_error::kDeviceIo);
    EXPECT_TRUE(disk.failureDetail(file_error::kDeviceIo).inputChanged);
    EXPECT_EQ(disk.checkStillNamesInput(dir.at("SONG.MOD")), file_error::kDeviceIo);
    ::kill(::getpid(), SIGIO);
    EXPECT_EQ(interrupts.pendingSignal(), SIGIO);
}

}  // namespace
}  // namespace quillfern
