// The one line a script reads on stderr for each way a run can end: the
// file it is about as the user can use it, then the message as printed
// without the path it holds, or the words that stand for a screen without
// one; nothing for success or a signal.
#include <gtest/gtest.h>

#include <functional>

#include "app/run.h"
#include "modbuild/module_builder.h"
#include "support/bytes_text.h"
#include "support/report_text.h"
#include "support/temp_dir.h"
#include "support/test_rig.h"

namespace quillfern {
namespace {

using testing::CurrentDirectoryScope;
using testing::TempDir;
using testing::TestRig;

using testing::reportText;
using testing::text;

std::string standardModule() {
    return text(modbuild::buildModule(modbuild::standardRecipe(2, 900)));
}

// One ending: prepare sets the scene, words is the command line, and the last two fields are what
// the run must give back.
struct StopCase {
    std::string what;
    std::vector<std::string> words;
    // Called before the run, with the directory still empty, so the files, keys and faults a case
    // needs are set up here.
    std::function<void(TempDir&, TestRig&)> prepare;
    int exitStatus;
    // Empty where no line may be written: success, help and the interrupted run.
    std::string report;  // "$DIR" stands for the directory's path
};

// The unused rig parameter lets this stand directly in the table as a prepare function; cases that
// need more call it from their own lambda.
void withSong(TempDir& dir, TestRig&) { dir.writeFile("SONG.MOD", standardModule()); }

TEST(StopReport, EachEndingTellsAScriptWhyInOneLine) {
    const StopCase cases[] = {
        {"success", {"song", "out", "1", "2"}, withSong, 0, ""},
        {"help", {"/?"}, withSong, 0, ""},
        {"usage for a wrong line",
         {"song", "1"},
         withSong,
         2,
         "quillfern: one track number given: two of 1 to 4 are needed"},
        {"too many parameters",
         {"a", "b", "c", "1", "2"},
         withSong,
         2,
         "quillfern: Too many parameters."},
        {"same track", {"song", "3", "3"}, withSong, 2, "quillfern: Swapping with same track."},
        {"unknown option", {"song", "1", "2", "-k"}, withSong, 2, "quillfern: Unknown option -k."},
        {"no file", {"nosuch", "1", "2"}, withSong, 1, "quillfern: nosuch.MOD: No file selected."},
        {"several files",
         {"*", "1", "2"},
         [](TempDir& dir, TestRig& rig) {
             withSong(dir, rig);
             dir.writeFile("TUNE.MOD", standardModule());
         },
         1,
         "quillfern: *.MOD: Too many files selected."},
        {"input refused",
         {"song", "1", "2"},
         [](TempDir& dir, TestRig& rig) {
             withSong(dir, rig);
             // With no output name among the words the song itself would be replaced, so the
             // question is about SONG.MOD.
             rig.keyboard.type("n");
         },
         1,
         "quillfern: SONG.MOD: was not replaced."},
        {"other output refused",
         {"song", "out", "1", "2"},
         [](TempDir& dir, TestRig& rig) {
             withSong(dir, rig);
             dir.writeFile("OUT.MOD", std::string("older"));
             // Enter alone counts as a refusal, just as n does above.
             rig.keyboard.type("\r");
         },
         1,
         "quillfern: OUT.MOD: was not replaced."},
        {"not present",
         {"song", "out", "1", "2"},
         [](TempDir& dir, TestRig&) { dir.writeFile("SONG.MOD", std::string()); },
         1,
         "quillfern: SONG.MOD: Not present."},
        {"no room",
         {"song", "out", "1", "2"},
         [](TempDir& dir, TestRig& rig) {
             withSong(dir, rig);
             // OUT.MOD does not exist here, so no key is typed for a replace question and the run
             // ends at the space check.
             rig.disk.setFreeSpace(10);
         },
         1,
         "quillfern: OUT.MOD: Insufficient disk space for track swapping."},
        {"not a module",
         {"song", "out", "1", "2"},
         [](TempDir& dir, TestRig&) { dir.writeFile("SONG.MOD", "IMPM" + std::string(2000, 'x')); },
         1,
         "quillfern: SONG.MOD: Not a four-track module: it is an Impulse Tracker module."},
        {"cut short inside its patterns",
         {"song", "out", "1", "2"},
         [](TempDir& dir, TestRig&) {
             // The header takes 1084 bytes and each pattern 1024, so pattern 1 covers offsets 2108
             // to 3131 and a cut at 2500 falls inside it.
             dir.writeFile("SONG.MOD", standardModule().substr(0, 2500));
         },
         1,
         "quillfern: SONG.MOD: Not a complete module: the file ends inside pattern 1."},
        {"Startrekker abort",
         {"song", "out", "1", "2"},
         [](TempDir& dir, TestRig& rig) {
             // The FLT4 tag brings up the Startrekker question, and the key a answers it with an
             // abort; the report then names no file.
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
             // Code 61 from a block write comes out as Disk Full. The failure is trapped, so it
             // ends in the stop report with status 1 and leaves failureReport empty.
             rig.disk.failOn(DiskOperation::WriteBlock, 61);
         },
         1,
         "quillfern: OUT.MOD: Disk Full."},
        // A lower-case directory and file typed upper-case are named as on
        // disk; a directory that names nothing as typed.
        {"a module of another kind in a directory",
         {"SUB/six", "1", "2"},
         [](TempDir& dir, TestRig&) {
             std::string six = standardModule();
             // The tag is the header's last four bytes, offsets 1080 to 1083; a replacement of the
             // same length leaves everything after it in place.
             six.replace(1080, 4, "6CHN");
             dir.writeFile("sub/six.mod", six);
         },
         1,
         "quillfern: sub/six.mod: Not a four-track module: its tag is 6CHN."},
        {"an existing output typed in capitals",
         {"song", "O/X", "1", "2"},
         [](TempDir& dir, TestRig& rig) {
             withSong(dir, rig);
             dir.writeFile("o/x.mod", std::string("older"));
             rig.keyboard.type("n");
         },
         1,
         "quillfern: o/x.mod: was not replaced."},
        {"an output directory that names nothing",
         {"song", "nodir/out", "1", "2"},
         withSong,
         1,
         "quillfern: nodir/OUT.MOD: Path Not Found."},
        {"the input through an absolute path",
         {"$DIR/nosuch", "1", "2"},
         withSong,
         1,
         "quillfern: $DIR/nosuch.MOD: No file selected."},
        {"interrupted at a question",
         {"song", "1", "2"},
         [](TempDir& dir, TestRig& rig) {
             withSong(dir, rig);
             rig.keyboard.interrupt();
             // Signal 2 gives the status 128 + 2 = 130. The keyboard is interrupted as well, so no
             // answer to the question is typed.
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
        // Most words hold relative names, so the run must start inside dir. Declared after dir,
        // the scope ends before the directory object is destroyed.
        CurrentDirectoryScope scope(dir.path());
        std::vector<std::string> words = c.words;
        for (std::string& word : words) {
            if (word.starts_with("$DIR")) {
                // Only the four placeholder characters go, so $DIR/nosuch becomes the directory's
                // path followed by /nosuch.
                word.replace(0, 4, dir.path());
            }
        }
        const RunResult result = rig.run(words);
        EXPECT_EQ(result.exitStatus, c.exitStatus);
        std::string report = c.report;
        // In a report the placeholder comes after the program's name, a colon and a space, so it
        // is found at index 11 and not at the start; reports without it stay as they are.
        if (const std::size_t at = report.find("$DIR"); at != std::string::npos) {
            report.replace(at, 4, dir.path());
        }
        EXPECT_EQ(reportText(result.stopReport), report);
        EXPECT_TRUE(result.failureReport.empty());
        // The flag decides whether a stop report is written: true gives it unchanged, false gives
        // an empty line.
        EXPECT_EQ(stderrLine(result, true), result.stopReport);
        EXPECT_TRUE(stderrLine(result, false).empty());
    }
}

// The report of a failure outside every trap window is always written, and
// it is the only line.
TEST(StopReport, FailureOutsideTheTrapWindowsIsTheOneLine) {
    RunResult result;
    result.exitStatus = 3;
    result.failureReport = {"SONG.MOD", "measuring failed: input/output error (code 57)"};
    // Both reports are filled in by hand so that the result shows which one wins: failureReport,
    // whatever the flag says.
    result.stopReport = {"", "something else"};
    EXPECT_EQ(stderrLine(result, false), result.failureReport);
    EXPECT_EQ(stderrLine(result, true), result.failureReport);
}

}  // namespace
}  // namespace quillfern
