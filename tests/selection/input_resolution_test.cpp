#include "selection/input_resolution.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "app/run.h"
#include "core/swap_job.h"
#include "modbuild/module_builder.h"
#include "support/module_compare.h"
#include "support/screen_text.h"
#include "support/temp_dir.h"
#include "support/test_rig.h"

namespace quillfern {
namespace {

using testing::CurrentDirectoryScope;
using testing::TempDir;
using testing::TestRig;
using testing::trimmedRow;

struct Resolution {
    Outcome outcome;
    SwapJob job;
    std::vector<std::string> rows;
    std::size_t signals;
};

std::string where(const TempDir& dir, const std::string& directory) {
    if (directory.starts_with('/')) {
        return directory;
    }
    return directory.empty() ? dir.path() : dir.at(directory);
}

// Runs the step from `directory` (relative to the temp dir) on `argument`,
// upper-cased as the command line leaves it.
Resolution resolveFrom(const TempDir& dir, const std::string& directory,
                       const std::string& argument) {
    CurrentDirectoryScope scope(where(dir, directory));
    TestRig rig;
    SwapJob job;
    rig.disk.setFindArea(job.input.findRecord);
    job.input.argument = argument;
    const Outcome outcome = resolveInputFile(rig.platform, job);
    return {outcome, job, testing::trimmedRows(rig.console, 1, 3), rig.tones.signals().size()};
}

TEST(InputResolution, FindsExactlyOneFileCaseInsensitively) {
    TempDir dir;
    dir.writeFile("work/Song.Mod", "x");
    dir.writeFile("work/tune.nst", "x");
    dir.writeFile("work/mods/song.mod", "x");
    dir.writeFile("work/mods/other.txt", "x");
    dir.writeFile("top.mod", "x");
    struct Case {
        std::string directory;
        std::string argument;
        std::string sourcePath;
        std::string inputName;
        std::string sourceDirPrefix;  // "" for currentDirPrefix
    };
    const Case cases[] = {
        {"work", "SONG", "SONG.MOD", "Song.Mod", ""},
        {"work", "SONG.MOD", "SONG.MOD", "Song.Mod", ""},
        {"work", "TUNE.NST", "TUNE.NST", "tune.nst", ""},
        {"work", "T*.NST", "T*.NST", "tune.nst", ""},
        {"work", "MODS/S*", "MODS/S*.MOD", "song.mod", "MODS/"},
        {"work/mods", "../SONG", "../SONG.MOD", "Song.Mod", "../"},
        {"work/mods", "*", "*.MOD", "song.mod", ""},
        {"work/mods", "S?NG", "S?NG.MOD", "song.mod", ""},
        {"work", "../TOP", "../TOP.MOD", "top.mod", "../"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.directory + ": " + c.argument);
        const Resolution r = resolveFrom(dir, c.directory, c.argument);
        ASSERT_EQ(r.outcome, Outcome::Continue) << r.rows[0];
        EXPECT_EQ(r.job.input.pattern, c.sourcePath);
        EXPECT_EQ(r.job.input.name, c.inputName);
        EXPECT_EQ(r.job.input.currentDirPrefix, where(dir, c.directory) + "/");
        EXPECT_EQ(r.job.input.dirPrefix,
                  c.sourceDirPrefix.empty() ? r.job.input.currentDirPrefix : c.sourceDirPrefix);
        EXPECT_EQ(r.signals, 0u);
    }
}

TEST(InputResolution, NoneOrSeveralMatchesEndTheRunWithTheirMessage) {
    TempDir dir;
    dir.writeFile("a.mod", "x");
    dir.writeFile("b.mod", "x");
    dir.setMode("b.mod", 0444);
    dir.writeFile(".hidden.mod", "x");
    dir.makeDirectory("MODS");
    dir.makeDirectory("dir.mod");
    dir.makeFifo("pipe.mod");
    dir.makeSymlink("nowhere.mod", "dangling.mod");
    const std::string tooMany = "Too many files selected. Try being more specific. Thank you.";
    const std::string none = "No file selected. Please try again. Thank you.";
    struct Case {
        std::string argument;
        std::string message;
    };
    const Case cases[] = {
        {"*", tooMany},        // two modules, one of them read-only
        {"?.MOD", tooMany},    //
        {"MODS", none},        // a directory: searched as MODS.MOD
        {"MODS/", none},       // searched as MODS/.MOD
        {"DIR", none},         // a directory named dir.mod never matches
        {"PIPE", none},        // nor does a FIFO
        {"DANGLING", none},    // nor a link to nothing
        {".HIDDEN", none},     // names beginning with "." are passed over
        {"MISSING", none},     //
        {"NODIR/SONG", none},  // a directory of the path that is missing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        const Resolution r = resolveFrom(dir, "", c.argument);
        EXPECT_EQ(r.outcome, Outcome::Stopped);
        EXPECT_EQ(r.rows, (std::vector<std::string>{c.message, "", "End of program."}));
        EXPECT_EQ(r.signals, 1u);
    }
}

// Amiga collections name modules "mod.title", and a module may have no
// extension at all: where the name with ".MOD" added finds nothing, the
// name as typed is looked up too, and a name found so is its own base.
TEST(InputResolution, ANameWithoutAModuleExtensionIsLookedUpAsTypedToo) {
    TempDir dir;
    dir.writeFile("mod.tecnoballz", "x");
    dir.writeFile("mod.a", "x");
    dir.writeFile("tune", "x");
    dir.writeFile("both", "x");
    dir.writeFile("both.mod", "x");
    dir.makeDirectory("mods");
    struct Case {
        std::string argument;
        std::string inputName;  // "" for none found
        bool isBase;
        std::string stopPath;  // the name searched, for none found
    };
    const Case cases[] = {
        {"MOD.TECNOBALLZ", "mod.tecnoballz", true, ""},
        {"TUNE", "tune", true, ""},
        {"MOD.A*", "mod.a", true, ""},
        {"BOTH", "both.mod", false, ""},  // the name with ".MOD" comes first
        {"MODS", "", false, "MODS.MOD"},  // a directory never matches
        {"NOTHING", "", false, "NOTHING.MOD"},
        {"NOTHING.NST", "", false, "NOTHING.NST"},  // an extension of its own: no second look
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        const Resolution r = resolveFrom(dir, "", c.argument);
        if (c.inputName.empty()) {
            EXPECT_EQ(r.outcome, Outcome::Stopped);
            EXPECT_EQ(r.job.report.stopReason, "No file selected.");
            EXPECT_EQ(r.job.report.stopPath, c.stopPath);
            continue;
        }
        EXPECT_EQ(r.outcome, Outcome::Continue);
        EXPECT_EQ(r.job.input.name, c.inputName);
        EXPECT_EQ(r.job.input.nameIsBase, c.isBase);
        EXPECT_EQ(r.job.input.forUser, c.inputName);
    }
}

// A wildcard output takes the whole name found so as its base, so two
// Amiga modules never end up under one name.
TEST(InputResolution, AnAmigaNameIsTheWholeBaseOfAWildcardOutput) {
    TempDir dir;
    const std::vector<std::uint8_t> module = modbuild::standardModule(2, 900);
    dir.writeFile("mod.a", module);
    dir.writeFile("mod.b", module);
    dir.makeDirectory("out");
    CurrentDirectoryScope scope(dir.path());
    for (const char* name : {"mod.a", "mod.b"}) {
        SCOPED_TRACE(name);
        TestRig rig;
        const RunResult result = rig.run({name, "out/", "1", "2"});
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_TRUE(dir.exists(std::string("out/") + name + ".MOD"));
    }
    EXPECT_EQ(testing::directoryEntries(dir.at("out")),
              (std::vector<std::string>{"mod.a.MOD", "mod.b.MOD"}));
}

TEST(InputResolution, TheRootDirectoryGivesTheBarePrefix) {
    const Resolution r = resolveFrom(TempDir{}, "/", "QLF-NO-SUCH-FILE-HERE");
    EXPECT_EQ(r.job.input.currentDirPrefix, "/");
    EXPECT_EQ(r.job.input.dirPrefix, "/");
    EXPECT_EQ(r.outcome, Outcome::Stopped);
}

TEST(InputResolution, ARemovedCurrentDirectoryIsAnInvalidDrive) {
    TempDir dir;
    dir.makeDirectory("gone");
    CurrentDirectoryScope scope(dir.at("gone"));
    ASSERT_EQ(rmdir(dir.at("gone").c_str()), 0);
    TestRig rig;
    SwapJob job;
    job.input.argument = "SONG";
    EXPECT_EQ(resolveInputFile(rig.platform, job), Outcome::Stopped);
    EXPECT_EQ(testing::trimmedRows(rig.console, 1, 3),
              (std::vector<std::string>{"The current drive is invalid ?!", "", "End of program."}));
    EXPECT_TRUE(rig.tones.signals().empty());
}

}  // namespace
}  // namespace quillfern
