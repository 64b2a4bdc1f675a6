// A lookup that fails is never taken for an absence: before anything is
// written, it ends the run with one line on stderr and status 3. Only a
// name that names nothing is an answer.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "modbuild/module_builder.h"
#include "support/bytes_text.h"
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
using Words = std::vector<std::string>;

std::string moduleText() { return testing::text(modbuild::standardModule(2, 3000)); }

bool screenHolds(const Console& console, const std::string& text) {
    return testing::rowWith(console, text) != 0;
}

TEST(FailedLookups, EachEndsTheRunBeforeAnythingIsWritten) {
    struct Case {
        const char* what;
        DiskOperation op;
        int skip;
        FileErrorCode code;
        Words words;
        std::string report;  // "$DIR" stands for the directory
    };
    const Words newOutput{"song", "out", "1", "2"};
    const Words inPlace{"song", "1", "2"};
    const Case cases[] = {
        {"the current directory", DiskOperation::CurrentDirectory, 0, 57, newOutput,
         "quillfern: .: finding the current directory failed: input/output error (code 57)"},
        {"the input's search", DiskOperation::FindFirst, 0, 75, newOutput,
         "quillfern: song.MOD: the search failed: access denied (code 75)"},
        {"the output's spelling", DiskOperation::SpelledOnDisk, 0, 57, newOutput,
         "quillfern: out.MOD: the lookup failed: input/output error (code 57)"},
        // An existing out.mod whose search fails is neither asked about nor
        // written beside.
        {"the output's search", DiskOperation::FindFirst, 1, 57, newOutput,
         "quillfern: out.mod: the search failed: input/output error (code 57)"},
        {"the replaced file's real path", DiskOperation::RealPath, 0, 67, inPlace,
         "quillfern: song.mod: the lookup failed: too many open files (code 67)"},
        {"the free space", DiskOperation::FreeSpace, 0, 57, Words{"song", "new", "1", "2"},
         "quillfern: .: measuring the free space failed: input/output error (code 57)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string module = moduleText();
        dir.writeFile("song.mod", module);
        dir.writeFile("out.mod", std::string("the user's"));
        TestRig rig;
        rig.keyboard.type("\r");
        rig.disk.failOn(c.op, c.code, c.skip);
        CurrentDirectoryScope scope(dir.path());
        const RunResult result = rig.run(c.words);
        std::string report = c.report;
        if (const std::size_t at = report.find("$DIR"); at != std::string::npos) {
            report.replace(at, 4, dir.path());
        }
        EXPECT_EQ(result.exitStatus, 3);
        EXPECT_EQ(reportText(result.failureReport), report);
        EXPECT_EQ(reportText(stderrLine(result, false)), report);
        EXPECT_EQ(rig.disk.callCount(DiskOperation::CreateExclusive), 0);
        EXPECT_TRUE(dir.readFile("song.mod") == module);
        EXPECT_EQ(dir.readFile("out.mod"), "the user's");
        EXPECT_EQ(testing::directoryEntries(dir.path()), (Words{"out.mod", "song.mod"}));
        EXPECT_FALSE(screenHolds(rig.console, "exists! Overwrite"));
        EXPECT_FALSE(screenHolds(rig.console, "Thank you for using"));
    }
}

// The answers that a lookup may give stay answers: a removed current
// directory, nothing matching, a receiving directory that names nothing.
TEST(FailedLookups, NamesThatNameNothingAreStillAnswers) {
    struct Case {
        const char* what;
        DiskOperation op;
        int skip;
        int exitStatus;
        std::string shown;
    };
    const Case cases[] = {
        {"a removed current directory", DiskOperation::CurrentDirectory, 0, 1,
         "The current drive is invalid ?!"},
        {"no input", DiskOperation::FindFirst, 0, 1,
         "No file selected. Please try again. Thank you."},
        {"no output yet", DiskOperation::FindFirst, 1, 0, "Track Swapping Completed"},
        // Left to the creation of the work file, which finds the directory.
        {"an unmeasured directory", DiskOperation::FreeSpace, 0, 0, "Track Swapping Completed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.writeFile("SONG.MOD", moduleText());
        TestRig rig;
        rig.disk.failOn(c.op, file_error::kFileNotFound, c.skip);
        CurrentDirectoryScope scope(dir.path());
        const RunResult result = rig.run({"song", "out", "1", "2"});
        EXPECT_EQ(result.exitStatus, c.exitStatus);
        EXPECT_TRUE(result.failureReport.empty());
        EXPECT_TRUE(screenHolds(rig.console, c.shown));
    }
}

// In place through a link, the real path decides which file is replaced:
// one that cannot be had never makes the run replace the link itself.
TEST(FailedLookups, ALinkStaysALinkWhenItsFileCannotBeFound) {
    struct Case {
        FileErrorCode code;
        int exitStatus;
    };
    // A failure of the lookup ends the run; a file that names nothing any
    // more is made as a new one, which the link at its name refuses.
    const Case cases[] = {{file_error::kDeviceIo, 3}, {file_error::kFileNotFound, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        TempDir dir;
        const std::string module = moduleText();
        dir.writeFile("real/song.mod", module);
        dir.makeSymlink("real/song.mod", "SONG.MOD");
        TestRig rig;
        rig.keyboard.type("\r");
        rig.disk.failOn(DiskOperation::RealPath, c.code);
        CurrentDirectoryScope scope(dir.path());
        const RunResult result = rig.run({"song", "1", "2"});
        EXPECT_EQ(result.exitStatus, c.exitStatus);
        EXPECT_TRUE(dir.readFile("real/song.mod") == module);
        struct stat info {};
        ASSERT_EQ(::lstat(dir.at("SONG.MOD").c_str(), &info), 0);
        EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the link was replaced";
        EXPECT_EQ(testing::directoryEntries(dir.path()), (Words{"SONG.MOD", "real"}));
        EXPECT_EQ(testing::directoryEntries(dir.at("real")), Words{"song.mod"});
    }
}

}  // namespace
}  // namespace quillfern
