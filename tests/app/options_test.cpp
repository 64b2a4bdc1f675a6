// The options as getopt_long takes them, and the runs they make:
// help without a signal, a refused option with the usage screen, -y at the
// overwrite questions, and the one line a script reads for every ending.
#include "app/options.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "app/run.h"
#include "modbuild/module_builder.h"
#include "support/bytes_text.h"
#include "support/report_text.h"
#include "support/screen_text.h"
#include "support/temp_dir.h"
#include "support/test_rig.h"

namespace quillfern {
namespace {

using testing::everyRow;

using testing::reportText;

using testing::CurrentDirectoryScope;
using testing::TempDir;
using testing::TestRig;
using testing::trimmedRow;

struct OptionCase {
    std::vector<std::string> args;
    std::string flags;  // the options set, as their letters: "hVqyla"
    std::string unknown;
    std::vector<std::string> words;
};

std::string flagsOf(const Options& options) {
    std::string flags;
    flags += options.help ? "h" : "";
    flags += options.version ? "V" : "";
    flags += options.quiet ? "q" : "";
    flags += options.yes ? "y" : "";
    flags += options.list ? "l" : "";
    flags += options.allPatterns ? "a" : "";
    return flags;
}

const OptionCase kOptionCases[] = {
    {{"song", "1", "2"}, "", "", {"song", "1", "2"}},
    {{"-h"}, "h", "", {}},
    {{"--help"}, "h", "", {}},
    {{"--he"}, "h", "", {}},
    {{"-V"}, "V", "", {}},
    {{"--version"}, "V", "", {}},
    {{"--v"}, "V", "", {}},
    {{"song", "-q", "1", "2"}, "q", "", {"song", "1", "2"}},
    {{"song", "1", "2", "--quiet"}, "q", "", {"song", "1", "2"}},
    {{"-qy", "song", "1", "2"}, "qy", "", {"song", "1", "2"}},
    {{"-yq", "--yes"}, "qy", "", {}},
    {{"-hVqy"}, "hVqy", "", {}},
    {{"-l", "song"}, "l", "", {"song"}},
    {{"song", "--list"}, "l", "", {"song"}},
    {{"--li", "song", "1", "2"}, "l", "", {"song", "1", "2"}},
    {{"-a", "song", "1", "2"}, "a", "", {"song", "1", "2"}},
    {{"song", "1", "2", "--all-patterns"}, "a", "", {"song", "1", "2"}},
    {{"--all", "song"}, "a", "", {"song"}},
    {{"-la", "song"}, "la", "", {"song"}},
    {{"-qal", "song"}, "qla", "", {"song"}},
    {{"-L"}, "", "-L", {}},
    {{"-A"}, "", "-A", {}},
    {{"--list=x"}, "", "--list=x", {}},
    {{"--all-patterns-too"}, "", "--all-patterns-too", {}},
    // "--" ends the options; after it every word is a name or a track.
    {{"--", "-song.mod", "1", "2"}, "", "", {"-song.mod", "1", "2"}},
    {{"-q", "--", "-q", "--"}, "q", "", {"-q", "--"}},
    // Matched as typed, before the command line's upper-casing.
    {{"-Q"}, "", "-Q", {}},
    {{"-H"}, "", "-H", {}},
    {{"-v"}, "", "-v", {}},
    {{"--HELP"}, "", "--HELP", {}},
    {{"--Quiet"}, "", "--Quiet", {}},
    // Anything else that begins with '-' is refused, as typed.
    {{"song", "-n", "1", "2"}, "", "-n", {"song", "1", "2"}},
    {{"-"}, "", "-", {}},
    {{"song", "-", "1", "2"}, "", "-", {"song", "1", "2"}},
    {{"--", "-"}, "", "", {"-"}},
    {{"--frob"}, "", "--frob", {}},
    {{"--helpme"}, "", "--helpme", {}},
    {{"--help=yes"}, "", "--help=yes", {}},
    {{"-1"}, "", "-1", {}},
    // In a bundle only the unknown letter is named; the first one
    // refused is the one named.
    {{"-qx"}, "q", "-x", {}},
    {{"-xq", "-z"}, "q", "-x", {}},
    {{"-q-"}, "q", "--", {}},
    {{"-y", "--nope", "-k"}, "y", "--nope", {}},
    // Not options: words that merely contain a '-', and "/?".
    {{"my-song", "1", "2", "/?"}, "", "", {"my-song", "1", "2", "/?"}},
    {{""}, "", "", {""}},
};

void checkEveryCase() {
    for (const OptionCase& c : kOptionCases) {
        std::string shown;
        for (const std::string& arg : c.args) {
            shown += "[" + arg + "]";
        }
        SCOPED_TRACE(shown);
        const Options options = takeOptions(c.args);
        EXPECT_EQ(flagsOf(options), c.flags);
        EXPECT_EQ(options.unknown, c.unknown);
        EXPECT_EQ(options.words, c.words);
    }
}

// The cases follow one another in one process, so each call starts afresh
// whatever the one before left half read.
TEST(Options, TakenOutOfTheWordsAsGetoptLongTakesThem) { checkEveryCase(); }

// POSIXLY_CORRECT would make getopt_long stop at the first word that is no
// option; the words still come back in their order and the options after
// them still count, also when it is set between two calls.
TEST(Options, TakenTheSameWayWhatPosixlyCorrectSays) {
    const char* const before = std::getenv("POSIXLY_CORRECT");
    const std::string saved = before != nullptr ? before : "";
    ::setenv("POSIXLY_CORRECT", "1", 1);
    checkEveryCase();
    ::unsetenv("POSIXLY_CORRECT");
    checkEveryCase();
    if (before != nullptr) {
        ::setenv("POSIXLY_CORRECT", saved.c_str(), 1);
    }
}

TEST(Options, VersionLineIsTheProgramAndThePackageVersion) {
    EXPECT_EQ(versionLine(), "quillfern 1.0.0");
}

const char* const kUsageLine =
    "Usage : QUILFERN  Input File[.MOD]  [Output File][.MOD]  Track A  Track B";

// Rows 4 onwards of a run that ended with the closing line, which has
// scrolled the screen up by one.
std::vector<std::string> rowsFrom4(const Console& console, std::size_t count) {
    std::vector<std::string> rows;
    for (std::size_t i = 0; i < count; ++i) {
        rows.push_back(trimmedRow(console, 4 + static_cast<int>(i)));
    }
    return rows;
}

TEST(Options, HelpIsTheUsageScreenThenTheOptionsWithoutASignal) {
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{"-h"}, {"--help"}, {"song", "--help", "1", "2"}, {"-qh"}}) {
        SCOPED_TRACE(words[0]);
        TestRig rig;
        const RunResult result = rig.run(words);
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_TRUE(result.stopReport.empty());
        EXPECT_TRUE(rig.tones.signals().empty());
        const std::vector<std::string> rows = everyRow(rig.console);
        const std::vector<std::string> expected{
            "",
            kUsageLine,
            "                  ^^^^^^^^^^^^^^^^  ^^^^^^^^^^^^^^^^^^^  ^^^^^^^  ^^^^^^^",
        };
        ASSERT_GE(rows.size(), 4U + 20U);
        EXPECT_EQ(std::vector<std::string>(rows.begin() + 3, rows.begin() + 6), expected);
        const std::vector<std::string> tail{
            " assumed. Quillfern 1.00 accepts only .MOD and .NST extension.",
            "",
            " Options : -h, --help     this screen",
            "           -V, --version  the version, on one line",
            "           -q, --quiet    no screen and no tones; a failure is told on stderr",
            "           -y, --yes      both overwrite questions answered with Y",
            "           -l, --list     what each track plays, on stdout; nothing is written",
            "           -a, --all-patterns",
            "                          also the patterns stored beyond the song",
            "           --             ends the options: a name may begin with -",
            " Exit status : 0 done, 1 stopped, 2 wrong command line, 3 failure, 128+N signal",
            " See quillfern(1).",
            "",
            " Example : quillfern -l song          what each track plays, and on which side",
            "           quillfern song stereo 1 2  tracks 1 and 2 exchanged into STEREO.MOD",
            "",
            "  Thank you for using Quillfern, another Thistlewick production.",
        };
        ASSERT_EQ(rows.size(), 17U + tail.size());
        EXPECT_EQ(std::vector<std::string>(rows.begin() + 17, rows.end()), tail);
    }
}

// A refused option is told like a line with too many parameters: the
// message, an empty line and the usage screen, each with the error signal;
// no file is looked at.
TEST(Options, UnknownOptionIsNamedAboveTheUsageScreen) {
    struct Case {
        std::vector<std::string> words;
        std::string message;
    };
    const Case cases[] = {
        {{"song", "-x", "1", "2"}, "Unknown option -x."},
        {{"-"}, "Unknown option -."},
        {{"-qx", "song", "1", "2"}, "Unknown option -x."},
        {{"--help", "--frob"}, "Unknown option --frob."},
        {{"-V", "-Z"}, "Unknown option -Z."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        TestRig rig;
        const RunResult result = rig.run(c.words);
        EXPECT_EQ(result.exitStatus, 2);
        EXPECT_EQ(rowsFrom4(rig.console, 3), (std::vector<std::string>{c.message, "", kUsageLine}));
        EXPECT_EQ(rig.tones.signals().size(), 2U);
        EXPECT_EQ(reportText(result.stopReport), "quillfern: " + c.message);
        for (const DiskCall& call : rig.disk.calls()) {
            EXPECT_NE(call.op, DiskOperation::FindFirst) << call.name;
            EXPECT_NE(call.op, DiskOperation::OpenForReading) << call.name;
        }
    }
}

// A line of only blanks, or one word /? or /H with blanks around it, is a
// help request like the empty line; other blanks stay inside their name.
TEST(Options, BlanksCountForTheHelpRequestOnly) {
    struct Case {
        std::vector<std::string> words;
        int exitStatus;
        std::string row4;
    };
    const Case cases[] = {
        {{" "}, 0, kUsageLine},
        {{"   ", ""}, 0, kUsageLine},
        {{"/H "}, 0, kUsageLine},
        {{" /h"}, 0, kUsageLine},
        {{" /? "}, 0, kUsageLine},
        {{"", "/?", " "}, 0, kUsageLine},
        {{"/? x"}, 2, kUsageLine},
        {{"/ ?"}, 2, kUsageLine},
        {{"/H", "1", "2"}, 1, "No file selected. Please try again. Thank you."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("[" + c.words[0] + "]");
        TempDir dir;
        CurrentDirectoryScope scope(dir.path());
        TestRig rig;
        const RunResult result = rig.run(c.words);
        EXPECT_EQ(result.exitStatus, c.exitStatus);
        EXPECT_EQ(trimmedRow(rig.console, 4), c.row4);
        EXPECT_EQ(rig.tones.signals().size(), 1U);
    }
}

using testing::text;

// Whether any row, those scrolled away included, holds `needle`.
bool shows(const Console& console, const std::string& needle) {
    for (const std::string& row : everyRow(console)) {
        if (row.find(needle) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// -y answers both overwrite questions with "Y" as if typed: no signal, no
// key read. The Startrekker question is still asked.
TEST(Options, YesAnswersTheOverwriteQuestionsWithoutAWait) {
    TempDir dir;
    const std::string module = text(modbuild::buildModule(modbuild::standardRecipe(2, 900)));
    dir.writeFile("SONG.MOD", module);
    dir.writeFile("OUT.MOD", std::string("an older output"));
    CurrentDirectoryScope scope(dir.path());
    {
        TestRig rig;
        const RunResult result = rig.run({"-y", "song", "1", "2"});
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(rig.keyboard.reads(), 0);
        EXPECT_EQ(rig.tones.signals(), (std::vector<std::vector<Tone>>{testing::kSuccessSignal}));
        EXPECT_TRUE(shows(rig.console, "Overwrite " + dir.path() + "/SONG.MOD (Y/n) ? Y"));
    }
    {
        TestRig rig;
        const RunResult result = rig.run({"song", "out", "1", "2", "--yes"});
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(rig.keyboard.reads(), 0);
        EXPECT_TRUE(shows(rig.console, "OUT.MOD exists! Overwrite (y/N) ? Y"));
        EXPECT_EQ(dir.readFile("OUT.MOD").size(), module.size());
    }
    dir.writeFile("TREK.MOD", text(modbuild::buildModule(modbuild::taggedRecipe("FLT4", 2, 900))));
    {
        TestRig rig;
        rig.keyboard.type("a");
        const RunResult result = rig.run({"-y", "trek", "1", "2"});
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(rig.keyboard.reads(), 1);
        EXPECT_EQ(reportText(result.stopReport), "quillfern: stopped at the Startrekker question.");
    }
}

}  // namespace
}  // namespace quillfern
