/*
 * Checks the fault-injecting disk layer by running it over the POSIX service on real files in a
 * temporary directory. A typical test arms rules on the seam, makes calls through it, then
 * compares the returned codes with what the directory holds and what the call log recorded. The
 * seam and the service under it share open file numbers and positions, so a test can ask the
 * service directly whether an injected failure left anything behind. Rules count calls from the
 * moment they are set, so they must be armed before the calls they are meant to hit.
 */
#include "support/fault_seam.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <ostream>
#include <string>
#include <vector>

#include "support/posix_services.h"
#include "support/temp_dir.h"

namespace quillfern {

// Failed comparisons of the call log show the call, not its bytes.
void PrintTo(const DiskCall& call, std::ostream* out) {
    *out << operationName(call.op) << "(\"" << call.name << "\", \"" << call.secondName
         << "\", number " << call.number << ", " << call.byteCount << " bytes) -> " << call.code
         << (call.injected ? " injected" : "");
}

namespace {

using testing::CurrentDirectoryScope;
using testing::TempDir;

// Member order matters here: the directory must exist before the scope enters it, and the service
// before the seam that holds a reference to it. Destruction runs the other way, so the scope ends
// before the directory object goes.
class FaultSeamTest : public ::testing::Test {
protected:
    // The file is created in lower case while many tests ask for SONG.MOD, so they also rely on
    // the service matching names without regard to case. Its eight distinct bytes let a test tell
    // from the content which position a read started at.
    FaultSeamTest() : inside(dir.path()), seam(real) { dir.writeFile("song.mod", "abcdefgh"); }

    // Reduces the log to one flag per logged call, in call order, so a test can compare the
    // pattern of failures in a single check.
    std::vector<bool> injectedFlags() const {
        std::vector<bool> flags;
        for (const DiskCall& call : seam.calls()) {
            flags.push_back(call.injected);
        }
        return flags;
    }

    TempDir dir;
    CurrentDirectoryScope inside;
    PosixDiskServices real;
    FaultSeam seam;
};

TEST_F(FaultSeamTest, RuleFailsTheChosenCallsAndPassesTheOthers) {
    ASSERT_EQ(seam.openForReading("SONG.MOD", 1), file_error::kNone);
    // Drops the open from the log, so the flags compared below line up with the four reads.
    seam.clearCalls();
    // Skip 1 and times 2: the first read passes, the second and third fail with 72, and the fourth
    // passes again.
    seam.failOn(DiskOperation::ReadBlock, file_error::kMediaError, 1, 2);

    std::vector<FileErrorCode> codes;
    std::vector<std::string> contents;
    for (int i = 0; i < 4; ++i) {
        std::vector<std::uint8_t> buffer(2, '-');
        codes.push_back(seam.readBlock(1, buffer));
        contents.emplace_back(buffer.begin(), buffer.end());
    }
    EXPECT_EQ(codes, (std::vector<FileErrorCode>{0, 72, 72, 0}));
    // A failed call never reached the file: the buffer is untouched and the
    // position has not moved.
    EXPECT_EQ(contents, (std::vector<std::string>{"ab", "--", "--", "cd"}));
    EXPECT_EQ(injectedFlags(), (std::vector<bool>{false, true, true, false}));
}

// A run of blocks counts block by block: the rule's block fails, the ones
// before it arrive for real, and the position stands behind them, so the
// block that failed comes next, alone, as its own call.
TEST_F(FaultSeamTest, ARunOfBlocksFailsAtTheBlockARuleFallsOn) {
    ASSERT_EQ(seam.openForReading("SONG.MOD", 1), file_error::kNone);
    bool made = false;
    ASSERT_EQ(seam.createExclusive("COPY.MOD", 2, made), file_error::kNone);
    seam.clearCalls();
    // In steps of 2 the blocks start at bytes 0, 2 and 4. Skipping two makes the third one fail,
    // so 4 bytes arrive.
    seam.failOn(DiskOperation::ReadBlock, file_error::kDeviceIo, 2);
    seam.failOn(DiskOperation::WriteBlock, file_error::kDiskFull, 1);

    std::vector<std::uint8_t> blocks(8, '-');
    // Starts at a value no run here can give, so the check below proves that the call set it.
    std::size_t done = 99;
    EXPECT_EQ(seam.readBlocks(1, blocks, 2, done), file_error::kDeviceIo);
    EXPECT_EQ(done, 4u);
    EXPECT_EQ(std::string(blocks.begin(), blocks.begin() + 4), "abcd");
    std::vector<std::uint8_t> next(2, '-');
    EXPECT_EQ(seam.readBlock(1, next), file_error::kNone);
    EXPECT_EQ(std::string(next.begin(), next.end()), "ef");

    // Only the first block, "ab", reaches the file before the second fails. The position then
    // stands at 2, where the next call puts "ef", giving "abef".
    EXPECT_EQ(seam.writeBlocks(2, blocks, 2, done), file_error::kDiskFull);
    EXPECT_EQ(done, 2u);
    EXPECT_EQ(seam.writeBlocks(2, next, 2, done), file_error::kNone);
    EXPECT_EQ(done, 2u);
    EXPECT_EQ(dir.readFile("COPY.MOD"), "abef");

    // Logged as the calls they were, with their size and their step.
    const std::vector<DiskCall> calls = seam.calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].byteCount, 8u);
    EXPECT_EQ(calls[0].stepSize, 2u);
    EXPECT_TRUE(calls[0].injected);
    EXPECT_EQ(calls[2].op, DiskOperation::WriteBlock);
    EXPECT_TRUE(calls[2].injected);
    EXPECT_FALSE(calls[3].injected);
}

TEST_F(FaultSeamTest, InjectedFailuresLeaveTheDiskAlone) {
    seam.failOn(DiskOperation::CreateExclusive, file_error::kDiskFull);
    seam.failOn(DiskOperation::DeleteFile, file_error::kPathFileAccess);
    seam.failOn(DiskOperation::RenameFile, file_error::kOtherDevice);
    // Starts as true so that the false checked below must come from the failed call itself.
    bool made = true;
    EXPECT_EQ(seam.createExclusive("NEW.MOD", 1, made), file_error::kDiskFull);
    EXPECT_FALSE(made);
    std::string reason;
    EXPECT_EQ(seam.deleteFile("song.mod", reason), file_error::kPathFileAccess);
    EXPECT_EQ(reason, "injected fault (code 75)");
    std::string left;
    EXPECT_EQ(seam.renameFile("song.mod", "MOVED.MOD", left), file_error::kOtherDevice);
    EXPECT_FALSE(dir.exists("NEW.MOD"));
    EXPECT_EQ(dir.readFile("song.mod"), "abcdefgh");
    EXPECT_FALSE(dir.exists("MOVED.MOD"));
    // Asked of the real service, past the seam: the refused creation did not take number 1.
    EXPECT_EQ(real.freeFileNumber(), 1);

    // Each rule was spent on its one call.
    EXPECT_EQ(seam.deleteFile("song.mod", reason), file_error::kNone);
    EXPECT_FALSE(dir.exists("song.mod"));
}

// A call the system could not make for want of memory throws, as an
// allocation does, and never reaches the disk; a removal only says so.
TEST_F(FaultSeamTest, OutOfMemoryThrowsExceptFromARemoval) {
    seam.failOn(DiskOperation::CreateExclusive, FaultSeam::kOutOfMemory);
    seam.failOn(DiskOperation::DeleteFile, FaultSeam::kOutOfMemory);
    bool made = true;
    EXPECT_THROW(seam.createExclusive("NEW.MOD", 1, made), std::bad_alloc);
    EXPECT_FALSE(made);
    EXPECT_FALSE(dir.exists("NEW.MOD"));
    std::string reason;
    // A removal reports the shortage as a device error, since it must not throw. The other rule's
    // creation threw, yet it still stands first in the log with the out-of-memory code.
    EXPECT_EQ(seam.deleteFile("song.mod", reason), file_error::kDeviceIo);
    EXPECT_TRUE(dir.exists("song.mod"));
    EXPECT_EQ(seam.calls().front().code, FaultSeam::kOutOfMemory);
    EXPECT_EQ(seam.createExclusive("NEW.MOD", 1, made), file_error::kNone);
    EXPECT_TRUE(made);
}

// A creation that fails after its file was made leaves the file for the
// caller to remove, and says so.
TEST_F(FaultSeamTest, ACreationCanFailAfterMakingItsFile) {
    seam.failAfterCreating(file_error::kTooManyFiles, 1);
    bool made = false;
    ASSERT_EQ(seam.createExclusive("FIRST.MOD", 1, made), file_error::kNone);
    EXPECT_TRUE(made);
    EXPECT_EQ(seam.createExclusive("SECOND.MOD", 2, made), file_error::kTooManyFiles);
    EXPECT_TRUE(made);
    EXPECT_TRUE(dir.exists("SECOND.MOD"));
    // The number was given back: nothing stays open of it.
    std::int64_t length = 0;
    EXPECT_EQ(real.fileLength(2, length), file_error::kBadFileNumber);
    // The file left by the failed creation is still there, so an exclusive creation is refused.
    // This time `made` is false, because this call did not create it.
    EXPECT_EQ(seam.createExclusive("SECOND.MOD", 2, made), file_error::kFileExists);
    EXPECT_FALSE(made);
}

TEST_F(FaultSeamTest, AHookRunsOnceJustBeforeItsCallReachesTheDisk) {
    ASSERT_EQ(seam.openForReading("SONG.MOD", 1), file_error::kNone);
    int runs = 0;
    // With a skip of 1 the first call sees 8 bytes. The action shortens the file just before the
    // second, which sees 3, and the third sees 3 without another run.
    seam.beforeCall(
        DiskOperation::FileLength,
        [&] {
            ++runs;
            dir.writeFile("song.mod", "abc");
        },
        1);
    std::vector<std::int64_t> lengths;
    for (int i = 0; i < 3; ++i) {
        std::int64_t length = 0;
        EXPECT_EQ(seam.fileLength(1, length), file_error::kNone);
        lengths.push_back(length);
    }
    EXPECT_EQ(lengths, (std::vector<std::int64_t>{8, 3, 3}));
    EXPECT_EQ(runs, 1);
}

TEST_F(FaultSeamTest, AnInjectedDirectorySyncFailureGivesItsReason) {
    seam.failOn(DiskOperation::SyncDirectory, file_error::kDeviceIo);
    std::string reason;
    EXPECT_EQ(seam.syncDirectory(dir.path(), reason), file_error::kDeviceIo);
    EXPECT_EQ(reason, "injected fault (code 57)");
    reason.clear();
    EXPECT_EQ(seam.syncDirectory(dir.path(), reason), file_error::kNone);
    EXPECT_EQ(reason, "");
}

// Both of the first two rules count call one, and the earlier wins with 57. The second rule has
// one failure left for call two, 61. Call three passes, the third rule, having skipped three,
// gives 72 on call four, and call five passes.
TEST_F(FaultSeamTest, RulesForOneOperationCountOnTheirOwn) {
    seam.failOn(DiskOperation::SyncFile, file_error::kDeviceIo, 0, 1);
    seam.failOn(DiskOperation::SyncFile, file_error::kDiskFull, 0, 2);
    seam.failOn(DiskOperation::SyncFile, file_error::kMediaError, 3);
    ASSERT_EQ(seam.openForReading("SONG.MOD", 1), file_error::kNone);
    std::vector<FileErrorCode> codes;
    for (int i = 0; i < 5; ++i) {
        codes.push_back(seam.syncFile(1));
    }
    EXPECT_EQ(codes, (std::vector<FileErrorCode>{57, 61, 0, 72, 0}));
}

TEST_F(FaultSeamTest, LookupsFailWithTheirCodes) {
    // The search writes its match into this record, so it has to outlive the searches below.
    FindRecord found;
    seam.setFindArea(found);
    seam.failOn(DiskOperation::CurrentDirectory, file_error::kFileNotFound);
    seam.failOn(DiskOperation::FindFirst, file_error::kDeviceIo);
    seam.failOn(DiskOperation::SpelledOnDisk, file_error::kPathFileAccess);
    seam.failOn(DiskOperation::FindNext, file_error::kFileNotFound);
    std::string path;
    EXPECT_EQ(seam.currentDirectory(path), file_error::kFileNotFound);
    EXPECT_EQ(seam.findFirst("SONG.MOD", searchAttributeMask), file_error::kDeviceIo);
    EXPECT_EQ(found.name, "");
    std::string spelled;
    EXPECT_EQ(seam.spelledOnDisk("SONG.MOD", spelled), file_error::kPathFileAccess);

    EXPECT_EQ(seam.currentDirectory(path), file_error::kNone);
    EXPECT_EQ(path, dir.path());
    EXPECT_EQ(seam.findFirst("SONG.MOD", searchAttributeMask), file_error::kNone);
    EXPECT_EQ(found.name, "song.mod");
    // The rule set above was still waiting for this call. With no code to return, the failure
    // shows as a plain no.
    EXPECT_FALSE(seam.findNext());
    EXPECT_EQ(seam.spelledOnDisk("SONG.MOD", spelled), file_error::kNone);
    EXPECT_EQ(spelled, "song.mod");
}

TEST_F(FaultSeamTest, FreeSpaceIsChosenByTheTest) {
    std::uint64_t realBytes = 0;
    ASSERT_EQ(real.freeSpace("", realBytes), file_error::kNone);
    std::uint64_t bytes = 0;
    EXPECT_EQ(seam.freeSpace("", bytes), file_error::kNone);
    // Other processes may use or release space between the two queries, so the answers may differ
    // by up to 64 MiB.
    EXPECT_NEAR(static_cast<double>(bytes), static_cast<double>(realBytes), 64.0 * (1 << 20));

    seam.setFreeSpace(1000);
    // This directory does not exist, so an answer of 1000 shows that the real service was not
    // asked. Once the chosen size is dropped, the same name gives a file-not-found error.
    EXPECT_EQ(seam.freeSpace("NOWHERE/", bytes), file_error::kNone);
    EXPECT_EQ(bytes, 1000u);

    seam.failOn(DiskOperation::FreeSpace, file_error::kDiskNotReady);
    EXPECT_EQ(seam.freeSpace("", bytes), file_error::kDiskNotReady);
    seam.passThroughFreeSpace();
    EXPECT_EQ(seam.freeSpace("NOWHERE/", bytes), file_error::kFileNotFound);
}

TEST_F(FaultSeamTest, LogShowsEveryOperationInOrder) {
    seam.failOn(DiskOperation::WriteBlock, file_error::kDiskFull);
    const FileNumber number = seam.freeFileNumber();
    bool made = false;
    ASSERT_EQ(seam.createExclusive("WORK.MOD", number, made), file_error::kNone);
    const std::vector<std::uint8_t> block(300, 'x');
    seam.writeBlock(number, block);
    seam.closeFile(number);
    std::string left;
    seam.renameFile("WORK.MOD", "song.mod", left);
    seam.replaceFile("WORK.MOD", "SONG.MOD");

    using Op = DiskOperation;
    // The rename gives 58 because its target exists, which leaves WORK.MOD in place for the
    // replacement that follows. The step size is left out and defaults to 0, as these calls move
    // no runs of blocks.
    const std::vector<DiskCall> expected{
        {Op::FreeFileNumber, "", "", 1, 0, 0, false},
        {Op::CreateExclusive, "WORK.MOD", "", 1, 0, 0, false},
        {Op::WriteBlock, "", "", 1, 300, 61, true},
        {Op::CloseFile, "", "", 1, 0, 0, false},
        {Op::RenameFile, "WORK.MOD", "song.mod", 0, 0, 58, false},
        {Op::ReplaceFile, "WORK.MOD", "SONG.MOD", 0, 0, 0, false},
    };
    EXPECT_EQ(seam.calls(), expected);
    EXPECT_EQ(seam.callCount(Op::WriteBlock), 1);
    // The injected write stored nothing, so the file that replaced song.mod is empty.
    EXPECT_EQ(dir.readFile("song.mod"), "");
}

}  // namespace
}  // namespace quillfern
