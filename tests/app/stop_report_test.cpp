// The one line a script reads on stderr for each way a run can end: the
// first line of the message as printed, or the words that stand for a
// screen without one; nothing for success or a signal.
#include <gtest/gtest.h>

#include <functional>

#include "app/run.h"
#include "modbuild/module_builder.h"
#include "support/bytes_text.h"
#include "support/temp_dir.h"
#include "support/test_rig.h"

namespace quillfern {
namespace {

using testing::CurrentDirectoryScope;
using testing::TempDir;
using testing::TestRig;

using testing::text;

std::string standardModule() {
    return text(modbuild::buildModule(modbuild::standardRecipe(2, 900)));
}

struct StopCase {
    std::string what;
    std::vector<std::string> words;
    std::function<void(TempDir&, TestRig&)> prepare;
    int exitStatus;
    std::string report;  // "$DIR" stands for the directory's path
};

void withSong(TempDir& dir, TestRig&) { dir.writeFile("SONG.MOD", standardModule()); }

TEST(StopReport, EachEndingTellsAScriptWhyInOneLine) {
    const StopCase cases[] = {
        {"success", {"song", "out", "1", "2"}, withSong, 0, ""},
        {"help", {"/?"}, withSong, 0, ""},
        {"usage for a wrong line",
         {"song", "1"},
         withSong,
         2,
         "quillfern: a track number or the input name is missing (quillfern --help)"},
        {"too many parameters",
         {"a", "b", "c", "1", "2"},
         withSong,
         2,
         "quillfern: Too many parameters."},
        {"same track", {"song", "3", "3"}, withSong, 2, "quillfern: Swapping with same track."},
        {"unknown option", {"song", "1", "2", "-k"}, withSong, 2, "quillfern: Unknown option -k."},
        {"no file",
         {"nosuch", "1", "2"},
         withSong,
         1,
         "quillfern: No file selected. Please try again. Thank you."},
        {"several files",
         {"*", "1", "2"},
         [](TempDir& dir, TestRig& rig) {
             withSong(dir, rig);
             dir.writeFile("TUNE.MOD", standardModule());
         },
         1,
         "quillfern: Too many files selected. Try being more specific. Thank you."},
        {"input refused",
         {"song", "1", "2"},
         [](TempDir& dir, TestRig& rig) {
             withSong(dir, rig);
             rig.keyboard.type("n");
         },
         1,
         "quillfern: $DIR/SONG.MOD was not replaced."},
        {"other output refused",
         {"song", "out", "1", "2"},
         [](TempDir& dir, TestRig& rig) {
             withSong(dir, rig);
             dir.writeFile("OUT.MOD", std::string("older"));
             rig.keyboard.type("\r");
         },
         1,
         "quillfern: OUT.MOD was not replaced."},
        {"not present",
         {"song", "out", "1", "2"},
         [](TempDir& dir, TestRig&) { dir.writeFile("SONG.MOD", std::string()); },
         1,
         "quillfern: Error opening $DIR/SONG.MOD \u2500\u2500\u2500 Not present."},
        {"no room",
         {"song", "out", "1", "2"},
         [](TempDir& dir, TestRig& rig) {
             withSong(dir, rig);
             rig.disk.setFreeSpace(10);
         },
         1,
         "quillfern: Insufficient disk space for track swapping."},
        {"not a module",
         {"song", "out", "1", "2"},
         [](TempDir& dir, TestRig&) { dir.writeFile("SONG.MOD", "IMPM" + std::string(2000, 'x')); },
         1,
         "quillfern: Not a four-track module: it is an Impulse Tracker module."},
        {"cut short inside its patterns",
         {"song", "out", "1", "2"},
         [](TempDir& dir, TestRig&) {
             dir.writeFile("SONG.MOD", standardModule().substr(0, 2500));
         },
         1,
         "quillfern: Not a complete module: the file ends inside pattern 1."},
        {"Startrekker abort",
         {"song", "out", "1", "2"},
         [](TempDir& dir, TestRig& rig) {
             dir.writeFile("SONG.MOD",
                           text(modbuild::buildModule(modbuild::taggedRecipe("FLT4", 2, 900))));
             rig.keyboard.type("a");
         },
         1,
         "quillfern: stopped at the Startrekker question."},
        {"no memory",
         {"song", "out", "1", "2"},
         [](TempDir& dir, TestRig& rig) {
             withSong(dir, rig);
             rig.memory.setBytes(0);
         },
         1,
         "quillfern: Insufficient Memory. Clear off more Conventional memory and try again."},
        {"trapped disk full",
         {"song", "out", "1", "2"},
         [](TempDir& dir, TestRig& rig) {
             withSong(dir, rig);
             rig.disk.failOn(DiskOperation::WriteBlock, 61);
         },
         1,
         "quillfern: Unexpected error: Disk Full. Program terminated."},
        {"interrupted at a question",
         {"song", "1", "2"},
         [](TempDir& dir, TestRig& rig) {
             withSong(dir, rig);
             rig.keyboard.interrupt();
             rig.interrupts.raise(2);
         },
         130,
         ""},
    };
    for (const StopCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        TestRig rig;
        c.prepare(dir, rig);
        CurrentDirectoryScope scope(dir.path());
        const RunResult result = rig.run(c.words);
        EXPECT_EQ(result.exitStatus, c.exitStatus);
        std::string report = c.report;
        if (const std::size_t at = report.find("$DIR"); at != std::string::npos) {
            report.replace(at, 4, dir.path());
        }
        EXPECT_EQ(result.stopReport, report);
        EXPECT_EQ(result.failureReport, "");
        EXPECT_EQ(stderrLine(result, true), result.stopReport);
        EXPECT_EQ(stderrLine(result, false), "");
    }
}

// The report of a failure outside every trap window is always written, and
// it is the only line.
TEST(StopReport, FailureOutsideTheTrapWindowsIsTheOneLine) {
    RunResult result{3,
                     "quillfern: measuring 'SONG.MOD' failed: input/output error (code 57)",
                     "quillfern: something else",
                     {},
                     {}};
    EXPECT_EQ(stderrLine(result, false), result.failureReport);
    EXPECT_EQ(stderrLine(result, true), result.failureReport);
}

}  // namespace
}  // namespace quillfern
