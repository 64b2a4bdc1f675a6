#include "module/module_header.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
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

}  // namespace
}  // namespace quillfern
