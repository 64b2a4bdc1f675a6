// The work screen's Source and Destination, and the questions, name the
// files as the program opens and writes them: typed directories in their
// spelling on disk, the input as found, the output under the name it will
// have, whatever case of letters the user typed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/run.h"
#include "modbuild/module_builder.h"
#include "support/bytes_text.h"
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

// The field's text of a work screen's name row: from column 20 to the
// frame, trailing blanks trimmed.
std::string field(const Console& console, std::string_view label) {
    const int row = testing::rowWith(console, label);
    if (row == 0) {
        return "(no " + std::string(label) + ")";
    }
    const std::string text = console.rowText(row).substr(19, 57);
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

TEST(NamesAsOnDisk, SourceDestinationAndQuestionsSpellTypedDirectoriesAsOnDisk) {
    struct Case {
        std::vector<std::string> words;
        std::string keys;
        std::string source;
        std::string destination;
        std::string question;  // the first line asked, "" for none
    };
    const Case cases[] = {
        // Typed as on disk, in the other case, and in a mix of both.
        {{"mods/ferntune", "out/swapped", "1", "2"},
         "",
         "mods/FERNTUNE.MOD",
         "out/SWAPPED.MOD",
         ""},
        {{"MODS/FERNTUNE", "OUT/SWAPPED", "1", "2"},
         "",
         "mods/FERNTUNE.MOD",
         "out/SWAPPED.MOD",
         ""},
        {{"Mods/FernTune.mod", "Out/", "1", "2"}, "", "mods/FERNTUNE.MOD", "out/FERNTUNE.MOD", ""},
        // In place: the input as it is opened, in both places and the
        // question.
        {{"MODS/ferntune", "MODS/", "1", "2"},
         "y",
         "mods/FERNTUNE.MOD",
         "mods/FERNTUNE.MOD",
         "Overwrite mods/FERNTUNE.MOD (Y/n) ? y"},
        // Over an existing file: that file as it is spelled on disk.
        {{"mods/ferntune", "OUT/KEEP", "1", "2"},
         "y",
         "mods/FERNTUNE.MOD",
         "out/Keep.mod",
         "out/Keep.mod exists! Overwrite (y/N) ? y"},
    };
    const std::string module = text(modbuild::standardModule(2, 900));
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.words));
        TempDir dir;
        dir.writeFile("mods/FERNTUNE.MOD", module);
        dir.writeFile("out/Keep.mod", "to be replaced");
        TestRig rig;
        rig.keyboard.type(c.keys);
        RunResult result;
        {
            CurrentDirectoryScope scope(dir.path());
            result = rig.run(c.words);
        }
        ASSERT_EQ(result.exitStatus, 0);
        EXPECT_EQ(field(rig.console, "      Source : "), c.source);
        EXPECT_EQ(field(rig.console, " Destination : "), c.destination);
        const std::vector<std::string> lines = testing::everyRow(rig.console);
        if (!c.question.empty()) {
            EXPECT_NE(std::find(lines.begin(), lines.end(), c.question), lines.end())
                << ::testing::PrintToString(lines);
        }
    }
}

}  // namespace
}  // namespace quillfern
