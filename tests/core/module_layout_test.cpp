#include "core/module_layout.h"

#include <gtest/gtest.h>

#include "modbuild/module_builder.h"

namespace quillfern {
namespace {

// The fixture builder keeps a layout of its own, written from the format's
// tables, so that the program is never tested on files made by its own
// idea of the format. Here the two ideas meet.
TEST(ModuleLayout, AgreesWithTheFixtureBuilderInBothLayouts) {
    struct Case {
        bool fifteenSamples;
        const HeaderLayout& program;
    };
    const Case cases[] = {{true, kFifteenSampleLayout}, {false, kThirtyOneSampleLayout}};
    for (const Case& c : cases) {
        const modbuild::Layout fixture = modbuild::layoutFor(c.fifteenSamples);
        SCOPED_TRACE(c.program.samples);
        EXPECT_EQ(c.program.samples, fixture.sampleRecords);
        EXPECT_EQ(static_cast<std::size_t>(c.program.songLengthPosition) - 1,
                  fixture.songLengthOffset);
        EXPECT_EQ(c.program.ordersOffset, fixture.ordersOffset);
        EXPECT_EQ(static_cast<std::size_t>(c.program.headerSize), fixture.patternsOffset);
        EXPECT_EQ(&headerLayoutAt(c.program.songLengthPosition), &c.program);
    }
    EXPECT_EQ(kTagOffset, modbuild::layoutFor(false).tagOffset);
    EXPECT_EQ(kHeaderBlockSize, modbuild::layoutFor(false).patternsOffset);
}

TEST(ModuleLayout, RecordsAndPatternsAgreeWithTheFixtureBuilder) {
    EXPECT_EQ(kTitleSize, modbuild::kTitleBytes);
    EXPECT_EQ(kSampleRecordSize, modbuild::kSampleRecordBytes);
    EXPECT_EQ(kSampleNameSize, modbuild::kSampleNameBytes);
    EXPECT_EQ(kOrderEntries, modbuild::kOrderEntries);
    EXPECT_EQ(kPatternRows, static_cast<std::size_t>(modbuild::kRows));
    EXPECT_EQ(kTracks, static_cast<std::size_t>(modbuild::kTracks));
    EXPECT_EQ(kCellSize, modbuild::kCellBytes);
    EXPECT_EQ(kPatternSize, modbuild::kPatternBytes);
}

// A built module read through the program's positions: every field lands
// where the program looks for it.
TEST(ModuleLayout, FindsTheFieldsOfABuiltModule) {
    modbuild::ModuleRecipe recipe = modbuild::standardRecipe(3, 200);
    modbuild::setTitle(recipe, "Layout Tune");
    recipe.samples[0].name = "Bass";
    recipe.samples[0].volume = 40;
    recipe.samples[0].finetune = 5;
    recipe.orders[1] = 2;
    const std::vector<std::uint8_t> file = modbuild::buildModule(recipe);
    const HeaderLayout& layout = kThirtyOneSampleLayout;

    EXPECT_EQ(std::string(file.begin(), file.begin() + 11), "Layout Tune");
    const std::size_t record = sampleRecordOffset(0);
    EXPECT_EQ(std::string(file.begin() + static_cast<long>(record),
                          file.begin() + static_cast<long>(record) + 4),
              "Bass");
    EXPECT_EQ(file[record + kSampleLengthAt] << 8 | file[record + kSampleLengthAt + 1], 100);
    EXPECT_EQ(file[record + kSampleFinetuneAt], 5);
    EXPECT_EQ(file[record + kSampleVolumeAt], 40);
    EXPECT_EQ(file[static_cast<std::size_t>(layout.songLengthPosition) - 1], recipe.songLength);
    EXPECT_EQ(file[layout.ordersOffset + 1], 2);
    EXPECT_EQ(std::string(file.begin() + kTagOffset, file.begin() + kTagOffset + kTagSize), "M.K.");
    // Pattern 1 begins one pattern after the header; its first cell names it.
    const auto cell = std::span<const std::uint8_t, kCellSize>(
        file.data() + layout.headerSize + kPatternSize, kCellSize);
    EXPECT_EQ(modbuild::originOf(cell), (modbuild::CellOrigin{1, 0, 0}));
}

}  // namespace
}  // namespace quillfern
