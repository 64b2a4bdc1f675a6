// Whole runs on generated modules of every kind the program accepts: what
// it writes, what it leaves alone and what it leaves behind.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "modbuild/module_builder.h"
#include "support/module_compare.h"
#include "support/report_text.h"
#include "support/temp_dir.h"
#include "support/test_rig.h"

namespace quillfern {
namespace {

using testing::reportText;

using modbuild::buildModule;
using modbuild::fifteenSampleRecipe;
using modbuild::ModuleRecipe;
using modbuild::standardRecipe;
using modbuild::taggedRecipe;
using testing::CurrentDirectoryScope;
using testing::directoryEntries;
using testing::expectedSwap;
using testing::fileBytes;
using testing::firstDifference;
using testing::PatternStretch;
using testing::patternStretchOf;
using testing::TempDir;
using testing::TestRig;

using Bytes = std::vector<std::uint8_t>;

// A 15-sample module has no tag, so a Startrekker tag at offset 1080 sits in
// pattern 0, row 30, track 1; the exchanges run on it keep track 1 still.
Bytes fifteenSamplesTaggedAt1080(const char* tag, int patterns, std::size_t sampleBytes) {
    Bytes bytes = buildModule(fifteenSampleRecipe(patterns, sampleBytes));
    std::copy_n(tag, 4, bytes.begin() + 1080);
    return bytes;
}

// The song plays orders 0, 5, 2: pattern 5 is the highest rewritten, while
// an order past the song's end names pattern 9, which is stored but only
// copied like the sample data.
Bytes orderBeyondSongLength(bool fifteenSamples) {
    ModuleRecipe recipe = fifteenSamples ? fifteenSampleRecipe(1, 4000) : standardRecipe(1, 4000);
    recipe.songLength = 3;
    recipe.orders[1] = 5;
    recipe.orders[2] = 2;
    recipe.orders[60] = 9;
    return buildModule(recipe);
}

// A song length byte past the 128 order entries: only those 128 count,
// never the tag or the pattern bytes that follow them.
Bytes songLengthOver128() {
    ModuleRecipe recipe = standardRecipe(3, 2000);
    recipe.songLength = 200;
    recipe.orders[127] = 4;
    return buildModule(recipe);
}

// A 15-sample module of 64 patterns, as many as the layout holds, played
// twice over in a song of 128 positions, the longest it holds.
Bytes fifteenSamplesLongestSong() {
    ModuleRecipe recipe = fifteenSampleRecipe(64, 32768);
    recipe.songLength = 128;
    for (std::size_t i = 0; i < recipe.orders.size(); ++i) {
        recipe.orders[i] = static_cast<std::uint8_t>(i % 64);
    }
    return buildModule(recipe);
}

// An eight-track Startrekker module: each order names a pair of four-track
// blocks, channels 1 to 4 then 5 to 8; the last pair is blocks 4 and 5.
Bytes eightTrackPairs(std::size_t sampleBytes) {
    ModuleRecipe recipe = taggedRecipe("FLT8", 1, sampleBytes);
    recipe.songLength = 3;
    recipe.orders = {};
    recipe.orders[1] = 4;
    recipe.orders[2] = 2;
    recipe.storedPatterns = 6;
    return buildModule(recipe);
}

Bytes truncatedAt(const ModuleRecipe& recipe, std::size_t length) {
    return modbuild::truncateModule(buildModule(recipe), length);
}

struct SwapCase {
    const char* what;
    Bytes module;
    // Typed at the Startrekker question; empty for every other kind.
    std::string answer;
    // The layout the exchange works in: the kind's own, or the answer's.
    bool fifteenSampleLayout;
    std::string trackA;
    std::string trackB;
};

std::vector<SwapCase> swapCases() {
    std::vector<SwapCase> cases;
    const auto add = [&](const char* what, Bytes module, std::string answer, bool fifteen,
                         const char* a, const char* b) {
        cases.push_back(SwapCase{what, std::move(module), std::move(answer), fifteen, a, b});
    };
    add("M.K., 1 pattern, no sample data", buildModule(standardRecipe(1, 0)), "", false, "1", "2");
    add("M.K., 2 patterns, 1 byte", buildModule(standardRecipe(2, 1)), "", false, "1", "3");
    add("M.K., 64 patterns, 32766 bytes", buildModule(standardRecipe(64, 32766)), "", false, "1",
        "4");
    add("M.K., 128 patterns, 32767 bytes", buildModule(standardRecipe(128, 32767)), "", false, "2",
        "3");
    add("M!K!, 2 patterns, 32768 bytes", buildModule(taggedRecipe("M!K!", 2, 32768)), "", false,
        "2", "4");
    add("M&K!, 1 pattern, 65535 bytes", buildModule(taggedRecipe("M&K!", 1, 65535)), "", false, "3",
        "4");
    add("N.T., 64 patterns, 100000 bytes", buildModule(taggedRecipe("N.T.", 64, 100000)), "", false,
        "4", "1");
    add("4CHN, 2 patterns, 32767 bytes", buildModule(taggedRecipe("4CHN", 2, 32767)), "", false,
        "3", "1");
    add("15 samples, 1 pattern, 2 bytes", buildModule(fifteenSampleRecipe(1, 2)), "", true, "1",
        "2");
    add("15 samples, 64 patterns, 100000 bytes", buildModule(fifteenSampleRecipe(64, 100000)), "",
        true, "2", "4");
    add("15 samples, 64 patterns in a song of 128, 32768 bytes", fifteenSamplesLongestSong(), "",
        true, "3", "4");
    add("FLT4 answered 3, 2 patterns, 32767 bytes", buildModule(taggedRecipe("FLT4", 2, 32767)),
        "3", false, "1", "4");
    add("FLT8 answered 3, 64 patterns, 65535 bytes", buildModule(taggedRecipe("FLT8", 64, 65535)),
        "3", false, "1", "3");
    add("FLT8 answered 3, three pairs, 5000 bytes", eightTrackPairs(5000), "3", false, "1", "2");
    add("FLT8 answered 3, three pairs, no sample data", eightTrackPairs(0), "3", false, "2", "4");
    add("FLT4 in a 15-sample module answered 1", fifteenSamplesTaggedAt1080("FLT4", 2, 32766), "1",
        true, "2", "3");
    add("FLT8 in a 15-sample module answered 1", fifteenSamplesTaggedAt1080("FLT8", 64, 1000), "1",
        true, "3", "4");
    add("M.K., an order past the song's end", orderBeyondSongLength(false), "", false, "2", "4");
    add("15 samples, an order past the song's end", orderBeyondSongLength(true), "", true, "1",
        "3");
    add("M.K., song length byte 200", songLengthOver128(), "", false, "1", "2");
    add("M.K., cut off inside its sample data",
        truncatedAt(standardRecipe(2, 100000), 1084 + 2 * 1024 + 40001), "", false, "1", "3");
    add("15 samples, cut off inside its sample data",
        truncatedAt(fifteenSampleRecipe(3, 5000), 600 + 3 * 1024 + 17), "", true, "2", "4");
    return cases;
}

struct Ran {
    RunResult result;
    std::size_t keysLeft = 0;
    bool succeeded = false;
};

// One whole run with `keys` typed ahead at its questions.
Ran runWith(const std::vector<std::string>& words, const std::string& keys) {
    TestRig rig;
    rig.keyboard.type(keys);
    Ran ran;
    ran.result = rig.run(words);
    ran.keysLeft = rig.keyboard.left();
    ran.succeeded =
        !rig.tones.signals().empty() && rig.tones.signals().back() == testing::kSuccessSignal;
    return ran;
}

void expectCompleted(const Ran& ran) {
    EXPECT_EQ(ran.result.exitStatus, 0);
    EXPECT_TRUE(ran.result.failureReport.empty());
    EXPECT_TRUE(ran.succeeded) << "no completion signal";
    // A Startrekker answer typed for a run that never asked would be left.
    EXPECT_EQ(ran.keysLeft, 0u);
}

TEST(SwapProperty, OutputIsTheInputWithTheTwoTracksExchangedAndSwapsBack) {
    for (const SwapCase& c : swapCases()) {
        SCOPED_TRACE(std::string(c.what) + ", tracks " + c.trackA + " and " + c.trackB);
        TempDir dir;
        CurrentDirectoryScope inside(dir.path());
        dir.writeFile("SONG.MOD", c.module);
        const PatternStretch stretch = patternStretchOf(c.module, c.fifteenSampleLayout);
        const int a = std::stoi(c.trackA);
        const int b = std::stoi(c.trackB);
        const Bytes expected = expectedSwap(c.module, stretch, a, b);

        expectCompleted(runWith({"SONG.MOD", "OUT", c.trackA, c.trackB}, c.answer));
        EXPECT_EQ(firstDifference(expected, fileBytes(dir.at("OUT.MOD")), stretch), "");
        EXPECT_EQ(firstDifference(c.module, fileBytes(dir.at("SONG.MOD")), stretch), "");

        // The exchange undoes itself: the module comes back as it was.
        expectCompleted(runWith({"OUT.MOD", "BACK", c.trackA, c.trackB}, c.answer));
        EXPECT_EQ(firstDifference(c.module, fileBytes(dir.at("BACK.MOD")), stretch), "");
        EXPECT_EQ(firstDifference(expected, fileBytes(dir.at("OUT.MOD")), stretch), "");
        EXPECT_EQ(firstDifference(c.module, fileBytes(dir.at("SONG.MOD")), stretch), "");

        // Nothing else, work files least of all.
        EXPECT_EQ(directoryEntries(dir.path()),
                  (std::vector<std::string>{"BACK.MOD", "OUT.MOD", "SONG.MOD"}));
    }
}

TEST(SwapProperty, FixturesGiveEveryExchangedCellItsOwnBytes) {
    // The byte comparisons above would not see a cell left in place if it
    // equalled the one it is exchanged with: in every rewritten pattern,
    // all 64 cells of both tracks must change.
    for (const SwapCase& c : swapCases()) {
        SCOPED_TRACE(c.what);
        const PatternStretch stretch = patternStretchOf(c.module, c.fifteenSampleLayout);
        ASSERT_LE(stretch.end(), c.module.size()) << "a module cut short is never swapped";
        const Bytes swapped =
            expectedSwap(c.module, stretch, std::stoi(c.trackA), std::stoi(c.trackB));
        for (int pattern = 0; pattern <= stretch.lastPattern; ++pattern) {
            const std::size_t start = stretch.headerSize + static_cast<std::size_t>(pattern) * 1024;
            int changedCells = 0;
            for (std::size_t at = start; at < start + 1024; at += 4) {
                changedCells += std::equal(c.module.begin() + static_cast<std::ptrdiff_t>(at),
                                           c.module.begin() + static_cast<std::ptrdiff_t>(at + 4),
                                           swapped.begin() + static_cast<std::ptrdiff_t>(at))
                                    ? 0
                                    : 1;
            }
            EXPECT_EQ(changedCells, 2 * 64) << "pattern " << pattern;
        }
    }
}

struct ReplaceCase {
    const char* what;
    std::vector<std::string> words;
    std::string keys;
    // Another file already under the output's name, or empty.
    std::string existingOther;
    std::string replaced;
};

TEST(SwapProperty, ReplacingTheInputOrAnotherFileLeavesTheSwappedModuleInItsPlace) {
    // {DIR} stands for the directory the run works in. The input named as
    // the output by its full path is the input; by a bare name it is an
    // existing file like any other, asked about as such.
    const ReplaceCase cases[] = {
        {"the input itself, no output named", {"SONG.MOD", "1", "4"}, "\r", "", "SONG.MOD"},
        {"the input by its full path", {"SONG.MOD", "{DIR}/SONG", "2", "3"}, "\r", "", "SONG.MOD"},
        {"the input by its bare name", {"SONG.MOD", "SONG", "4", "1"}, "y", "", "SONG.MOD"},
        {"another existing file",
         {"SONG.MOD", "OTHER.MOD", "3", "2"},
         "y",
         "OTHER.MOD",
         "OTHER.MOD"},
    };
    const Bytes module = buildModule(standardRecipe(3, 5001));
    const PatternStretch stretch = patternStretchOf(module, false);
    for (const ReplaceCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        CurrentDirectoryScope inside(dir.path());
        dir.writeFile("SONG.MOD", module);
        std::vector<std::string> expectedEntries{"SONG.MOD"};
        if (!c.existingOther.empty()) {
            dir.writeFile(c.existingOther, std::string(3000, 'x'));
            expectedEntries.push_back(c.existingOther);
            std::sort(expectedEntries.begin(), expectedEntries.end());
        }
        const int a = std::stoi(c.words[c.words.size() - 2]);
        const int b = std::stoi(c.words.back());

        std::vector<std::string> words = c.words;
        if (words[1].starts_with("{DIR}")) {
            words[1].replace(0, 5, dir.path());
        }
        expectCompleted(runWith(words, c.keys));
        EXPECT_EQ(firstDifference(expectedSwap(module, stretch, a, b),
                                  fileBytes(dir.at(c.replaced)), stretch),
                  "");
        if (c.replaced != "SONG.MOD") {
            EXPECT_EQ(firstDifference(module, fileBytes(dir.at("SONG.MOD")), stretch), "");
        }
        EXPECT_EQ(directoryEntries(dir.path()), expectedEntries);
    }
}

}  // namespace
}  // namespace quillfern
