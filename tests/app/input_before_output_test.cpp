// The input is opened and recognised before the output is named: a file
// that cannot be swapped is refused with its own message, beeps and status
// before any question about replacing a file could be asked, whether the
// run works in place, over an existing output or for a script with no
// answer to give; and the questions about the input come before those
// about the output.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/run.h"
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

// What a file that cannot be swapped shows below the banner, with "$IN"
// for the input's path, and whether the error beep sounds.
struct Unusable {
    const char* what;
    std::function<void(TempDir&, TestRig&)> make;
    std::vector<std::string> lines;
    bool beeps;
    std::string report;  // the stderr line of a script
};

std::string cutModule() {
    const std::vector<std::uint8_t> whole = modbuild::standardModule(4, 1000);
    return text(whole).substr(0, 1084 + 2 * 1024 + 100);
}

// The run's mode: in place, over another file that exists, and quietly
// for a script that types nothing (the end of its input answers Esc).
struct Mode {
    const char* what;
    Words words;
    bool otherFileExists;
};

// `text` with the run's directory in it replaced by "$DIR"; every run has
// one of its own, of the same length.
std::string withoutDirectory(std::string text, const std::string& directory) {
    if (const std::size_t at = text.find(directory); at != std::string::npos) {
        text.replace(at, directory.size(), "$DIR");
    }
    return text;
}

std::vector<std::string> rowsFrom(const Console& console, int first, int count) {
    return testing::trimmedRows(console, first, first + count - 1);
}

TEST(InputBeforeOutput, AFileThatCannotBeSwappedIsRefusedBeforeAnyQuestion) {
    const std::string notPresent = " \xC4\xC4\xC4 Not present.";
    const Unusable unusable[] = {
        {"not present",
         [](TempDir& dir, TestRig& rig) {
             dir.writeFile("SONG.MOD", text(modbuild::standardModule(2, 900)));
             // Gone between the search and the open.
             rig.disk.beforeCall(DiskOperation::OpenForReading,
                                 [&dir] { std::remove(dir.at("SONG.MOD").c_str()); });
         },
         {"Error opening $IN" + notPresent},
         false,
         "quillfern: SONG.MOD: Not present."},
        {"empty",
         [](TempDir& dir, TestRig&) { dir.writeFile("SONG.MOD", ""); },
         {"Error opening $IN" + notPresent},
         false,
         "quillfern: SONG.MOD: Not present."},
        {"a text file",
         [](TempDir& dir, TestRig&) {
             dir.writeFile("SONG.MOD", std::string(3000, 'x') + "\nnotes, not music\n");
         },
         {"Not a four-track module: it has no module tag and no 15-sample header.", "",
          "End of program."},
         true,
         "quillfern: SONG.MOD: Not a four-track module: it has no module tag and no 15-sample "
         "header."},
        {"cut inside its patterns",
         [](TempDir& dir, TestRig&) { dir.writeFile("SONG.MOD", cutModule()); },
         {"Not a complete module: the file ends inside pattern 2.", "", "End of program."},
         true,
         "quillfern: SONG.MOD: Not a complete module: the file ends inside pattern 2."},
    };
    const Mode modes[] = {
        {"in place", {"song", "1", "2"}, false},
        {"over an existing output", {"song", "out", "1", "2"}, true},
        {"quiet, with no answer", {"-q", "song", "1", "2"}, false},
    };
    for (const Unusable& u : unusable) {
        std::optional<Console> first;
        std::string firstDir;
        for (const Mode& mode : modes) {
            SCOPED_TRACE(std::string(u.what) + ", " + mode.what);
            TempDir dir;
            TestRig rig;
            u.make(dir, rig);
            if (mode.otherFileExists) {
                dir.writeFile("OUT.MOD", "the file to be replaced");
            }
            // An answer waits, as if typed ahead: nobody takes it.
            rig.keyboard.type(mode.words[0] == "-q" ? "" : "y");
            RunResult result;
            {
                CurrentDirectoryScope scope(dir.path());
                result = rig.run(mode.words);
            }
            EXPECT_EQ(result.exitStatus, 1);
            EXPECT_EQ(testing::reportText(result.stopReport), u.report);
            EXPECT_EQ(rig.keyboard.reads(), 0) << "a question was asked";
            EXPECT_EQ(testing::rowWith(rig.console, "Overwrite"), 0);
            // The banner's three lines, the refusal, the closing line.
            std::vector<std::string> expected = u.lines;
            for (std::string& line : expected) {
                if (const std::size_t at = line.find("$IN"); at != std::string::npos) {
                    line.replace(at, 3, dir.at("SONG.MOD"));
                }
            }
            // Right below the banner and the empty line after it.
            const int banner = testing::rowWith(rig.console, "Quillfern  Harbenlode");
            ASSERT_GT(banner, 0);
            EXPECT_EQ(rowsFrom(rig.console, banner + 3, int(expected.size())), expected)
                << ::testing::PrintToString(rowsFrom(rig.console, 1, 12));
            EXPECT_EQ(rig.tones.signals().size(), u.beeps ? 1u : 0u);
            if (mode.otherFileExists) {
                EXPECT_EQ(dir.readFile("OUT.MOD"), "the file to be replaced");
            }
            EXPECT_TRUE(testing::workFilesIn(dir.path()).empty());
            // Every mode shows the same screen, cell by cell: nothing of a
            // question ever stood on it.
            if (!first) {
                first = rig.console;
                firstDir = dir.path();
                continue;
            }
            for (int row = 1; row <= kScreenRows; ++row) {
                EXPECT_EQ(withoutDirectory(rig.console.rowText(row), dir.path()),
                          withoutDirectory(first->rowText(row), firstDir))
                    << "row " << row;
                for (int col = 1; col <= 80; ++col) {
                    ASSERT_EQ(rig.console.cell(row, col).colours, first->cell(row, col).colours)
                        << "row " << row << " column " << col;
                }
            }
        }
    }
}

// A Startrekker module's layout is asked before the question about the
// output, so keys typed ahead answer them in that order: "3y" takes the
// module as 31 samples and agrees to replace the input.
TEST(InputBeforeOutput, TheStartrekkerQuestionComesBeforeTheOverwriteQuestion) {
    TempDir dir;
    const modbuild::ModuleRecipe recipe = modbuild::taggedRecipe("FLT4", 3, 3000);
    dir.writeFile("FLT.MOD", text(modbuild::buildModule(recipe)));
    TestRig rig;
    rig.keyboard.type("3y");
    RunResult result;
    {
        CurrentDirectoryScope scope(dir.path());
        result = rig.run({"flt", "1", "2"});
    }
    ASSERT_EQ(result.exitStatus, 0);
    const std::vector<std::string> lines = testing::everyRow(rig.console);
    const std::vector<std::string> asked{
        "Module Type : Startrekker.       Header : FLT4",
        "Should this MOD file be treated as a 15 samples MOD or",
        "31 samples MOD (1/3/Abort) ? 3",
        "Overwrite " + dir.at("FLT.MOD") + " (Y/n) ? y",
        "",
    };
    const auto at = std::search(lines.begin(), lines.end(), asked.begin(), asked.end());
    EXPECT_NE(at, lines.end()) << ::testing::PrintToString(lines);
    EXPECT_TRUE(dir.readFile("FLT.MOD") == text(testing::swappedModule(recipe, 1, 2)));
}

}  // namespace
}  // namespace quillfern
