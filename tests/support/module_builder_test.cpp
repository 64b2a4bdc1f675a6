/*
 * Checks that the builder turns a ModuleRecipe into the exact bytes of a module: title, 30-byte
 * sample records, song length, 128 orders, a four-byte tag in the 31-sample layout, patterns,
 * sample data, then trailing bytes. Expected offsets are written as literals, so a field that
 * shifts shows up as a mismatch. layoutRecipe feeds both layout tests, and expectRecordsAt checks
 * the three records they share. The remaining tests cover pattern counts, cell packing, ready-made
 * fixtures, note periods and file output.
 */
#include "modbuild/module_builder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace quillfern::modbuild {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads the high byte first, so 0x01 0xF4 gives 1 * 256 + 244 = 500. An offset past the end makes
// at() throw, which fails the test.
unsigned wordAt(const Bytes& bytes, std::size_t offset) {
    return bytes.at(offset) * 256u + bytes.at(offset + 1);
}

// The iterators are not range-checked: offset + length must not exceed the size of bytes.
Bytes slice(const Bytes& bytes, std::size_t offset, std::size_t length) {
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                 bytes.begin() + static_cast<std::ptrdiff_t>(offset + length));
}

// Signed samples keep their bit pattern, so -1 compares as 0xFF.
Bytes asBytes(const std::vector<std::int8_t>& data) { return Bytes(data.begin(), data.end()); }

Bytes asBytes(const Pattern& pattern) { return Bytes(pattern.begin(), pattern.end()); }

// Three samples: one looped with a negative finetune, one of odd length
// with an over-long name, one that declares more words than it carries.
ModuleRecipe layoutRecipe(bool fifteenSamples) {
    ModuleRecipe recipe;
    recipe.fifteenSamples = fifteenSamples;
    setTitle(recipe, "Layout test");
    // A non-ASCII value in the last title byte makes the title comparison fail if the builder
    // stops at the end of the text or forces a terminator there.
    recipe.title[19] = 0xFF;
    recipe.samples.push_back({"first", rawSampleData(10, 1), 40, -1, 2, 3});
    recipe.samples.push_back({"a name far longer than twenty-two", rawSampleData(7, 2)});
    SampleRecipe claims;
    claims.data = rawSampleData(4, 3);
    // Declares 500 words, or 1000 bytes, over 4 bytes of data: the record must take its length
    // from this field while the stored data keeps its real size.
    claims.lengthWords = 500;
    recipe.samples.push_back(claims);
    recipe.songLength = 3;
    recipe.orders[0] = 2;
    recipe.orders[1] = 0;
    recipe.orders[2] = 1;
    // The song plays three orders, yet this 4 raises the number of stored patterns to five.
    recipe.orders[100] = 4;  // beyond the song, still stored
    Pattern first{};
    setCell(first, 5, 2, makeCell(1, 428, 0xC, 0x20));
    // Only pattern 0 is supplied; the layout tests expect the builder to fill numbers 1 to 4 with
    // distinctPattern of the same number.
    recipe.patterns.push_back(first);
    recipe.trailing = {0xDE, 0xAD};
    return recipe;
}

void expectRecordsAt(const Bytes& bytes, const ModuleRecipe& recipe) {
    // Records follow the 20-byte title at 30-byte steps. Inside one, the name takes 22 bytes, then
    // come the length word at 22, finetune at 24, volume at 25 and the two loop words at 26 and
    // 28.
    const std::size_t r1 = 20, r2 = 50, r3 = 80;
    EXPECT_EQ(slice(bytes, r1, 22),
              Bytes({'f', 'i', 'r', 's', 't', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(wordAt(bytes, r1 + 22), 5u);
    // The finetune of -1 is stored as a four-bit two's complement value: -1 & 0x0F = 0x0F.
    EXPECT_EQ(bytes[r1 + 24], 0x0F);
    EXPECT_EQ(bytes[r1 + 25], 40);
    EXPECT_EQ(wordAt(bytes, r1 + 26), 2u);
    EXPECT_EQ(wordAt(bytes, r1 + 28), 3u);
    EXPECT_EQ(std::string(bytes.begin() + r2, bytes.begin() + r2 + 22),
              recipe.samples[1].name.substr(0, 22));
    // Seven bytes make 7 / 2 = 3 whole words; the odd byte goes undeclared but is still stored
    // with the sample data.
    EXPECT_EQ(wordAt(bytes, r2 + 22), 3u);
    EXPECT_EQ(bytes[r3 + 22], 0x01);  // 500 words, high byte first
    EXPECT_EQ(bytes[r3 + 23], 0xF4);
    // The recipe sets no loop for this sample, and the loop length must then read 1, not 0.
    EXPECT_EQ(wordAt(bytes, r3 + 28), 1u);
}

TEST(ModuleBuilder, ThirtyOneSampleLayoutPutsEveryFieldAtItsOffset) {
    const ModuleRecipe recipe = layoutRecipe(false);
    const Bytes bytes = buildModule(recipe);

    EXPECT_EQ(slice(bytes, 0, 20), Bytes(recipe.title.begin(), recipe.title.end()));
    expectRecordsAt(bytes, recipe);
    // Three used records end at 20 + 3 * 30 = 110, and all 31 end at 20 + 31 * 30 = 950.
    EXPECT_EQ(slice(bytes, 110, 950 - 110), Bytes(950 - 110, 0)) << "records 4..31 stay empty";
    EXPECT_EQ(bytes[950], 3);
    EXPECT_EQ(bytes[951], 127);
    EXPECT_EQ(slice(bytes, 952, 128), Bytes(recipe.orders.begin(), recipe.orders.end()));
    EXPECT_EQ(slice(bytes, 1080, 4), Bytes({'M', '.', 'K', '.'}));

    EXPECT_EQ(slice(bytes, 1084, 1024), asBytes(recipe.patterns[0]));
    for (int p = 1; p < 5; ++p) {
        EXPECT_EQ(slice(bytes, 1084 + 1024 * p, 1024), asBytes(distinctPattern(p))) << p;
    }
    // Sample data starts right after five patterns and is packed without padding: the samples
    // begin at 0, 10 and 17 and end at 21, even though the second has an odd length.
    const std::size_t data = 1084 + 5 * 1024;
    EXPECT_EQ(slice(bytes, data, 10), asBytes(recipe.samples[0].data));
    EXPECT_EQ(slice(bytes, data + 10, 7), asBytes(recipe.samples[1].data));
    EXPECT_EQ(slice(bytes, data + 17, 4), asBytes(recipe.samples[2].data));
    EXPECT_EQ(slice(bytes, data + 21, 2), Bytes({0xDE, 0xAD}));
    EXPECT_EQ(bytes.size(), data + 21 + 2);
}

TEST(ModuleBuilder, FifteenSampleLayoutHasNoTagAndFifteenRecords) {
    ModuleRecipe recipe = layoutRecipe(true);
    // Keeps the three samples and appends thirteen extras, one more than the fifteen records can
    // hold.
    recipe.samples.resize(16, SampleRecipe{"extra", rawSampleData(2, 9)});
    const Bytes bytes = buildModule(recipe);

    expectRecordsAt(bytes, recipe);
    // The fifteenth record starts at 440 and ends at 470, where the song length byte must follow
    // directly.
    EXPECT_EQ(slice(bytes, 20 + 14 * 30, 5), Bytes({'e', 'x', 't', 'r', 'a'}));
    EXPECT_EQ(bytes[470], 3);
    EXPECT_EQ(bytes[471], 127);
    EXPECT_EQ(slice(bytes, 472, 128), Bytes(recipe.orders.begin(), recipe.orders.end()));
    EXPECT_EQ(slice(bytes, 600, 1024), asBytes(recipe.patterns[0]));
    EXPECT_EQ(slice(bytes, 600 + 1024, 1024), asBytes(distinctPattern(1)));
    // Records 4..15 carry 2 bytes each; the sixteenth sample is dropped.
    const std::size_t data = 600 + 5 * 1024;
    EXPECT_EQ(slice(bytes, data, 10), asBytes(recipe.samples[0].data));
    EXPECT_EQ(bytes.size(), data + 21 + 12 * 2 + 2);
}

// A storedPatterns of -1 derives the count from all 128 orders, including those beyond the song; 0
// or 2 is taken literally. An order of 5 would call for six patterns, but a recipe that says 2
// gets two.
TEST(ModuleBuilder, StoresOnePlusTheHighestOrderUnlessTold) {
    struct Case {
        const char* name;
        int songLength;
        int highIndex;
        int highValue;
        int storedPatterns;
        int expected;
    };
    const Case cases[] = {
        {"all orders zero", 1, 0, 0, -1, 1},
        {"order 255", 128, 0, 255, -1, 256},
        {"highest beyond the song", 1, 127, 9, -1, 10},
        {"fewer than the orders need", 6, 5, 5, 2, 2},
        {"none at all", 1, 0, 3, 0, 0},
    };
    for (const Case& c : cases) {
        ModuleRecipe recipe;
        recipe.songLength = static_cast<std::uint8_t>(c.songLength);
        recipe.orders[static_cast<std::size_t>(c.highIndex)] =
            static_cast<std::uint8_t>(c.highValue);
        recipe.storedPatterns = c.storedPatterns;
        EXPECT_EQ(storedPatternCount(recipe), c.expected) << c.name;
        // These recipes hold no samples and no trailing bytes, so the size is the header plus the
        // patterns alone.
        EXPECT_EQ(buildModule(recipe).size(), 1084u + 1024u * static_cast<unsigned>(c.expected))
            << c.name;
    }
}

TEST(ModuleBuilder, DistinctCellsAreUniqueAndNameTheirPlace) {
    std::set<std::uint32_t> seen;
    for (int p = 0; p < 256; ++p) {
        const Pattern pattern = distinctPattern(p);
        for (int row = 0; row < kRows; ++row) {
            for (int track = 0; track < kTracks; ++track) {
                const auto c = cell(pattern, row, track);
                // Packs the four bytes into one 32-bit key. Two equal cells would collapse into
                // one entry and leave the set smaller than 65536.
                seen.insert(std::uint32_t{c[0]} << 24 | std::uint32_t{c[1]} << 16 |
                            std::uint32_t{c[2]} << 8 | c[3]);
                // ASSERT ends the test at the first wrong cell instead of reporting up to 65536
                // failures.
                ASSERT_EQ(originOf(c), (CellOrigin{p, row, track}));
            }
        }
    }
    EXPECT_EQ(seen.size(), 256u * 64u * 4u);

    // Half of one cell and half of another is no cell at all.
    const Pattern a = distinctPattern(3);
    const Pattern b = distinctPattern(7);
    const Cell mixed = {cell(a, 10, 1)[0], cell(a, 10, 1)[1], cell(b, 10, 1)[2], cell(b, 10, 1)[3]};
    EXPECT_FALSE(originOf(mixed).has_value());
    EXPECT_FALSE(originOf(Cell{0, 0, 0, 0}).has_value());
}

// The sample number is split: its high nibble sits above the top period bits in byte 0, its low
// nibble above the effect in byte 2. Sample 0x1F with period 0x358 and effect 0xC gives 0x13,
// 0x58, 0xFC, then the parameter.
TEST(ModuleBuilder, CellsPackSampleAndPeriodIntoNibbles) {
    struct Case {
        int sample, period, effect, param;
        Cell expected;
    };
    const Case cases[] = {
        {0x1F, 0x358, 0xC, 0x40, {0x13, 0x58, 0xFC, 0x40}},
        {1, 856, 0x0, 0x00, {0x03, 0x58, 0x10, 0x00}},
        {0x10, 113, 0xF, 0x7D, {0x10, 0x71, 0x0F, 0x7D}},
        {0, 0, 0x0, 0x00, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(makeCell(c.sample, c.period, c.effect, c.param), c.expected) << c.period;
    }

    Pattern pattern{};
    setCell(pattern, 1, 0, Cell{1, 2, 3, 4});
    setCell(pattern, 63, 3, Cell{5, 6, 7, 8});
    Pattern expected{};
    // setCell counts rows and tracks from zero, at row * 16 + track * 4: row 63, track 3 lands on
    // 1008 + 12 = 1020, the last cell of the 1024 bytes.
    for (std::uint8_t i = 0; i < 4; ++i) {
        expected[16 + i] = static_cast<std::uint8_t>(1 + i);    // row 1, track 1
        expected[1020 + i] = static_cast<std::uint8_t>(5 + i);  // row 64, track 4
    }
    EXPECT_EQ(pattern, expected);
}

TEST(ModuleBuilder, FixturesHaveTheSizeAndTagAskedFor) {
    struct Case {
        const char* name;
        ModuleRecipe recipe;
        std::size_t header;
        std::size_t patterns;
        std::size_t sampleBytes;
        Bytes tag;
    };
    // One record's 16-bit word count reaches 65535 * 2 = 131070 bytes, so 300000 bytes must be
    // declared across at least three records.
    const Case cases[] = {
        {"M.K.", standardRecipe(4, 1000), 1084, 4, 1000, {'M', '.', 'K', '.'}},
        {"odd sample bytes", standardRecipe(1, 7), 1084, 1, 7, {'M', '.', 'K', '.'}},
        {"256 patterns", standardRecipe(256, 0), 1084, 256, 0, {'M', '.', 'K', '.'}},
        {"beyond one record", standardRecipe(2, 300000), 1084, 2, 300000, {'M', '.', 'K', '.'}},
        {"FLT4", taggedRecipe("FLT4", 3, 64), 1084, 3, 64, {'F', 'L', 'T', '4'}},
        {"short tag", taggedRecipe("OK", 1, 0), 1084, 1, 0, {'O', 'K', ' ', ' '}},
        {"15 samples", fifteenSampleRecipe(3, 100), 600, 3, 100, {}},
    };
    for (const Case& c : cases) {
        const Bytes bytes = buildModule(c.recipe);
        EXPECT_EQ(bytes.size(), c.header + 1024 * c.patterns + c.sampleBytes) << c.name;
        if (!c.tag.empty()) {
            EXPECT_EQ(slice(bytes, 1080, 4), c.tag) << c.name;
        }
        const std::size_t records = c.header == 600 ? 15 : 31;
        std::size_t declared = 0;
        for (std::size_t r = 0; r < records; ++r) {
            declared += 2 * wordAt(bytes, 20 + r * 30 + 22);
        }
        // Lengths are declared in words, so the lowest bit is cleared: 7 sample bytes are stored
        // but only 6 declared.
        EXPECT_EQ(declared, c.sampleBytes & ~std::size_t{1}) << c.name;
    }
    // With 256 patterns the highest number must stand in the order table, here in its last entry,
    // or the derived count would fall short.
    EXPECT_EQ(standardRecipe(256, 0).orders[127], 255);
    EXPECT_EQ(standardRecipe(256, 0).songLength, 128);
}

TEST(ModuleBuilder, NotesNameTheirAmigaPeriods) {
    struct Case {
        const char* name;
        int period;
    };
    // Zero answers whatever is not a note from C-1 to B-3: an octave too high, an unknown letter,
    // a missing octave, a lower-case letter or an empty name.
    const Case cases[] = {{"C-1", 856}, {"B-1", 453}, {"C#2", 404}, {"A#2", 240},
                          {"G-3", 143}, {"B-3", 113}, {"C-4", 0},   {"H-2", 0},
                          {"C#", 0},    {"c-2", 0},   {"", 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(periodOf(c.name), c.period) << c.name;
    }
}

TEST(ModuleBuilder, TruncatesAndWritesFiles) {
    const Bytes whole = standardModule(2, 10);
    EXPECT_EQ(truncateModule(whole, 1000), slice(whole, 0, 1000));
    // A length beyond the end returns the module unchanged and adds no padding.
    EXPECT_EQ(truncateModule(whole, whole.size() + 5), whole);

    const std::string path = ::testing::TempDir() + "modbuild_write_test.mod";
    ASSERT_TRUE(writeFile(path, whole));
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(in), {}), whole);
    std::remove(path.c_str());

    // A missing folder must be reported as false; writeFile is not expected to create it.
    EXPECT_FALSE(writeFile(::testing::TempDir() + "no/such/folder/X.MOD", whole));
}

}  // namespace
}  // namespace quillfern::modbuild
