// -a on modules whose order table names patterns beyond the song: every
// named pattern is rewritten, checked byte for byte against an exchange
// made here, the work screen names the highest entry and the progress
// counts the patterns rewritten. Without -a the same module is swapped as
// it always was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "modbuild/module_builder.h"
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

}  // namespace
}  // namespace quillfern
