// What a run leaves behind: a file it made is removed on every way out,
// also when the call right after its creation fails; one that cannot be
// removed is said after the closing line, and then a completed run ends
// with status 1. Everything the new file carries is set before its sync.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dos_screens/screen_rows.h"
#include "modbuild/module_builder.h"
#include "support/bytes_text.h"
#include "support/fault_helpers.h"
#include "support/module_compare.h"
#include "support/report_text.h"
#include "support/screen_text.h"
#include "support/temp_dir.h"
#include "support/test_rig.h"

namespace quillfern {
namespace {

using testing::reportText;

using testing::CurrentDirectoryScope;
using testing::TempDir;
using testing::TestRig;
using testing::trimmedRow;
using Words = std::vector<std::string>;

using testing::text;

std::string screenText(const Console& console) {
    std::string all;
    for (const std::string& row : testing::trimmedRows(console, 1, kScreenRows)) {
        all += row + "\n";
    }
    return all;
}

struct CleanRun {
    modbuild::ModuleRecipe recipe = modbuild::standardRecipe(2, 3000);
    std::string module = text(modbuild::buildModule(recipe));
    std::string swapped = text(testing::swappedModule(recipe, 1, 2));
    TempDir dir;
    TestRig rig;
    RunResult result;

    CleanRun() { dir.writeFile("SONG.MOD", module); }
    void go(const Words& words, const std::string& where = "") {
        rig.keyboard.type("\r");
        CurrentDirectoryScope scope(where.empty() ? dir.path() : dir.at(where));
        result = rig.run(words);
    }
    std::vector<std::string> created() const {
        std::vector<std::string> names;
        for (const DiskCall& call : rig.disk.calls()) {
            if (call.op == DiskOperation::CreateExclusive) {
                names.push_back(call.name);
            }
        }
        return names;
    }
};

// The creation fails after its file was made (a descriptor call on it):
// the file goes at once, and a repeat makes it again under its name.
TEST(CleanUp, AFileMadeByAFailedCreationIsRemovedAndMadeAgain) {
    CleanRun run;
    run.rig.disk.failAfterCreating(file_error::kTooManyFiles);
    run.go({"song", "out", "1", "2"});
    EXPECT_EQ(run.result.exitStatus, 0);
    EXPECT_EQ(trimmedRow(run.rig.console, kMessageRow), testing::kTooManyFilesRetryLine);
    EXPECT_EQ(run.created(), (Words{"Qlf Fern.NST", "Qlf Fern.NST"}));
    EXPECT_TRUE(run.dir.readFile("OUT.MOD") == run.swapped);
    EXPECT_EQ(testing::directoryEntries(run.dir.path()), (Words{"OUT.MOD", "SONG.MOD"}));
    EXPECT_TRUE(run.result.warnings.empty());
}

// Whether the failure ends the run in the handler or, with no memory
// left, in the out-of-memory ending.
TEST(CleanUp, AFileMadeByACreationThatEndsTheRunIsRemoved) {
    for (FileErrorCode code :
         {FileErrorCode(file_error::kPermissionDenied), FaultSeam::kOutOfMemory}) {
        SCOPED_TRACE(code);
        CleanRun run;
        run.rig.disk.failAfterCreating(code);
        run.go({"song", "1", "2"});
        EXPECT_EQ(run.result.exitStatus, 1);
        EXPECT_EQ(trimmedRow(run.rig.console, kMessageRow),
                  code == FaultSeam::kOutOfMemory ? "" : testing::kPermissionDeniedLine);
        EXPECT_TRUE(run.dir.readFile("SONG.MOD") == run.module);
        EXPECT_EQ(testing::directoryEntries(run.dir.path()), Words{"SONG.MOD"});
    }
}

// Each way a work file can stay: the removal after a failed creation, the
// discarding of an incomplete output, in the current directory and in
// one the user named. The line names it as the user can reach it.
TEST(CleanUp, AWorkFileThatCannotBeRemovedIsSaidAfterTheClosingLine) {
    struct Case {
        const char* what;
        Words words;
        std::string where;  // the run's directory within the test's
        bool failAfterCreating;
        DiskOperation fails;
        FileErrorCode code;
        int exitStatus;
        std::string left;  // the work file that stays, within the test's directory
        std::string line;
    };
    const std::string reason = ": could not be removed: injected fault (code 57)";
    const Case cases[] = {
        {"a failed creation that ends the run",
         {"song", "out", "1", "2"},
         "",
         true,
         DiskOperation::CreateExclusive,
         0,
         1,
         "Qlf Fern.NST",
         "quillfern: Qlf Fern.NST" + reason},
        {"a full disk, in place",
         {"song", "1", "2"},
         "",
         false,
         DiskOperation::WriteBlock,
         61,
         1,
         "Qlf Fern.MOD",
         "quillfern: Qlf Fern.MOD" + reason},
        {"a full disk in a named directory",
         {"song", "sub/out", "1", "2"},
         "",
         false,
         DiskOperation::CopyBlock,
         61,
         1,
         "sub/Qlf Fern.NST",
         "quillfern: sub/Qlf Fern.NST" + reason},
        {"a full disk upwards",
         {"../song", "../sub/out", "1", "2"},
         "sub",
         false,
         DiskOperation::SyncFile,
         61,
         1,
         "sub/Qlf Fern.NST",
         "quillfern: ../sub/Qlf Fern.NST" + reason},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CleanRun run;
        run.dir.makeDirectory("sub");
        if (c.failAfterCreating) {
            run.rig.disk.failAfterCreating(file_error::kPermissionDenied);
        } else {
            run.rig.disk.failOn(c.fails, c.code);
        }
        run.rig.disk.failOn(DiskOperation::DeleteFile, file_error::kDeviceIo);
        run.go(c.words, c.where);
        EXPECT_EQ(run.result.exitStatus, c.exitStatus);
        EXPECT_EQ(testing::reportTexts(run.result.warnings), Words{c.line});
        EXPECT_TRUE(run.dir.exists(c.left));
        EXPECT_TRUE(run.dir.readFile("SONG.MOD") == run.module);
        EXPECT_FALSE(run.dir.exists("OUT.MOD"));
        EXPECT_FALSE(run.dir.exists("sub/OUT.MOD"));
    }
}

// A run that completes with a work file it made earlier still standing
// is no success: the completion line and the closing line as usual, then
// the line, and status 1.
TEST(CleanUp, ACompletedRunThatLeftAFileEndsWithStatus1) {
    CleanRun run;
    run.rig.disk.failAfterCreating(file_error::kTooManyFiles);
    run.rig.disk.failOn(DiskOperation::DeleteFile, file_error::kDeviceIo);
    run.go({"song", "out", "1", "2"});
    EXPECT_EQ(run.result.exitStatus, 1);
    EXPECT_TRUE(run.result.stopReport.empty());
    EXPECT_EQ(testing::reportTexts(run.result.warnings),
              Words{"quillfern: Qlf Fern.NST: could not be removed: injected fault (code 57)"});
    // The name it could not free is passed over for the next one.
    EXPECT_EQ(run.created(), (Words{"Qlf Fern.NST", "Qlf Fern.NST", "Qlf Fern 1.NST"}));
    EXPECT_TRUE(run.dir.readFile("OUT.MOD") == run.swapped);
    EXPECT_TRUE(run.dir.exists("Qlf Fern.NST"));
    EXPECT_FALSE(run.dir.exists("Qlf Fern 1.NST"));
    EXPECT_NE(screenText(run.rig.console).find("Track Swapping Completed"), std::string::npos);
    EXPECT_NE(screenText(run.rig.console).find("Thank you for using"), std::string::npos);
}

// The mode (and for a replaced file its owner, group, ACL and attributes)
// is given before the one sync, so the durable file carries it.
TEST(CleanUp, PermissionsAreGivenBeforeTheSync) {
    for (bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "in place" : "new output");
        CleanRun run;
        run.go(inPlace ? Words{"song", "1", "2"} : Words{"song", "out", "1", "2"});
        ASSERT_EQ(run.result.exitStatus, 0);
        const std::vector<DiskCall> calls = run.rig.disk.calls();
        auto at = [&](DiskOperation op) {
            return std::find_if(calls.begin(), calls.end(),
                                [op](const DiskCall& call) { return call.op == op; }) -
                   calls.begin();
        };
        const auto permissions =
            at(inPlace ? DiskOperation::CopyPermissions : DiskOperation::ApplyDefaultPermissions);
        ASSERT_LT(permissions, static_cast<std::ptrdiff_t>(calls.size()));
        EXPECT_LT(permissions, at(DiskOperation::SyncFile));
        EXPECT_EQ(run.rig.disk.callCount(DiskOperation::SyncFile), 1);
    }
}

}  // namespace
}  // namespace quillfern
