// Out of memory is one ending, whatever ran out: an allocation, the
// transfer buffer, or the system in the middle of a call. The message
// and its line for a script, status 1, the closing line, and no output.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modbuild/module_builder.h"
#include "support/bytes_text.h"
#include "support/fault_helpers.h"
#include "support/module_compare.h"
#include "support/report_text.h"
#include "support/temp_dir.h"
#include "support/test_rig.h"

namespace quillfern {
namespace {

using testing::reportText;

using testing::CurrentDirectoryScope;
using testing::TempDir;
using testing::TestRig;
using Words = std::vector<std::string>;

constexpr std::string_view kMessage = testing::kOutOfMemoryLine;

// The row that begins with `text`, or 0.
int rowStartingWith(const Console& console, std::string_view text) {
    for (int row = 1; row <= kScreenRows; ++row) {
        if (console.rowText(row).starts_with(text)) {
            return row;
        }
    }
    return 0;
}

TEST(OutOfMemory, ACallWithoutMemoryEndsTheRunAsEveryOtherLackOfMemory) {
    struct Case {
        DiskOperation op;
        int skip;
        bool inPlace;
        bool outputExists = false;  // the output is searched for only then
    };
    const Case cases[] = {
        {DiskOperation::CurrentDirectory, 0, false},
        {DiskOperation::FindFirst, 0, false},
        {DiskOperation::SpelledOnDisk, 0, false},
        {DiskOperation::FindFirst, 1, false, true},
        {DiskOperation::RealPath, 0, true},
        {DiskOperation::FreeSpace, 0, false},
        {DiskOperation::OpenForReading, 0, true},
        {DiskOperation::ReadBlock, 0, false},
        {DiskOperation::CheckFinalName, 0, true},
        {DiskOperation::CreateExclusive, 0, false},
        {DiskOperation::WriteBlock, 1, true},
        {DiskOperation::CopyBlock, 0, false},
        {DiskOperation::CopyPermissions, 0, true},
        {DiskOperation::ApplyDefaultPermissions, 0, false},
        {DiskOperation::SyncFile, 0, true},
        {DiskOperation::CloseFile, 1, false},
        {DiskOperation::RenameFile, 0, false},
        {DiskOperation::ReplaceFile, 0, true},
    };
    const std::string module = testing::text(modbuild::standardModule(2, 3000));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(operationName(c.op)) + " " + std::to_string(c.skip) +
                     (c.inPlace ? " in place" : " new output"));
        TempDir dir;
        dir.writeFile("SONG.MOD", module);
        if (c.outputExists) {
            dir.writeFile("out.mod", module);
        }
        TestRig rig;
        rig.keyboard.type("\r");
        rig.disk.failOn(c.op, FaultSeam::kOutOfMemory, c.skip);
        CurrentDirectoryScope scope(dir.path());
        const RunResult result =
            rig.run(c.inPlace ? Words{"song", "1", "2"} : Words{"song", "out", "1", "2"});
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_TRUE(result.failureReport.empty());
        EXPECT_EQ(reportText(result.stopReport), "quillfern: " + std::string(kMessage));
        const int row = rowStartingWith(rig.console, kMessage);
        ASSERT_GT(row, 0) << "no message";
        EXPECT_TRUE(rig.console.rowText(row + 2).starts_with("End of program."));
        EXPECT_GT(rowStartingWith(rig.console, "  Thank you for using"), row);
        EXPECT_EQ(rowStartingWith(rig.console, "Unexpected error"), 0);
        EXPECT_TRUE(dir.readFile("SONG.MOD") == module);
        const Words left = c.outputExists ? Words{"SONG.MOD", "out.mod"} : Words{"SONG.MOD"};
        EXPECT_EQ(testing::directoryEntries(dir.path()), left);
    }
}

// Closing the files is the last thing a run does before its closing line;
// even there, no memory is the same ending, and the closing line follows.
TEST(OutOfMemory, ClosingTheFilesWithoutMemoryStillEndsWithTheClosingLine) {
    TempDir dir;
    const std::vector<std::uint8_t> bytes = modbuild::standardModule(2, 3000);
    dir.writeFile("SONG.MOD", bytes);
    TestRig rig;
    // No room stops the run with the input open; the closing sequence
    // closes it.
    rig.disk.setFreeSpace(10);
    rig.disk.failOn(DiskOperation::CloseFile, FaultSeam::kOutOfMemory);
    CurrentDirectoryScope scope(dir.path());
    const RunResult result = rig.run({"song", "out", "1", "2"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(reportText(result.stopReport), "quillfern: " + std::string(kMessage));
    const int noRoom = rowStartingWith(rig.console, "Insufficient disk space");
    const int noMemory = rowStartingWith(rig.console, kMessage);
    ASSERT_GT(noRoom, 0);
    EXPECT_GT(noMemory, noRoom);
    EXPECT_GT(rowStartingWith(rig.console, "  Thank you for using"), noMemory);
    EXPECT_EQ(testing::directoryEntries(dir.path()), Words{"SONG.MOD"});
}

}  // namespace
}  // namespace quillfern
