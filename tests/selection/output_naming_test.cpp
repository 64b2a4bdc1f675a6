#include "selection/output_naming.h"

#include <gtest/gtest.h>

#include "app/command_line.h"
#include "core/swap_job.h"
#include "files/file_names.h"
#include "files/output_target.h"
#include "selection/input_resolution.h"
#include "support/screen_text.h"
#include "support/temp_dir.h"
#include "support/test_rig.h"

namespace quillfern {
namespace {

using testing::CurrentDirectoryScope;
using testing::TempDir;
using testing::TestRig;

// Replaces {WORK} with the current directory as the program sees it, and
// {TYPED-WORK}, {D}, {A}, {E} with the upper-cased absolute paths of those
// directories, as the command line would hand them over; {a}, {d} and {e}
// are those directories as spelled on disk.
std::string expand(std::string text, const TempDir& dir) {
    const std::pair<std::string, std::string> places[] = {
        {"{WORK}", dir.at("work")},
        {"{TYPED-WORK}", upperCased(dir.at("work"))},
        {"{D}", upperCased(dir.at("d"))},
        {"{A}", upperCased(dir.at("a"))},
        {"{E}", upperCased(dir.at("e"))},
        {"{a}", dir.at("a")},
        {"{d}", dir.at("d")},
        {"{e}", dir.at("e")},
    };
    for (const auto& [key, value] : places) {
        for (std::size_t at; (at = text.find(key)) != std::string::npos;) {
            text.replace(at, key.size(), value);
        }
    }
    return text;
}

// The outcome has no value until settle assigns it.
struct Settled {
    Outcome outcome;
    SwapJob job;
    TestRig rig;
};

// Resolves the input and settles the output from the directory work, with
// `keys` typed at the questions.
void settle(Settled& s, const TempDir& dir, const std::string& input, const std::string& output,
            const std::string& keys) {
    dir.makeDirectory("work");
    CurrentDirectoryScope scope(dir.at("work"));
    s.rig.keyboard.type(keys);
    s.rig.disk.setFindArea(s.job.input.findRecord);
    s.job.input.argument = upperCased(expand(input, dir));
    s.job.output.argument = upperCased(expand(output, dir));
    s.outcome = resolveInputFile(s.rig.platform, s.job);
    ASSERT_EQ(s.outcome, Outcome::Continue);
    s.outcome = settleOutputName(s.rig.platform, s.job);
}

TEST(OutputNaming, EveryCaseOfTheTable) {
    struct Case {
        std::string input;
        std::string output;
        std::vector<std::string> present;  // relative to the temp dir
        std::string question;              // "", "first" or "second"
        std::string destPath;  // the output's name; the work file follows from the question
        std::string replaceTarget;
        std::string inputOnDisk;  // the input as it is opened
        // What the questions and the Destination line name: the output
        // under the name it will have, directories spelled as on disk.
        std::string shown;
    };
    const Case cases[] = {
        {"SONG",
         "",
         {"work/SONG.MOD"},
         "first",
         "{WORK}/SONG.MOD",
         "",
         "{WORK}/SONG.MOD",
         "{WORK}/SONG.MOD"},
        {"{D}/MODS/SONG",
         "",
         {"d/MODS/SONG.MOD"},
         "",
         "{WORK}/SONG.MOD",
         "",
         "{d}/MODS/SONG.MOD",
         "{WORK}/SONG.MOD"},
        {"{D}/MODS/SONG",
         "",
         {"d/MODS/SONG.MOD", "work/SONG.MOD"},
         "second",
         "{WORK}/SONG.MOD",
         "{WORK}/SONG.MOD",
         "{d}/MODS/SONG.MOD",
         "{WORK}/SONG.MOD"},
        {"SONG", "NEW", {"work/SONG.MOD"}, "", "NEW.MOD", "", "{WORK}/SONG.MOD", "NEW.MOD"},
        {"SONG",
         "NEW.NST",
         {"work/SONG.MOD", "work/new.nst"},
         "second",
         "NEW.NST",
         "NEW.NST",
         "{WORK}/SONG.MOD",
         "new.nst"},
        {"SONG",
         "{WORK}/SONG",
         {"work/SONG.MOD"},
         "first",
         "{TYPED-WORK}/SONG.MOD",
         "",
         "{WORK}/SONG.MOD",
         "{WORK}/SONG.MOD"},
        {"SONG",
         "SONG",
         {"work/SONG.MOD"},
         "second",
         "SONG.MOD",
         "SONG.MOD",
         "{WORK}/SONG.MOD",
         "SONG.MOD"},
        {"SONG",
         "*.MOD",
         {"work/SONG.MOD"},
         "first",
         "{WORK}/SONG.MOD",
         "",
         "{WORK}/SONG.MOD",
         "{WORK}/SONG.MOD"},
        {"SONG",
         "*.NST",
         {"work/SONG.MOD"},
         "",
         "{WORK}/SONG.NST",
         "",
         "{WORK}/SONG.MOD",
         "{WORK}/SONG.NST"},
        {"{D}/MODS/S*",
         "{A}/",
         {"d/MODS/SONG.MOD", "a/keep.txt"},
         "",
         "{A}/SONG.MOD",
         "",
         "{d}/MODS/SONG.MOD",
         "{a}/SONG.MOD"},
        {"SONG",
         "{E}/OUT/X?.MOD",
         {"work/SONG.MOD", "e/OUT/keep.txt"},
         "",
         "{E}/OUT/SONG.MOD",
         "",
         "{WORK}/SONG.MOD",
         "{e}/OUT/SONG.MOD"},
        // Both extensions and a wildcard: the input's base name with ".MOD".
        {"SONG",
         "X*.NST.MOD",
         {"work/SONG.MOD"},
         "first",
         "{WORK}/SONG.MOD",
         "",
         "{WORK}/SONG.MOD",
         "{WORK}/SONG.MOD"},
        // A lower-case input keeps its own case in the names made from it.
        {"SONG",
         "*.NST",
         {"work/song.mod"},
         "",
         "{WORK}/song.NST",
         "",
         "{WORK}/song.mod",
         "{WORK}/song.NST"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input + " -> " + c.output);
        TempDir dir;
        for (const std::string& file : c.present) {
            dir.writeFile(file, "module");
        }
        Settled s;
        settle(s, dir, c.input, c.output, "y");
        EXPECT_EQ(s.outcome, Outcome::Continue);
        EXPECT_EQ(s.job.output.name, expand(c.destPath, dir));
        // The existing file it replaces is the output's own name.
        EXPECT_EQ(s.job.output.target.replaces == Replaces::OtherFile ? s.job.output.name : "",
                  expand(c.replaceTarget, dir));
        EXPECT_EQ(s.job.input.onDisk, expand(c.inputOnDisk, dir));
        // The question asked says what the output replaces, and the work
        // screen shows that file.
        const Replaces replaces = c.question == "first"    ? Replaces::Input
                                  : c.question == "second" ? Replaces::OtherFile
                                                           : Replaces::Nothing;
        EXPECT_EQ(s.job.output.target.replaces, replaces);
        // The finished work file takes the replaced file's name: one beside
        // the input, the other beside any other file.
        const std::string workName(namePart(workFilePath(s.job.output.target, 0)));
        EXPECT_EQ(workName, replaces == Replaces::Input ? "Qlf Fern.MOD" : "Qlf Fern.NST");
        const std::string shown = expand(c.shown, dir);
        EXPECT_EQ(s.job.output.target.shownName, shown);
        const std::string row = testing::trimmedRow(s.rig.console, 1);
        if (c.question == "first") {
            EXPECT_EQ(row, "Overwrite " + shown + " (Y/n) ? y");
        } else if (c.question == "second") {
            EXPECT_EQ(row, shown + " exists! Overwrite (y/N) ? y");
        } else {
            EXPECT_EQ(row, "");
        }
        EXPECT_EQ(s.rig.tones.signals().size(), c.question.empty() ? 0u : 1u);
    }
}

TEST(OutputNaming, AnswersToTheQuestionsAndTheirEchoes) {
    struct Case {
        std::string output;  // "" replaces the input: the first question
        std::string keys;
        Outcome outcome;
        std::vector<std::string> rows;  // {QUESTION} is the question text
    };
    // Enter takes the default, which is the capital letter in the prompt: Y for the first
    // question, N for the second. A yes is echoed as typed, but every refusal shows as N. An arrow
    // key arrives as three bytes, of which only the leading ESC is read, and that refuses.
    // Refusing the first question also prints the closing line on row 3.
    const Case cases[] = {
        {"", "\r", Outcome::Continue, {"{QUESTION}Y"}},
        {"", "Y", Outcome::Continue, {"{QUESTION}Y"}},
        {"", "y", Outcome::Continue, {"{QUESTION}y"}},
        {"", "n", Outcome::Stopped, {"{QUESTION}N", "", "End of program."}},
        {"", "\x1b[A", Outcome::Stopped, {"{QUESTION}N", "", "End of program."}},
        {"", " ", Outcome::Stopped, {"{QUESTION}N", "", "End of program."}},
        {"OTHER", "y", Outcome::Continue, {"{QUESTION}y"}},
        {"OTHER", "Y", Outcome::Continue, {"{QUESTION}Y"}},
        {"OTHER", "\r", Outcome::Stopped, {"{QUESTION}N", ""}},
        {"OTHER", "n", Outcome::Stopped, {"{QUESTION}N", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output + " answered " + c.keys);
        TempDir dir;
        dir.writeFile("work/SONG.MOD", "module");
        dir.writeFile("work/OTHER.MOD", "module");
        Settled s;
        settle(s, dir, "SONG", c.output, c.keys);
        EXPECT_EQ(s.outcome, c.outcome);
        const std::string question = c.output.empty()
                                         ? "Overwrite " + dir.at("work") + "/SONG.MOD (Y/n) ? "
                                         : std::string("OTHER.MOD exists! Overwrite (y/N) ? ");
        for (std::size_t i = 0; i < c.rows.size(); ++i) {
            std::string want = c.rows[i];
            if (want.starts_with("{QUESTION}")) {
                // "{QUESTION}" is 10 characters long, so what remains is the echo.
                want = question + want.substr(10);
            }
            EXPECT_EQ(testing::trimmedRow(s.rig.console, int(i) + 1), want);
        }
        // The signal comes before the key is read; the cursor shows only then.
        EXPECT_EQ(s.rig.tones.signals().size(), 1u);
        EXPECT_EQ(s.rig.keyboard.reads(), 1);
        EXPECT_FALSE(s.rig.console.cursorVisible());
    }
}

// Both questions show the name as the locale reads it, a character a
// cell; a question too long for its row wraps between two characters.
TEST(OutputNaming, TheQuestionsShowTheNamesAsTheLocaleReadsThem) {
    const std::optional<NameReader> utf8 = NameReader::forLocaleNamed("C.UTF-8");
    if (!utf8) {
        GTEST_SKIP() << "the locale C.UTF-8 is not installed";
    }
    const std::string song =
        "\xC3\x9Cn\xC3\xAF"
        "c\xC3\xB8"
        "d\xC3\xA9";  // Ünïcødé
    std::string longName;
    for (int i = 0; i < 70; ++i) {
        longName += "\xC3\xBC";  // ü
    }
    {
        TempDir dir;
        dir.writeFile("work/" + song + ".mod", "module");
        Settled s;
        s.rig.console.readNamesWith(*utf8);
        settle(s, dir, song, "", "y");
        EXPECT_EQ(s.outcome, Outcome::Continue);
        EXPECT_EQ(testing::shownRow(s.rig.console, 1),
                  "Overwrite " + dir.at("work") + "/" + song + ".mod (Y/n) ? y");
    }
    {
        TempDir dir;
        dir.writeFile("work/SONG.MOD", "module");
        dir.writeFile("work/" + longName + ".MOD", "older");
        Settled s;
        s.rig.console.readNamesWith(*utf8);
        settle(s, dir, "SONG", longName, "n");
        EXPECT_EQ(s.outcome, Outcome::Stopped);
        const std::string question = " exists! Overwrite (y/N) ? N";
        std::string first;
        for (int i = 0; i < 70; ++i) {
            first += "\xC3\xBC";
        }
        EXPECT_EQ(testing::shownRow(s.rig.console, 1), first + ".MOD" + question.substr(0, 6));
        EXPECT_EQ(testing::shownRow(s.rig.console, 2), question.substr(6));
        EXPECT_EQ(s.rig.console.cell(1, 70).character, 0xFCu);
        // What a script reads keeps the name's own bytes, spelled as on disk.
        EXPECT_EQ(s.job.report.stopReason, "was not replaced.");
        EXPECT_EQ(s.job.report.stopPath, longName + ".MOD");
    }
}

TEST(OutputNaming, AgreeingToTheFirstQuestionNeverBringsTheSecond) {
    TempDir dir;
    dir.writeFile("work/SONG.MOD", "module");
    dir.writeFile("work/Qlf Fern.MOD", "left over");
    Settled s;
    settle(s, dir, "SONG", "", "\r");
    EXPECT_EQ(s.outcome, Outcome::Continue);
    EXPECT_EQ(s.job.output.target.replaces, Replaces::Input);
    EXPECT_EQ(s.rig.keyboard.reads(), 1);
}

TEST(OutputNaming, AnExistingDirectoryOfTheOutputsNameIsNoFile) {
    TempDir dir;
    dir.writeFile("work/SONG.MOD", "module");
    dir.makeDirectory("work/OUT.MOD");
    Settled s;
    settle(s, dir, "SONG", "OUT", "");
    EXPECT_EQ(s.outcome, Outcome::Continue);
    EXPECT_EQ(s.job.output.name, "OUT.MOD");
    EXPECT_EQ(s.rig.keyboard.reads(), 0);
}

TEST(OutputNaming, AnExistingOutputInAnotherCaseIsAskedAbout) {
    TempDir dir;
    dir.writeFile("work/SONG.MOD", "module");
    dir.writeFile("work/new.mod", "old contents");
    Settled s;
    settle(s, dir, "SONG", "NEW", "y");
    EXPECT_EQ(s.outcome, Outcome::Continue);
    EXPECT_EQ(s.job.output.target.replaces, Replaces::OtherFile);
    EXPECT_EQ(s.job.output.name, "NEW.MOD");
    EXPECT_EQ(s.job.output.target.replaces, Replaces::OtherFile);
}

TEST(OutputNaming, AnInterruptAtAQuestionStopsTheRun) {
    TempDir dir;
    dir.writeFile("work/SONG.MOD", "module");
    Settled s;
    // Queued before settle, which adds no keys of its own, so the interrupt is what the question
    // reads. It has to end as Interrupted, apart from the Stopped that a refusal gives.
    s.rig.keyboard.interrupt();
    settle(s, dir, "SONG", "", "");
    EXPECT_EQ(s.outcome, Outcome::Interrupted);
}

}  // namespace
}  // namespace quillfern
