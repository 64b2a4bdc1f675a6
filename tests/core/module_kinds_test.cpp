#include "core/module_kinds.h"

#include <gtest/gtest.h>

#include <vector>

#include "module/module_header.h"

namespace quillfern {
namespace {

std::vector<std::uint8_t> blockWith(std::size_t offset, const std::string& text) {
    std::vector<std::uint8_t> block(kHeaderBlockSize, 0);
    std::copy(text.begin(), text.end(), block.begin() + static_cast<long>(offset));
    return block;
}

TEST(ModuleKinds, TagsAndSignaturesDecideTheKind) {
    struct Case {
        std::size_t offset;
        std::string bytes;
        ModuleKind kind;
        std::string what;
    };
    const Case cases[] = {
        {1080, "M.K.", ModuleKind::ThirtyOneSamples, ""},
        {1080, "M!K!", ModuleKind::ThirtyOneSamples, ""},
        {1080, "M&K!", ModuleKind::ThirtyOneSamples, ""},
        {1080, "N.T.", ModuleKind::ThirtyOneSamples, ""},
        {1080, "4CHN", ModuleKind::ThirtyOneSamples, ""},
        {1080, "FLT4", ModuleKind::Startrekker, ""},
        {1080, "FLT8", ModuleKind::Startrekker, ""},
        {1080, "m.k.", ModuleKind::FifteenSamples, ""},
        {1080, "M.K ", ModuleKind::FifteenSamples, ""},
        {1080, "flt4", ModuleKind::FifteenSamples, ""},
        {1080, "6CHN", ModuleKind::NotFourTrack, "its tag is 6CHN"},
        {1080, "8CHN", ModuleKind::NotFourTrack, "its tag is 8CHN"},
        {1080, "16CH", ModuleKind::NotFourTrack, "its tag is 16CH"},
        {1080, "32CH", ModuleKind::NotFourTrack, "its tag is 32CH"},
        {1080, "CD81", ModuleKind::NotFourTrack, "its tag is CD81"},
        {1080, "OKTA", ModuleKind::NotFourTrack, "its tag is OKTA"},
        {1080, "OCTA", ModuleKind::NotFourTrack, "its tag is OCTA"},
        {1080, "FA04", ModuleKind::NotFourTrack, "its tag is FA04"},
        {1080, "FA08", ModuleKind::NotFourTrack, "its tag is FA08"},
        {1080, "TDZ1", ModuleKind::NotFourTrack, "its tag is TDZ1"},
        {1080, "TDZ3", ModuleKind::NotFourTrack, "its tag is TDZ3"},
        {0, "Extended Module: ", ModuleKind::NotFourTrack, "it is an Extended Module"},
        {44, "SCRM", ModuleKind::NotFourTrack, "it is a Scream Tracker 3 module"},
        {0, "IMPM", ModuleKind::NotFourTrack, "it is an Impulse Tracker module"},
        {0, "Extended Modul", ModuleKind::FifteenSamples, ""},
        {45, "SCRM", ModuleKind::FifteenSamples, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes + " at " + std::to_string(c.offset));
        const KindVerdict verdict = classifyModule(blockWith(c.offset, c.bytes));
        EXPECT_EQ(verdict.kind, c.kind);
        EXPECT_EQ(verdict.what, c.what);
    }
}

TEST(ModuleKinds, AKnownTagWinsOverATitleThatLooksLikeAnotherFormat) {
    std::vector<std::uint8_t> block = blockWith(0, "IMPM song title");
    std::copy_n("M.K.", 4, block.begin() + 1080);
    EXPECT_EQ(classifyModule(block).kind, ModuleKind::ThirtyOneSamples);
}

TEST(ModuleKinds, KindTextsOfTheWorkScreen) {
    EXPECT_EQ(kindText("M.K."), "31 samples  ");
    EXPECT_EQ(kindText("M!K!"), "31 samples  ");
    EXPECT_EQ(kindText("4CHN"), "31 samples  ");
    EXPECT_EQ(kindText("FLT4"), "Startrekker ");
    EXPECT_EQ(kindText("FLT8"), "Startrekker ");
    EXPECT_EQ(kindText("15SM"), "15 samples  ");
}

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

}  // namespace
}  // namespace quillfern
