// A swap that changes how the song plays: the run writes the exchange
// asked for and ends as ever, and one warning follows the closing line,
// naming the output, the kind, the tracks and the first row; the listing
// names each pair whose exchange would. Built in the 15-sample layout,
// where every Fxx sets the speed, and in the 31-sample layout, where F8C
// sets the tempo and changes nothing beside F06.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modbuild/module_builder.h"
#include "support/bytes_text.h"
#include "support/module_compare.h"
#include "support/process_runner.h"
#include "support/report_text.h"
#include "support/temp_dir.h"
#include "support/test_rig.h"

namespace quillfern {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::CurrentDirectoryScope;
using testing::TempDir;
using testing::TestRig;

// The song plays patterns 0 to 4; pattern 4 holds F06 on track 2 and F8C
// on track 3 in rows 0, 8 and 16, and pattern 5, which an order entry
// past the song names, holds them in row 0 of tracks 3 and 4.
Bytes speedsModule(bool fifteenSamples) {
    modbuild::ModuleRecipe recipe =
        fifteenSamples ? modbuild::fifteenSampleRecipe(5, 4000) : modbuild::standardRecipe(5, 4000);
    recipe.orders[40] = 5;
    recipe.patterns.assign(6, modbuild::Pattern{});
    for (int p = 0; p < 6; ++p) {
        for (int track = 0; track < 4; ++track) {
            modbuild::setCell(recipe.patterns[std::size_t(p)], 2 * track + 1, track,
                              modbuild::makeCell(1, 428, 0xC, 0x30));
        }
    }
    for (int row : {0, 8, 16}) {
        modbuild::setCell(recipe.patterns[4], row, 1, modbuild::makeCell(1, 428, 0xF, 0x06));
        modbuild::setCell(recipe.patterns[4], row, 2, modbuild::makeCell(0, 0, 0xF, 0x8C));
    }
    modbuild::setCell(recipe.patterns[5], 0, 2, modbuild::makeCell(0, 0, 0xF, 0x06));
    modbuild::setCell(recipe.patterns[5], 0, 3, modbuild::makeCell(0, 0, 0xF, 0x8C));
    return modbuild::buildModule(recipe);
}

std::string speedWarning(int trackA, int trackB) {
    return "quillfern: OUT.MOD: the swap changes how the song plays: tracks " +
           std::to_string(trackA) + " and " + std::to_string(trackB) +
           " set the speed differently in pattern 4, row 0 (and 2 more rows)";
}

struct Ran {
    RunResult result;
    Bytes output;
    std::vector<std::string> rows;
};

Ran runOn(const Bytes& input, const std::vector<std::string>& words, TestRig& rig) {
    TempDir dir;
    CurrentDirectoryScope inside(dir.path());
    dir.writeFile("SONG.MOD", input);
    Ran ran;
    ran.result = rig.run(words);
    ran.output = testing::fileBytes(dir.at("OUT.MOD"));
    for (int row = 1; row <= kScreenRows; ++row) {
        ran.rows.push_back(rig.console.rowText(row));
    }
    return ran;
}

bool shows(const std::vector<std::string>& rows, const std::string& text) {
    for (const std::string& row : rows) {
        if (row.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

TEST(PlayWarning, AfterTheClosingLineOfEverySwapThatChangesHowTheSongPlays) {
    struct Case {
        bool fifteenSamples;
        std::vector<std::string> words;
        int trackA;
        int trackB;
        bool warned;
    };
    const Case cases[] = {
        {true, {"SONG", "OUT", "2", "3"}, 2, 3, true},
        {true, {"-q", "SONG", "OUT", "3", "2"}, 2, 3, true},
        // F06 moves behind F8C, or F8C before F06: the same rows.
        {true, {"SONG", "OUT", "1", "3"}, 1, 3, true},
        {true, {"-a", "SONG", "OUT", "2", "4"}, 2, 4, true},
        // The order of tracks 2 and 3 stays; pattern 5 is not played.
        {true, {"SONG", "OUT", "1", "2"}, 1, 2, false},
        {true, {"-a", "SONG", "OUT", "3", "4"}, 3, 4, false},
        {true, {"SONG", "OUT", "1", "4"}, 1, 4, false},
        // A speed and a tempo are set in every order.
        {false, {"SONG", "OUT", "2", "3"}, 2, 3, false},
        {false, {"-q", "SONG", "OUT", "1", "3"}, 1, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.fifteenSamples ? "15 samples " : "31 samples ") +
                     c.words[c.words.size() - 2] + " " + c.words.back());
        const Bytes input = speedsModule(c.fifteenSamples);
        TestRig rig;
        const Ran ran = runOn(input, c.words, rig);
        EXPECT_EQ(ran.result.exitStatus, 0);
        EXPECT_TRUE(ran.result.stopReport.empty());
        const std::vector<std::string> expected =
            c.warned ? std::vector<std::string>{speedWarning(c.trackA, c.trackB)}
                     : std::vector<std::string>{};
        EXPECT_EQ(testing::reportTexts(ran.result.warnings), expected);
        // The exchange asked for, made as ever, and the run's own ending.
        const bool all = c.words[0] == "-a";
        testing::PatternStretch stretch = testing::patternStretchOf(input, c.fifteenSamples);
        stretch.lastPattern = all ? 5 : 4;
        EXPECT_EQ(
            testing::firstDifference(testing::expectedSwap(input, stretch, c.trackA, c.trackB),
                                     ran.output, stretch),
            "");
        EXPECT_TRUE(shows(ran.rows, "Track Swapping Completed"));
        EXPECT_TRUE(shows(ran.rows, "Thank you for using Quillfern"));
    }
}

// A run that does not complete writes no output to warn of.
TEST(PlayWarning, NoneWhereTheRunDoesNotComplete) {
    TestRig rig;
    // The sample copy fails after every pattern was compared.
    rig.disk.failOn(DiskOperation::CopyBlock, file_error::kPathFileAccess);
    const Ran ran = runOn(speedsModule(true), {"-q", "SONG", "OUT", "2", "3"}, rig);
    EXPECT_EQ(ran.result.exitStatus, 1);
    EXPECT_TRUE(ran.result.warnings.empty());
    EXPECT_TRUE(ran.output.empty());
}

TEST(PlayWarning, TheListingNamesEachPairWhoseExchangeWould) {
    for (bool fifteenSamples : {true, false}) {
        SCOPED_TRACE(fifteenSamples ? "15 samples" : "31 samples");
        for (const char* option : {"-l", "-la"}) {
            TestRig rig;
            const Ran ran = runOn(speedsModule(fifteenSamples), {option, "SONG"}, rig);
            ASSERT_EQ(ran.result.listings.size(), 1U);
            const std::vector<std::string>& lines = ran.result.listings[0].lines;
            const std::vector<std::string> tail(lines.begin() + 6, lines.end());
            std::vector<std::string> expected{
                "No exchange of two tracks changes how the song plays."};
            if (fifteenSamples) {
                expected.clear();
                for (const auto& [a, b] : {std::pair{1, 3}, {2, 3}, {2, 4}}) {
                    const std::string pair =
                        "tracks " + std::to_string(a) + " and " + std::to_string(b);
                    expected.push_back(pair + ": " + speedWarning(a, b).substr(20));
                }
            }
            if (std::string(option) == "-l") {
                expected.push_back("pattern 5 is stored beyond the song; -a swaps it too");
            }
            EXPECT_EQ(tail, expected);
        }
    }
}

// The built program, as a script meets it: the warning on stderr after
// the run, whether the screen goes to stdout or -q keeps it off.
TEST(PlayWarning, OnStderrWhateverStdoutIs) {
    for (const char* quiet : {"-q", "--"}) {
        SCOPED_TRACE(quiet);
        TempDir dir;
        dir.writeFile("SONG.MOD", testing::text(speedsModule(true)));
        testing::ProcessRequest request;
        request.directory = dir.path();
        request.args = {quiet, "SONG", "OUT", "2", "3"};
        request.inputFromDevNull = true;
        request.environment = {"LC_ALL=C"};
        const testing::ProcessResult result = testing::runProcess(request);
        ASSERT_TRUE(result.started) << result.error;
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(result.err, speedWarning(2, 3) + "\n");
        EXPECT_EQ(result.out.find("Thank you for using") != std::string::npos,
                  std::string(quiet) == "--");
    }
}

}  // namespace
}  // namespace quillfern
