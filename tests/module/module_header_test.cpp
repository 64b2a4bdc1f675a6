#include "module/module_header.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <vector>

#include "core/module_layout.h"

namespace quillfern {
namespace {

TEST(ModuleHeader, OrderTableScanCountsOnlyTheSongLength) {
    std::vector<std::uint8_t> block(kHeaderBlockSize, 0);
    // 31-sample layout: song length at offset 950, orders from 952.
    const std::uint8_t orders[] = {3, 7, 1, 90};
    std::copy(std::begin(orders), std::end(orders), block.begin() + 952);
    EXPECT_EQ(scanOrderTable(block, 951, 3), 7);
    EXPECT_EQ(scanOrderTable(block, 951, 4), 90);
    EXPECT_EQ(scanOrderTable(block, 951, 0), 0);
    // 15-sample layout: orders from 472.
    block[472] = 12;
    block[473] = 200;
    EXPECT_EQ(scanOrderTable(block, 471, 1), 12);
    EXPECT_EQ(scanOrderTable(block, 471, 2), 200);
}

TEST(ModuleHeader, SongLengthsBeyond128ScanOnlyTheOrderTable) {
    std::vector<std::uint8_t> block(kHeaderBlockSize, 0);
    // The tag and pattern bytes past the 128 orders are never taken as orders.
    std::copy_n("M.K.", 4, block.begin() + 1080);
    block[952 + 127] = 5;
    EXPECT_EQ(scanOrderTable(block, 951, 255), 5);
    block[600] = 250;  // the first byte of a 15-sample module's pattern 0
    EXPECT_EQ(scanOrderTable(block, 471, 255), 0);
}

TEST(ModuleHeader, EightTrackPairsAreRewrittenWhole) {
    struct Case {
        int highestPattern;
        bool patternPairs;
        int last;
    };
    const Case cases[] = {
        {0, true, 1},     {4, true, 5},  {254, true, 255}, {3, true, 3},
        {255, true, 255}, {0, false, 0}, {4, false, 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lastRewrittenPattern(c.highestPattern, c.patternPairs), c.last)
            << c.highestPattern << (c.patternPairs ? " in pairs" : "");
    }
}

// The pattern named is the first the file does not hold whole: the one it
// ends inside, or the next when it ends right after a pattern.
TEST(ModuleHeader, TheFirstPatternAFileDoesNotHoldWhole) {
    struct Case {
        std::int64_t length;
        int headerSize;
        int lastPattern;
        std::optional<int> cut;
    };
    const Case cases[] = {
        {1084 + 4 * 1024, 1084, 3, std::nullopt},      // ends with its last pattern
        {1084 + 4 * 1024 + 1, 1084, 3, std::nullopt},  // and one byte of samples
        {1084 + 4 * 1024 - 1, 1084, 3, 3},             // one byte short
        {1084 + 2 * 1024 + 99, 1084, 3, 2},            // inside pattern 2
        {1084 + 2 * 1024, 1084, 3, 2},                 // right after pattern 1
        {1084, 1084, 0, 0},                            // the header alone
        {1084 + 1023, 1084, 0, 0},
        {600 + 1024, 600, 0, std::nullopt},  // 15 samples
        {900, 600, 0, 0},                    // 15 samples, inside pattern 0
        {3000, 600, 2, 2},
        {1084 + 256 * 1024 - 1, 1084, 255, 255},
        {500, 600, 3, 0},  // not even the header
    };
    for (const Case& c : cases) {
        EXPECT_EQ(firstIncompletePattern(c.length, c.headerSize, c.lastPattern), c.cut)
            << c.length << " bytes, header " << c.headerSize << ", last pattern " << c.lastPattern;
    }
}

}  // namespace
}  // namespace quillfern
