// -a on modules whose order table names patterns beyond the song: every
// named pattern is rewritten, checked byte for byte against an exchange
// made here, the work screen names the highest entry and the progress
// counts the patterns rewritten. Without -a the same module is swapped as
// it always was. And -a keeps to what the file stores: junk entries past
// the song that name patterns inside and beyond the file, trailing bytes,
// a file cut inside its samples, in each layout, rewrite only the
// patterns that lie whole before the sample data, leave every byte after
// them as it was, and the listing says what -a adds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "modbuild/module_builder.h"
#include "support/report_text.h"
#include "support/temp_dir.h"
#include "support/test_rig.h"

namespace quillfern {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::CurrentDirectoryScope;
using testing::TempDir;
using testing::TestRig;

// The exchange of tracks a and b in `blocks` patterns from `patternsAt`,
// everything else as it was.
Bytes exchangedHere(Bytes bytes, std::size_t patternsAt, int blocks, int a, int b) {
    for (int block = 0; block < blocks; ++block) {
        for (std::size_t row = 0; row < 64; ++row) {
            const std::size_t at = patternsAt + std::size_t(block) * 1024 + row * 16;
            std::swap_ranges(bytes.begin() + long(at + std::size_t(a - 1) * 4),
                             bytes.begin() + long(at + std::size_t(a) * 4),
                             bytes.begin() + long(at + std::size_t(b - 1) * 4));
        }
    }
    return bytes;
}

struct Case {
    const char* what;
    const char* tag;  // "" for the 15-sample layout
    const char* answer;
    int trackA;
    int trackB;
    bool allPatterns;
    int blocks;   // rewritten
    int highest;  // shown as the number of pattern to process
};

// The song plays patterns 0 and 1; the order table names 5 and 6 beyond
// it. Eight-track pairs make pattern 6 the blocks 6 and 7.
Bytes moduleFor(const Case& c) {
    const bool fifteen = *c.tag == '\0';
    modbuild::ModuleRecipe recipe =
        fifteen ? modbuild::fifteenSampleRecipe(2, 5000) : modbuild::taggedRecipe(c.tag, 2, 5000);
    recipe.orders[2] = 5;
    recipe.orders[90] = 6;
    recipe.storedPatterns = std::string(c.tag) == "FLT8" ? 8 : 7;
    return modbuild::buildModule(recipe);
}

// The pattern numbers and per cents of the "Current Pattern" reports.
std::vector<std::pair<int, int>> patternReports(const std::vector<std::string>& rows) {
    std::vector<std::pair<int, int>> reports;
    for (const std::string& row : rows) {
        const std::size_t at = row.find("Current Pattern :");
        int pattern = -1;
        int percent = -1;
        if (at != std::string::npos &&
            std::sscanf(row.c_str() + at, "Current Pattern : %d %d %%", &pattern, &percent) == 2) {
            reports.emplace_back(pattern, percent);
        }
    }
    return reports;
}

// The per cent after `bytes` of `length`, in single precision.
int percentOf(std::int64_t bytes, std::int64_t length) {
    const float fraction = float(bytes) / float(length);
    const float percent = fraction * 100.0f;
    return int(std::floor(percent));
}

TEST(AllPatterns, EveryNamedPatternIsRewrittenAndCounted) {
    const Case cases[] = {
        {"M.K.", "M.K.", "", 1, 3, true, 7, 6},
        {"M.K. without -a", "M.K.", "", 1, 3, false, 2, 1},
        {"15 samples", "", "", 2, 4, true, 7, 6},
        {"15 samples without -a", "", "", 2, 4, false, 2, 1},
        {"FLT4 answered 3", "FLT4", "3", 1, 2, true, 7, 6},
        {"FLT8 answered 3", "FLT8", "3", 3, 4, true, 8, 6},
        {"FLT8 answered 3 without -a", "FLT8", "3", 3, 4, false, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes input = moduleFor(c);
        TempDir dir;
        dir.writeFile("SONG.MOD", input);
        TestRig rig;
        rig.keyboard.type(c.answer);
        std::vector<std::string> words{"song", "out", std::to_string(c.trackA),
                                       std::to_string(c.trackB)};
        if (c.allPatterns) {
            words.insert(words.begin() + 1, "--all-patterns");
        }
        RunResult result;
        {
            CurrentDirectoryScope inside(dir.path());
            result = rig.run(words);
        }
        ASSERT_EQ(result.exitStatus, 0);
        const std::size_t patternsAt = *c.tag == '\0' ? 600 : 1084;
        const Bytes expected = exchangedHere(input, patternsAt, c.blocks, c.trackA, c.trackB);
        const std::string out = dir.readFile("OUT.MOD");
        EXPECT_TRUE(Bytes(out.begin(), out.end()) == expected);

        bool shown = false;
        for (int row = 1; row <= kScreenRows; ++row) {
            shown = shown || rig.console.rowText(row).find(
                                 "Number of pattern to process : " + std::to_string(c.highest) +
                                 " ") != std::string::npos;
        }
        EXPECT_TRUE(shown);
        // One report a block rewritten, in order, each counting the header
        // and the blocks so far; the copy then ends at 100 per cent.
        const auto reports = patternReports(rig.display.statusRows());
        ASSERT_EQ(reports.size(), std::size_t(c.blocks));
        const std::int64_t length = std::int64_t(input.size());
        for (int block = 0; block < c.blocks; ++block) {
            EXPECT_EQ(reports[std::size_t(block)].first, block);
            EXPECT_EQ(reports[std::size_t(block)].second,
                      percentOf(std::int64_t(patternsAt) + 1024 * (block + 1), length));
        }
        const std::vector<std::string>& rows = rig.display.statusRows();
        ASSERT_GE(rows.size(), 2U);
        EXPECT_NE(rows[rows.size() - 2].find(" 100 % Completed"), std::string::npos)
            << rows[rows.size() - 2];
    }
}

// What the work screen shows as the highest pattern, or -1.
int shownHighest(const Console& console) {
    const std::string label = "Number of pattern to process :";
    for (int row = 1; row <= kScreenRows; ++row) {
        const std::string text = console.rowText(row);
        if (const std::size_t at = text.find(label); at != std::string::npos) {
            return std::stoi(text.substr(at + label.size()));
        }
    }
    return -1;
}

struct StoredCase {
    const char* what;
    const char* tag;                          // "" for the 15-sample layout
    const char* answer;                       // typed at the Startrekker question
    int songPatterns;                         // played, from 0
    std::vector<std::pair<int, int>> orders;  // position past the song, pattern
    int stored;
    std::size_t trailing;
    std::size_t cut;   // bytes taken off the end
    int blocks;        // rewritten with -a
    int highest;       // shown with -a
    std::string line;  // the listing's last line
};

Bytes storedModule(const StoredCase& c) {
    const bool fifteen = *c.tag == '\0';
    // Noise for samples, as a player reads them: nothing like a pattern.
    modbuild::ModuleRecipe recipe = fifteen ? modbuild::fifteenSampleRecipe(c.songPatterns, 6000)
                                            : modbuild::taggedRecipe(c.tag, c.songPatterns, 6000);
    for (const auto& [position, pattern] : c.orders) {
        recipe.orders[std::size_t(position)] = std::uint8_t(pattern);
    }
    recipe.storedPatterns = c.stored;
    recipe.trailing.assign(c.trailing, 0x5A);
    Bytes bytes = modbuild::buildModule(recipe);
    bytes.resize(bytes.size() - c.cut);
    return bytes;
}

TEST(AllPatterns, OnlyWhatTheFileStores) {
    const std::string none = "; -a adds nothing";
    const StoredCase cases[] = {
        {"a junk entry beyond the file",
         "M.K.",
         "",
         22,
         {{100, 120}},
         22,
         0,
         0,
         22,
         21,
         "order entry 100 names pattern 120, which the file does not hold" + none},
        {"a junk entry past 128",
         "M.K.",
         "",
         22,
         {{100, 200}},
         22,
         0,
         0,
         22,
         21,
         "order entry 100 names pattern 200, which the file does not hold" + none},
        {"junk entries inside the file's length",
         "M.K.",
         "",
         2,
         {{2, 3}, {9, 4}},
         2,
         0,
         0,
         2,
         1,
         "order entries 2 and 9 name patterns 3 and 4, which the file does not hold" + none},
        {"patterns stored beyond the song",
         "M.K.",
         "",
         2,
         {{2, 3}, {9, 2}},
         4,
         0,
         0,
         4,
         3,
         "patterns 2 to 3 are stored beyond the song; -a swaps them too"},
        {"trailing bytes short of the pattern",
         "M.K.",
         "",
         2,
         {{2, 3}},
         2,
         2047,
         0,
         2,
         1,
         "order entry 2 names pattern 3, which the file does not hold" + none},
        // Trailing bytes as long as the patterns may be those patterns.
        {"trailing bytes as long as the patterns",
         "M.K.",
         "",
         2,
         {{2, 3}},
         2,
         2048,
         0,
         4,
         3,
         "patterns 2 to 3 are stored beyond the song; -a swaps them too"},
        {"cut inside its samples",
         "M.K.",
         "",
         2,
         {},
         2,
         0,
         100,
         2,
         1,
         "the file ends inside its sample data" + none},
        {"cut inside its samples, patterns beyond",
         "M.K.",
         "",
         2,
         {{5, 2}},
         3,
         0,
         5000,
         2,
         1,
         "order entry 5 names pattern 2, which the file does not hold" + none},
        {"15 samples, junk",
         "",
         "",
         2,
         {{2, 3}},
         2,
         0,
         0,
         2,
         1,
         "order entry 2 names pattern 3, which the file does not hold" + none},
        {"15 samples, stored",
         "",
         "",
         2,
         {{2, 3}},
         4,
         0,
         0,
         4,
         3,
         "patterns 2 to 3 are stored beyond the song; -a swaps them too"},
        // Pairs: entry 0 plays blocks 0 and 1; 2 names blocks 2 and 3.
        {"FLT8, stored",
         "FLT8",
         "3",
         1,
         {{5, 2}},
         4,
         0,
         0,
         4,
         2,
         "patterns 2 to 3 are stored beyond the song; -a swaps them too"},
        {"FLT8, junk",
         "FLT8",
         "3",
         1,
         {{5, 2}},
         3,
         0,
         0,
         2,
         0,
         "order entry 5 names pattern 2, which the file does not hold" + none},
    };
    for (const StoredCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes input = storedModule(c);
        const std::size_t patternsAt = *c.tag == '\0' ? 600 : 1084;
        TempDir dir;
        dir.writeFile("SONG.MOD", input);
        CurrentDirectoryScope inside(dir.path());
        TestRig rig;
        rig.keyboard.type(c.answer);
        const RunResult result = rig.run({"-a", "song", "out", "2", "3"});
        ASSERT_EQ(result.exitStatus, 0) << testing::reportText(result.stopReport);
        EXPECT_EQ(shownHighest(rig.console), c.highest);
        // Everything after the rewritten patterns is the input's.
        const std::string out = dir.readFile("OUT.MOD");
        EXPECT_TRUE(Bytes(out.begin(), out.end()) ==
                    exchangedHere(input, patternsAt, c.blocks, 2, 3));
        for (const char* option : {"-l", "-la"}) {
            TestRig lister;
            lister.keyboard.type(c.answer);
            const RunResult listed = lister.run({option, "song"});
            ASSERT_EQ(listed.listings.size(), 1U);
            const std::vector<std::string>& lines = listed.listings[0].lines;
            ASSERT_FALSE(lines.empty()) << testing::reportText(listed.listings[0].report);
            // With -a nothing is left that -a would add.
            const bool adds = c.line.find("-a swaps") != std::string::npos;
            if (std::string(option) == "-la" && adds) {
                EXPECT_NE(lines.back().find("changes how the song plays"), std::string::npos)
                    << lines.back();
            } else {
                EXPECT_EQ(lines.back(), c.line);
            }
            const std::string range = lines[0].substr(lines[0].rfind(", ") + 2);
            // Pattern 0 of an eight-track song is the pair of blocks 0 and 1.
            const int songBlocks = std::string(c.tag) == "FLT8" ? 2 : c.songPatterns;
            const int listedBlocks = std::string(option) == "-la" ? c.blocks : songBlocks;
            EXPECT_EQ(range, listedBlocks == 1
                                 ? std::string("pattern 0")
                                 : "patterns 0 to " + std::to_string(listedBlocks - 1));
        }
    }
}

// A file is refused as cut only for a pattern the song plays, with -a as
// without it, and the listing alike.
TEST(AllPatterns, RefusedAsCutOnlyForAPatternTheSongPlays) {
    modbuild::ModuleRecipe recipe = modbuild::standardRecipe(2, 0);
    recipe.orders[50] = 200;
    recipe.storedPatterns = 2;
    Bytes input = modbuild::buildModule(recipe);
    input.resize(input.size() - 10);
    TempDir dir;
    dir.writeFile("SONG.MOD", input);
    CurrentDirectoryScope inside(dir.path());
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{"-q", "song", "out", "1", "2"},
          std::vector<std::string>{"-qa", "song", "out", "1", "2"},
          std::vector<std::string>{"-l", "song"}, std::vector<std::string>{"-la", "song"}}) {
        SCOPED_TRACE(words[0]);
        TestRig rig;
        const RunResult result = rig.run(words);
        EXPECT_EQ(result.exitStatus, 1);
        const ReportLine report =
            result.listings.empty() ? result.stopReport : result.listings[0].report;
        EXPECT_EQ(testing::reportText(report),
                  "quillfern: SONG.MOD: Not a complete module: the file ends inside pattern 1.");
    }
}

}  // namespace
}  // namespace quillfern
