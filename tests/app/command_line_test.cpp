/*
 * Feeds command lines to parseCommandLine and checks the outcome together with what it leaves
 * behind: the tracks and names in the job, the rows on the screen, the report's reason and the
 * tones. Each parsed line gets its own TestRig and SwapJob, so no row or signal carries over to
 * the next. The last two tests call takeTrackToken and upperCased directly.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <sstream>

#include "core/swap_job.h"
#include "support/screen_text.h"
#include "support/test_rig.h"

namespace quillfern {
namespace {

using testing::TestRig;

// Splits a command tail on blanks only, as the shell would split it when
// nothing is quoted.
std::vector<std::string> wordsOf(const std::string& tail) {
    // Several blanks in a row yield no empty word. A tab is no separator here, so "IN.MOD\t1\t2"
    // stays one word and gives no track numbers.
    std::vector<std::string> words;
    std::string word;
    for (char c : tail) {
        if (c == ' ') {
            if (!word.empty()) {
                words.push_back(word);
            }
            word.clear();
        } else {
            word.push_back(c);
        }
    }
    // No blank follows the last word, so it is added here; without this "1 2" would lose its 2.
    if (!word.empty()) {
        words.push_back(word);
    }
    return words;
}

// The tracks and paths are compared for rows that expect Continue, firstLine for the others, as
// the start of screen row 1.
struct TailCase {
    std::string tail;
    Outcome outcome;
    int trackA;
    int trackB;
    std::string sourcePath;
    std::string destPath;
    std::string firstLine;  // first line printed, for the messages
};

// The two lowest track numbers are taken wherever they stand, and what is left becomes input and
// output in order: "IN.MOD 3 1 2" swaps 1 and 2 and writes to "3", while in "1 2 3" the 3 is the
// input. "/?" asks for help when it stands alone; beside two tracks it is a name.
const TailCase kTails[] = {
    {"", Outcome::HelpShown, 0, 0, "", "", "Usage : QUILFERN"},
    {"   ", Outcome::HelpShown, 0, 0, "", "", "Usage : QUILFERN"},
    {" /? ", Outcome::HelpShown, 0, 0, "", "", "Usage : QUILFERN"},
    {" /h ", Outcome::HelpShown, 0, 0, "", "", "Usage : QUILFERN"},
    {"/H", Outcome::HelpShown, 0, 0, "", "", "Usage : QUILFERN"},
    {"SONG 1 2", Outcome::Continue, 1, 2, "SONG", "", ""},
    {"song.mod 4 2", Outcome::Continue, 2, 4, "SONG.MOD", "", ""},
    {"3 IN.MOD OUT 1", Outcome::Continue, 1, 3, "IN.MOD", "OUT", ""},
    {"IN.MOD   OUT.MOD   3   4", Outcome::Continue, 3, 4, "IN.MOD", "OUT.MOD", ""},
    {"IN.MOD 1 2 3", Outcome::Continue, 1, 2, "IN.MOD", "3", ""},
    {"IN.MOD 3 1 2", Outcome::Continue, 1, 2, "IN.MOD", "3", ""},
    {"1 2 3", Outcome::Continue, 1, 2, "3", "", ""},
    {"/? 1 2", Outcome::Continue, 1, 2, "/?", "", ""},
    {"IN.MOD 2 2", Outcome::CommandLineWrong, 2, 2, "", "", "Swapping with same track."},
    {"IN.MOD 2 2 2", Outcome::CommandLineWrong, 2, 2, "", "", "Swapping with same track."},
    {"1 1", Outcome::CommandLineWrong, 1, 1, "", "", "Swapping with same track."},
    {"1 2", Outcome::CommandLineWrong, 1, 2, "", "", "Usage : QUILFERN"},
    {"IN.MOD 1", Outcome::CommandLineWrong, 0, 0, "", "", "Usage : QUILFERN"},
    {"IN.MOD 1 5", Outcome::CommandLineWrong, 0, 0, "", "", "Usage : QUILFERN"},
    {"IN.MOD 0 4", Outcome::CommandLineWrong, 0, 0, "", "", "Usage : QUILFERN"},
    {"IN.MOD 12", Outcome::CommandLineWrong, 0, 0, "", "", "Usage : QUILFERN"},
    {"IN.MOD 1,2", Outcome::CommandLineWrong, 0, 0, "", "", "Usage : QUILFERN"},
    {"IN.MOD\t1\t2", Outcome::CommandLineWrong, 0, 0, "", "", "Usage : QUILFERN"},
    {"A B C 1 2", Outcome::CommandLineWrong, 1, 2, "", "", "Too many parameters."},
    {"IN.MOD OUT.MOD 1 2 X", Outcome::CommandLineWrong, 1, 2, "", "", "Too many parameters."},
};

TEST(CommandLine, EveryCommandTailOfTheTable) {
    for (const TailCase& c : kTails) {
        SCOPED_TRACE("tail \"" + c.tail + "\"");
        TestRig rig;
        SwapJob job;
        const Outcome outcome = parseCommandLine(rig.platform, job, wordsOf(c.tail));
        EXPECT_EQ(outcome, c.outcome);
        if (c.outcome == Outcome::Continue) {
            EXPECT_EQ(job.options.trackA, c.trackA);
            EXPECT_EQ(job.options.trackB, c.trackB);
            EXPECT_EQ(job.input.argument, c.sourcePath);
            EXPECT_EQ(job.output.argument, c.destPath);
            EXPECT_TRUE(testing::rowIsBlank(rig.console, 1));
            EXPECT_TRUE(rig.tones.signals().empty());
        } else {
            // Only the start is compared, so an empty firstLine would match whatever was printed;
            // a row that expects a message must fill it.
            EXPECT_EQ(testing::trimmedRow(rig.console, 1).substr(0, c.firstLine.size()),
                      c.firstLine);
        }
    }
}

// The line a script reads when the usage screen answers a wrong line says
// what was missing, and names a number that the line took for the output.
TEST(CommandLine, TheUsageScreensLineSaysWhatIsMissing) {
    // A number is named in the reason only if one track was found and the output is all digits:
    // "orig 1 5" names 5. In "orig 5" no track was found, in "1 5" the 5 is the input, and "1,2"
    // is not all digits, so these get the plain reason.
    const std::pair<const char*, const char*> cases[] = {
        {"orig", "no track number given: two of 1 to 4 are needed"},
        {"orig 5", "no track number given: two of 1 to 4 are needed"},
        {"orig 0 5", "no track number given: two of 1 to 4 are needed"},
        {"orig 1", "one track number given: two of 1 to 4 are needed"},
        {"orig out 4", "one track number given: two of 1 to 4 are needed"},
        {"1 5", "one track number given: two of 1 to 4 are needed"},
        {"orig 1 5", "one track number given; 5 was taken as the output's name"},
        {"orig 12 3", "one track number given; 12 was taken as the output's name"},
        {"2 orig 05", "one track number given; 05 was taken as the output's name"},
        {"orig 1,2 3", "one track number given: two of 1 to 4 are needed"},
        {"1 2", "no input named"},
        {"4 3", "no input named"},
    };
    for (const auto& [tail, reason] : cases) {
        SCOPED_TRACE(tail);
        TestRig rig;
        SwapJob job;
        EXPECT_EQ(parseCommandLine(rig.platform, job, wordsOf(tail)), Outcome::CommandLineWrong);
        EXPECT_EQ(job.report.stopReason, reason);
        EXPECT_EQ(testing::trimmedRow(rig.console, 1).substr(0, 16), "Usage : QUILFERN");
    }
}

TEST(CommandLine, MessagesAndTheirSignals) {
    struct Case {
        std::string tail;
        std::vector<std::string> rows;  // rows 1.. as printed
        std::size_t signals;
    };
    // Too many parameters sounds two signals because the usage screen follows the message; the
    // other two lines sound one.
    const Case cases[] = {
        {"IN.MOD 2 2", {"Swapping with same track.", "", "End of program."}, 1},
        {"A B C 1 2", {"Too many parameters.", "", "Usage : QUILFERN  Input File[.MOD]"}, 2},
        {"IN.MOD 1", {"Usage : QUILFERN  Input File[.MOD]"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tail);
        TestRig rig;
        SwapJob job;
        parseCommandLine(rig.platform, job, wordsOf(c.tail));
        // An empty entry compares no characters and only keeps the later rows at their numbers.
        for (std::size_t i = 0; i < c.rows.size(); ++i) {
            EXPECT_EQ(testing::trimmedRow(rig.console, int(i) + 1).substr(0, c.rows[i].size()),
                      c.rows[i]);
        }
        ASSERT_EQ(rig.tones.signals().size(), c.signals);
        for (const auto& signal : rig.tones.signals()) {
            EXPECT_EQ(signal, testing::kErrorSignal);
        }
    }
}

TEST(CommandLine, QuotedNameWithBlanksStaysOneName) {
    TestRig rig;
    SwapJob job;
    // The words are given ready split, as wordsOf would cut the names at their blanks. The output
    // is found even after the tracks.
    EXPECT_EQ(parseCommandLine(rig.platform, job, {"my song.mod", "1", "3", "out dir/x"}),
              Outcome::Continue);
    EXPECT_EQ(job.input.argument, "MY SONG.MOD");
    EXPECT_EQ(job.output.argument, "OUT DIR/X");
}

TEST(CommandLine, TakeTrackTokenTakesTheLowestFirstWhereverItStands) {
    // The first call passes over the 3 to take the 2, the second takes the 3. "12", "0" and "1,2"
    // are no tracks, so the third finds nothing, and they keep their order beside "IN".
    std::vector<std::string> words{"3", "IN", "12", "2", "0", "1,2"};
    EXPECT_EQ(takeTrackToken(words), 2);
    EXPECT_EQ(takeTrackToken(words), 3);
    EXPECT_EQ(takeTrackToken(words), std::nullopt);
    EXPECT_EQ(words, (std::vector<std::string>{"IN", "12", "0", "1,2"}));
}

TEST(CommandLine, UpperCasesOnlyTheLettersAToZ) {
    // The bytes above ASCII must come back unchanged. A hex escape swallows every hex digit after
    // it, so each one here is followed by a backslash or a full stop.
    EXPECT_EQ(upperCased("song-\xe9\xe0.mod/dir"), "SONG-\xe9\xe0.MOD/DIR");
}

}  // namespace
}  // namespace quillfern
