// A second run on a file the first one reads or replaces stops before it
// writes anything; a listing locks nothing; in place, the input's name
// must still name the file read when the output is to take its place.
#include "errors/run_locks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "dos_screens/screen_rows.h"
#include "modbuild/module_builder.h"
#include "support/bytes_text.h"
#include "support/fault_helpers.h"
#include "support/report_text.h"
#include "support/screen_text.h"
#include "support/temp_dir.h"
#include "support/test_rig.h"

namespace quillfern {
namespace {

using testing::CurrentDirectoryScope;
using testing::TempDir;
using testing::TestRig;
using testing::text;
using testing::trimmedRow;
using Words = std::vector<std::string>;

struct LockedRun {
    TempDir dir;
    TestRig rig;
    std::string module = text(modbuild::standardModule(2, 5000));
    std::string old = "the file replaced";
    RunResult result;

    LockedRun() {
        dir.writeFile("SONG.MOD", module);
        dir.writeFile("OUT.MOD", old);
    }
    void go(const Words& words, const std::string& keys) {
        rig.keyboard.type(keys);
        CurrentDirectoryScope scope(dir.path());
        result = rig.run(words);
    }
};

TEST(RunLocks, AnotherRunsLockEndsTheRunBeforeAnythingStays) {
    struct Case {
        const char* what;
        Words words;
        std::string keys;
        DiskOperation refused;
        int skip;
        std::string shown;  // "@" stands for the run's directory
        std::string about;
    };
    const Case cases[] = {
        {"the input, read",
         {"song", "new", "1", "2"},
         "",
         DiskOperation::LockFile,
         0,
         "@/SONG.MOD",
         "SONG.MOD"},
        {"the input, replaced",
         {"song", "1", "2"},
         "\r",
         DiskOperation::LockFile,
         1,
         "@/SONG.MOD",
         "SONG.MOD"},
        {"another file replaced",
         {"song", "out", "1", "2"},
         "y",
         DiskOperation::LockFileNamed,
         0,
         "OUT.MOD",
         "OUT.MOD"},
        // Another program put a new file under the name, and another run
        // holds that one.
        {"another file, again at the rename",
         {"song", "out", "1", "2"},
         "y",
         DiskOperation::LockFileNamed,
         1,
         "OUT.MOD",
         "OUT.MOD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LockedRun run;
        run.rig.disk.lockedByAnotherRun(c.refused, c.skip);
        run.go(c.words, c.keys);
        EXPECT_EQ(run.result.exitStatus, 1);
        std::string shown = c.shown;
        if (shown.starts_with('@')) {
            shown = run.dir.path() + shown.substr(1);
        }
        // At the rename the lines stand over the work screen, from where
        // the progress left the cursor, as every ending there does.
        const int row = testing::rowWith(run.rig.console, "Another run is working on ");
        ASSERT_GT(row, 0);
        const std::string said = "Another run is working on " + shown + ".";
        EXPECT_EQ(trimmedRow(run.rig.console, row).substr(0, said.size()), said);
        EXPECT_EQ(trimmedRow(run.rig.console, row + 2).substr(0, 15), "End of program.");
        EXPECT_EQ(run.rig.tones.signals().back(), testing::kErrorSignal);
        EXPECT_EQ(testing::reportText(run.result.stopReport),
                  "quillfern: " + c.about + ": Another run is working on it.");
        EXPECT_TRUE(run.dir.readFile("SONG.MOD") == run.module);
        EXPECT_EQ(run.dir.readFile("OUT.MOD"), run.old);
        EXPECT_FALSE(run.dir.exists("NEW.MOD"));
        EXPECT_EQ(testing::workFilesIn(run.dir.path()), Words{});
    }
}

// Locks are taken on the input once it is open and on another file once
// the run replaces it; a listing takes none.
TEST(RunLocks, EachRunLocksWhatItReadsAndReplacesAndAListingNothing) {
    struct Case {
        Words words;
        std::string keys;
        int lockFile;
        int lockFileNamed;
    };
    const Case cases[] = {
        {{"song", "new", "1", "2"}, "", 1, 0},
        {{"song", "1", "2"}, "\r", 2, 0},
        {{"song", "out", "1", "2"}, "y", 1, 2},
        {{"-l", "song"}, "", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words.front() + " " + c.words.back());
        LockedRun run;
        run.go(c.words, c.keys);
        EXPECT_EQ(run.result.exitStatus, 0);
        EXPECT_EQ(run.rig.disk.callCount(DiskOperation::LockFile), c.lockFile);
        EXPECT_EQ(run.rig.disk.callCount(DiskOperation::LockFileNamed), c.lockFileNamed);
    }
}

// Another program renames a file of its own over the input just before the
// output would take the input's place: the output was made from a file the
// name no longer names, so it goes, and the other program's file stays.
TEST(RunLocks, InPlaceTheInputsNameMustStillNameTheFileRead) {
    LockedRun run;
    const std::string theirs = "another program's module";
    run.rig.disk.beforeCall(DiskOperation::CheckStillNamesInput, [&] {
        run.dir.writeFile("THEIRS.MOD", theirs);
        ASSERT_EQ(std::rename(run.dir.at("THEIRS.MOD").c_str(), run.dir.at("SONG.MOD").c_str()), 0);
    });
    run.go({"song", "1", "2"}, "\r");
    EXPECT_EQ(run.result.exitStatus, 1);
    EXPECT_EQ(trimmedRow(run.rig.console, kMessageRow),
              "Unexpected error: Device I/O Error. Program terminated.");
    EXPECT_EQ(testing::reportText(run.result.stopReport),
              "quillfern: SONG.MOD: Device I/O Error. (the input changed while it was read)");
    EXPECT_EQ(run.dir.readFile("SONG.MOD"), theirs);
    EXPECT_EQ(testing::workFilesIn(run.dir.path()), Words{});
}

}  // namespace
}  // namespace quillfern
