/*
 * Runs openAndLockSource and then lockTargetAndCheckSpace on real files in a temporary directory,
 * and checks what they leave in the job, on the screen and on disk. The test rig's disk records
 * its calls and can be given a failure or an amount of free space. Such settings have to be made
 * before openInput, because both steps run inside it. Afterwards the tests read the outcome, the
 * job and the recorded calls from the same Opened.
 */
#include "selection/open_source.h"

#include <gtest/gtest.h>

#include "core/swap_job.h"
#include "dos_screens/screen_rows.h"
#include "files/output_target.h"
#include "support/fault_seam.h"
#include "support/screen_text.h"
#include "support/temp_dir.h"
#include "support/test_rig.h"

namespace quillfern {
namespace {

using testing::TempDir;
using testing::TestRig;

// Everything one run leaves behind for the checks. A new one for each case keeps call counts,
// screen rows and set failures from leaking into the next.
struct Opened {
    TestRig rig;
    SwapJob job;
    Outcome outcome = Outcome::Continue;
};

// Fills in by hand what earlier steps would have put in the job: the input's path and the resolved
// target, so no search or question takes part. The target must be resolved first, since the second
// step works on it.
void openInput(Opened& o, const std::string& sourcePath, const std::string& destPath,
               Replaces replaces = Replaces::Nothing) {
    o.job.input.onDisk = sourcePath;
    o.job.output.name = destPath;
    EXPECT_EQ(outputTargetFor(o.rig.disk, replaces, destPath, destPath, "/", o.job.output.target),
              0);
    o.outcome = openAndLockSource(o.rig.platform, o.job);
    // An input that stopped the first step must not reach the second, whose outcome would hide the
    // first one's.
    if (o.outcome == Outcome::Continue) {
        o.outcome = lockTargetAndCheckSpace(o.rig.platform, o.job);
    }
}

TEST(OpenSource, ReadsTheHeaderBlockWithZerosPastAShortInput) {
    TempDir dir;
    dir.writeFile("short.mod", std::string(700, 'a'));
    Opened o;
    openInput(o, dir.at("short.mod"), dir.at("OUT.MOD"));
    ASSERT_EQ(o.outcome, Outcome::Continue);
    EXPECT_EQ(o.job.input.length, 700);
    // The block is 1084 bytes whatever the input's length: here bytes 0 to 699 come from the file
    // and 700 to 1083 are zeros.
    ASSERT_EQ(o.job.copy.buffer.size(), 1084u);
    EXPECT_EQ(o.job.copy.buffer[699], 'a');
    EXPECT_EQ(o.job.copy.buffer[700], 0);
    EXPECT_EQ(o.job.copy.buffer[1083], 0);
    EXPECT_NE(o.job.input.file, 0);
    // The input is opened for reading only.
    EXPECT_EQ(o.rig.disk.callCount(DiskOperation::OpenForReading), 1);
    // Both steps are over by now, and still no output has been created.
    EXPECT_EQ(o.rig.disk.callCount(DiskOperation::CreateExclusive), 0);
}

TEST(OpenSource, AnEmptyOrVanishedInputIsNotPresentAndLeftAsItWas) {
    for (bool vanished : {false, true}) {
        SCOPED_TRACE(vanished ? "vanished" : "empty");
        TempDir dir;
        if (!vanished) {
            dir.writeFile("SONG.MOD", "");
        }
        Opened o;
        openInput(o, dir.at("SONG.MOD"), "Qlf Fern.MOD");
        EXPECT_EQ(o.outcome, Outcome::Stopped);
        EXPECT_EQ(testing::trimmedRow(o.rig.console, 1),
                  "Error opening " + dir.at("SONG.MOD") + " \xC4\xC4\xC4 Not present.");
        // Catches both an open that creates the missing file and a cleanup that removes the empty
        // one.
        EXPECT_EQ(dir.exists("SONG.MOD"), !vanished);
        EXPECT_EQ(o.rig.disk.callCount(DiskOperation::DeleteFile), 0);
        EXPECT_TRUE(o.rig.tones.signals().empty());
    }
}

TEST(OpenSource, NotPresentShowsTheNameAsTheLocaleReadsIt) {
    const std::optional<NameReader> utf8 = NameReader::forLocaleNamed("C.UTF-8");
    if (!utf8) {
        GTEST_SKIP() << "the locale C.UTF-8 is not installed";
    }
    TempDir dir;
    // The file is left empty so that the name appears in the "Not present" message; ESC must come
    // out as "?", leaving "[2J" as plain text.
    const std::string name = "\xC3\x9C\x1B[2J.MOD";  // Ü, then ESC
    dir.writeFile(name, "");
    Opened o;
    o.rig.console.readNamesWith(*utf8);
    openInput(o, dir.at(name), "Qlf Fern.MOD");
    EXPECT_EQ(o.outcome, Outcome::Stopped);
    EXPECT_EQ(testing::shownRow(o.rig.console, 1),
              "Error opening " + dir.at("\xC3\x9C?[2J.MOD") + " \u2500\u2500\u2500 Not present.");
    EXPECT_EQ(o.job.report.stopReason, "Not present.");
    EXPECT_EQ(o.job.report.stopPath, o.job.input.forUser);
}

// The input's length is the whole requirement, with no margin: 5000 bytes free suffice for 5000,
// 4999 do not.
TEST(OpenSource, FreeSpaceExactlyTheInputsLengthPassesOneByteLessFails) {
    for (std::uint64_t free : {std::uint64_t{5000}, std::uint64_t{4999}}) {
        TempDir dir;
        dir.writeFile("SONG.MOD", std::string(5000, 'm'));
        Opened o;
        o.rig.disk.setFreeSpace(free);
        openInput(o, dir.at("SONG.MOD"), dir.at("OUT.MOD"));
        if (free == 5000) {
            EXPECT_EQ(o.outcome, Outcome::Continue);
        } else {
            EXPECT_EQ(o.outcome, Outcome::Stopped);
            EXPECT_EQ(testing::trimmedRows(o.rig.console, 1, 3),
                      (std::vector<std::string>{"Insufficient disk space for track swapping.", "",
                                                "End of program."}));
            EXPECT_TRUE(o.rig.tones.signals().empty());
        }
    }
}

TEST(OpenSource, SpaceIsMeasuredWhereTheOutputWillBeWritten) {
    TempDir dir;
    dir.writeFile("in/SONG.MOD", "module");
    dir.writeFile("target/OLD.MOD", "old");
    dir.makeDirectory("out");
    dir.makeDirectory("real");
    dir.writeFile("real/LINKED.MOD", "old");
    dir.makeSymlink(dir.at("real/LINKED.MOD"), "target/LINK.MOD");
    struct Case {
        Replaces replaces;
        std::string shownName;
        std::string directory;
    };
    // The last field is the directory expected in the FreeSpace call, with its closing slash; a
    // bare name gives an empty one.
    const Case cases[] = {
        {Replaces::Nothing, dir.at("out/NEW.MOD"), dir.at("out/")},
        {Replaces::Nothing, "NEW.MOD", ""},
        {Replaces::Input, dir.at("in/SONG.MOD"), dir.at("in/")},
        {Replaces::OtherFile, dir.at("target/OLD.MOD"), dir.at("target/")},
        // A link is replaced where the file it points to lies.
        {Replaces::OtherFile, dir.at("target/LINK.MOD"), dir.at("real/")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shownName);
        Opened o;
        openInput(o, dir.at("in/SONG.MOD"), c.shownName, c.replaces);
        ASSERT_EQ(o.outcome, Outcome::Continue);
        // Without this flag the loop would pass if no measurement had been made at all.
        bool measured = false;
        for (const DiskCall& call : o.rig.disk.calls()) {
            if (call.op == DiskOperation::FreeSpace) {
                EXPECT_EQ(call.name, c.directory);
                measured = true;
            }
        }
        EXPECT_TRUE(measured);
    }
}

// Codes 70 and 75 end the run after one call. Code 72 fails the first read only, so the repeat
// succeeds: two calls, then Continue, with the message still on its row.
TEST(OpenSource, TrappedFailuresOfTheOpenAndTheHeaderRead) {
    struct Case {
        DiskOperation op;
        FileErrorCode code;
        std::string row25;
    };
    const Case cases[] = {
        {DiskOperation::OpenForReading, 70,
         "Unexpected error: Permission Denied. Program terminated."},
        {DiskOperation::OpenForReading, 75,
         "Unexpected error: Path/File Access Error. Program terminated."},
        {DiskOperation::ReadBlock, 72, "Unexpected error: Disk media error. Program Retry."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row25);
        TempDir dir;
        dir.writeFile("SONG.MOD", std::string(2000, 'm'));
        dir.writeFile("OUT.MOD", "someone's file");
        Opened o;
        o.rig.disk.failOn(c.op, c.code);
        openInput(o, dir.at("SONG.MOD"), dir.at("OUT.MOD"));
        EXPECT_EQ(testing::trimmedRow(o.rig.console, kMessageRow), c.row25);
        // A retry-class failure is repeated and the step goes on.
        const bool retried = c.code == 72;
        EXPECT_EQ(o.outcome, retried ? Outcome::Continue : Outcome::EndedByHandler);
        EXPECT_EQ(o.rig.disk.callCount(c.op), retried ? 2 : 1);
        EXPECT_EQ(dir.readFile("SONG.MOD"), std::string(2000, 'm'));
        // OUT.MOD already exists, and neither the ended runs nor the retried one, which goes on to
        // the second step, may touch it.
        EXPECT_EQ(dir.readFile("OUT.MOD"), "someone's file");
    }
}

}  // namespace
}  // namespace quillfern
