/*
 * Feeds header blocks to classifyModule and to the order and pattern arithmetic around it, and
 * checks the kind, the reason for a refusal and the pattern numbers. The cases in tables of
 * changes start from one valid 15-sample module, alter its block or length, and compare the
 * verdict through expectVerdicts; files that are no modules go through inputOf alone. Together the
 * cases fix an order: a known tag decides first, then two signatures, then the 15-sample header,
 * and only then the remaining format names.
 */
#include "core/module_kinds.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "modbuild/module_builder.h"
#include "module/module_header.h"

namespace quillfern {
namespace {

using Bytes = std::vector<std::uint8_t>;

// An input as the recognition sees it: its first bytes, padded with zeros
// to a header block, and its length.
struct Input {
    Bytes block;
    // The true file size, not the block's, so a file of 33 bytes is still seen as 33 bytes long
    // after padding.
    std::int64_t length;
};

Input inputOf(const Bytes& file) {
    Bytes block(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(
                                                 std::min(file.size(), kHeaderBlockSize)));
    block.resize(kHeaderBlockSize, 0);
    return {block, static_cast<std::int64_t>(file.size())};
}

// A plain 15-sample module: one sample of 100 words at volume 64, one
// pattern, a song of one position.
Input fifteenSampleInput() {
    modbuild::ModuleRecipe recipe = modbuild::fifteenSampleRecipe(1, 200);
    return inputOf(modbuild::buildModule(recipe));
}

// Offsets of the 15-sample header.
constexpr std::size_t kRecords = 20;
// 15 records of 30 bytes from offset 20 end at 470, where the song length follows. Within a record
// the tests use the length in words at 22, the finetune byte at 24 and the volume at 25.
constexpr std::size_t kRecordSize = 30;
constexpr std::size_t kSongLength = 470;
// 128 order bytes from here end at 600, the smallest length that the limit test accepts.
constexpr std::size_t kOrders = 472;

std::size_t record(int sample) { return kRecords + static_cast<std::size_t>(sample) * kRecordSize; }

// Stores the high byte first: 32769 is 0x8001 and becomes 0x80, 0x01. Bits above the 16th are
// dropped by the casts.
void setWord(Bytes& block, std::size_t at, unsigned words) {
    block[at] = static_cast<std::uint8_t>(words >> 8);
    block[at + 1] = static_cast<std::uint8_t>(words & 0xFF);
}

// Copies the characters without a closing zero and without a bounds check, so the text must fit
// between at and the end of the block.
void put(Bytes& block, std::size_t at, const std::string& text) {
    std::copy(text.begin(), text.end(), block.begin() + static_cast<std::ptrdiff_t>(at));
}

const std::string kNoHeader = "it has no module tag and no 15-sample header";

struct KindCase {
    std::string what;
    std::function<void(Input&)> change;
    ModuleKind kind;
    std::string reason;  // for NotFourTrack
};

// Each case changes a fresh input, so no change reaches the next case. The reason is compared for
// accepted kinds too and must then be empty.
void expectVerdicts(const std::vector<KindCase>& cases) {
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.what);
        Input input = fifteenSampleInput();
        c.change(input);
        const KindVerdict verdict = classifyModule(input.block, input.length);
        EXPECT_EQ(verdict.kind, c.kind);
        EXPECT_EQ(verdict.what, c.reason);
    }
}

// A change that puts `text` at `offset`.
std::function<void(Input&)> at(std::size_t offset, const std::string& text) {
    // Captures by value: the returned function runs after this call has ended, when a temporary
    // passed as text is gone.
    return [=](Input& in) { put(in.block, offset, text); };
}

TEST(ModuleKinds, TagsAndSignaturesDecideTheKind) {
    const ModuleKind thirtyOne = ModuleKind::ThirtyOneSamples;
    const ModuleKind fifteen = ModuleKind::FifteenSamples;
    const ModuleKind refused = ModuleKind::NotFourTrack;
    // Offset 1080 in a 15-sample module is byte 480 of pattern 0, as patterns start at 600.
    // Letters there that are not a known tag are plain pattern data, so "m.k." or "flt4" leaves
    // the module accepted. Text elsewhere can break the header: "SCRM" at 45 puts the letter S,
    // 83, into the first sample's volume, where 64 is the limit.
    expectVerdicts({
        {"M.K.", at(1080, "M.K."), thirtyOne, ""},
        {"M!K!", at(1080, "M!K!"), thirtyOne, ""},
        {"M&K!", at(1080, "M&K!"), thirtyOne, ""},
        {"N.T.", at(1080, "N.T."), thirtyOne, ""},
        {"4CHN", at(1080, "4CHN"), thirtyOne, ""},
        {"FLT4", at(1080, "FLT4"), ModuleKind::Startrekker, ""},
        {"FLT8", at(1080, "FLT8"), ModuleKind::Startrekker, ""},
        {"m.k.", at(1080, "m.k."), fifteen, ""},
        {"M.K and a blank", at(1080, "M.K "), fifteen, ""},
        {"flt4", at(1080, "flt4"), fifteen, ""},
        {"6CHN", at(1080, "6CHN"), refused, "its tag is 6CHN"},
        {"8CHN", at(1080, "8CHN"), refused, "its tag is 8CHN"},
        {"16CH", at(1080, "16CH"), refused, "its tag is 16CH"},
        {"32CH", at(1080, "32CH"), refused, "its tag is 32CH"},
        {"CD81", at(1080, "CD81"), refused, "its tag is CD81"},
        {"OKTA", at(1080, "OKTA"), refused, "its tag is OKTA"},
        {"OCTA", at(1080, "OCTA"), refused, "its tag is OCTA"},
        {"FA04", at(1080, "FA04"), refused, "its tag is FA04"},
        {"FA08", at(1080, "FA08"), refused, "its tag is FA08"},
        {"TDZ1", at(1080, "TDZ1"), refused, "its tag is TDZ1"},
        {"TDZ3", at(1080, "TDZ3"), refused, "its tag is TDZ3"},
        // Two signatures refuse even a title that leaves a 15-sample header.
        {"Extended Module", at(0, "Extended Module: "), refused, "it is an Extended Module"},
        {"IMPM", at(0, "IMPM"), refused, "it is an Impulse Tracker module"},
        {"SCRM at 44", at(44, "SCRM"), refused, "it is a Scream Tracker 3 module"},
        {"Extended Modul", at(0, "Extended Modul"), fifteen, ""},
        {"SCRM at 45", at(45, "SCRM"), refused, kNoHeader},
        // The others name a 15-sample module's title, or else the format.
        {"MMD0 title", at(0, "MMD0 song"), fifteen, ""},
        {"MMD3 title", at(0, "MMD3"), fifteen, ""},
        {"OKTASONG title", at(0, "OKTASONG"), fifteen, ""},
        {"MMD0 file",
         [](Input& in) {
             put(in.block, 0, "MMD0");
             // A song length above 128 breaks the 15-sample header, so MMD0 is no longer taken as
             // a title. The next cases break it in other ways: a length of 599, a volume of 65,
             // and six control bytes in the title.
             in.block[kSongLength] = 200;
         },
         refused, "it is a MED module"},
        {"MMD1 file",
         [](Input& in) {
             put(in.block, 0, "MMD1");
             in.length = 599;
         },
         refused, "it is a MED module"},
        {"MMD2 file",
         [](Input& in) {
             put(in.block, 0, "MMD2");
             in.block[record(3) + 25] = 65;
         },
         refused, "it is a MED module"},
        {"OKTASONG file", [](Input& in) { put(in.block, 0, "OKTASONG\x01\x02\x03\x04\x05\x06"); },
         refused, "it is an Oktalyzer module"},
    });
}

TEST(ModuleKinds, EveryLimitOfTheFifteenSampleHeaderOnBothSides) {
    const ModuleKind fifteen = ModuleKind::FifteenSamples;
    const ModuleKind refused = ModuleKind::NotFourTrack;
    const auto lengthIs = [](std::int64_t length) {
        return [=](Input& in) { in.length = length; };
    };
    // 0x1F is the highest byte below 0x20. Starting at offset 3, six of them end at offset 8, well
    // inside the 20-byte title.
    const auto titleControls = [](int count) {
        return [=](Input& in) { std::fill_n(in.block.begin() + 3, count, 0x1F); };
    };
    // Bytes below 0x20 spread over the 15 names, never in the title.
    const auto nameControls = [](int count) {
        return [=](Input& in) {
            for (int i = 0; i < count; ++i) {
                // i % 15 picks the sample and i / 15 the place in its name. For 49 bytes the last,
                // i = 48, goes to sample 3, place 3. The places stay below 22, where the length
                // field starts, so only names change.
                in.block[record(i % 15) + static_cast<std::size_t>(i / 15)] = 0x01;
            }
        };
    };
    const auto field = [](int sample, std::size_t offset, int value) {
        return [=](Input& in) { in.block[record(sample) + offset] = std::uint8_t(value); };
    };
    const auto words = [](int sample, unsigned count) {
        return [=](Input& in) { setWord(in.block, record(sample) + 22, count); };
    };
    // Index 127 is the last of the 128 entries. The plain song has one position, so that entry
    // lies outside it, yet its value is held to the same limit of 63.
    const auto orderEntry = [](std::size_t index, int value) {
        return [=](Input& in) { in.block[kOrders + index] = std::uint8_t(value); };
    };
    expectVerdicts({
        {"the plain module", [](Input&) {}, fifteen, ""},
        {"600 bytes", lengthIs(600), fifteen, ""},
        {"599 bytes", lengthIs(599), refused, kNoHeader},
        {"a title of 5 control bytes", titleControls(5), fifteen, ""},
        {"a title of 6 control bytes", titleControls(6), refused, kNoHeader},
        {"a title of blanks and high bytes",
         [](Input& in) {
             std::fill_n(in.block.begin(), 20, 0xE9);
             in.block[5] = 0x20;
         },
         fifteen, ""},
        {"names with 48 control bytes", nameControls(48), fifteen, ""},
        {"names with 49 control bytes", nameControls(49), refused, kNoHeader},
        {"volume 64 in another sample", field(9, 25, 64), fifteen, ""},
        {"volume 65 in a sample without data", field(9, 25, 65), refused, kNoHeader},
        {"finetune byte 15", field(0, 24, 15), fifteen, ""},
        {"finetune byte 16 in the last sample", field(14, 24, 16), refused, kNoHeader},
        {"a sample of 32768 words", words(4, 32768), fifteen, ""},
        {"a sample of 32769 words", words(4, 32769), refused, kNoHeader},
        {"no sample with data", words(0, 0), refused, kNoHeader},
        {"no sample with a volume", field(0, 25, 0), refused, kNoHeader},
        {"one word of data, volume 1",
         [&](Input& in) {
             words(0, 1)(in);
             field(0, 25, 1)(in);
         },
         fifteen, ""},
        {"data in one sample, the volume in another",
         [&](Input& in) {
             // Moves the volume from sample 0, which has the data, to sample 6. Data and volume
             // are each required somewhere, not in the same sample.
             field(0, 25, 0)(in);
             field(6, 25, 40)(in);
         },
         fifteen, ""},
        {"song length 128", [](Input& in) { in.block[kSongLength] = 128; }, fifteen, ""},
        {"song length 129", [](Input& in) { in.block[kSongLength] = 129; }, refused, kNoHeader},
        {"song length 0", [](Input& in) { in.block[kSongLength] = 0; }, fifteen, ""},
        {"order entry 63 past the song", orderEntry(127, 63), fifteen, ""},
        {"order entry 64 past the song", orderEntry(127, 64), refused, kNoHeader},
        {"order entry 64 in the song", orderEntry(0, 64), refused, kNoHeader},
    });
}

TEST(ModuleKinds, FilesThatAreNoModulesAreRefused) {
    const std::string goMod =
        "module example.org/downloads/tool\n\ngo 1.21\n\nrequire (\n"
        "\tgithub.com/spf13/cobra v1.8.0\n\tgolang.org/x/sys v0.15.0\n"
        "\tgolang.org/x/term v0.15.0\n\tgolang.org/x/text v0.14.0\n)\n\n"
        "require (\n\tgithub.com/inconshreveable/mousetrap v1.1.0 // indirect\n"
        "\tgithub.com/spf13/pflag v1.0.5 // indirect\n\tgopkg.in/yaml.v3 v3.0.1 // indirect\n"
        ")\n\nreplace example.org/downloads/lib => ../lib\n";
    std::string text;
    // 60 lines of at least 48 characters make 2880 bytes or more, so the file reaches past the
    // header and the tag offset and is refused for its contents, not its length.
    for (int line = 0; line < 60; ++line) {
        text += "Line " + std::to_string(line) + " of the notes: tracks, samples and songs.\n";
    }
    Bytes png = {0x89, 'P',  'N',  'G',  0x0D, 0x0A, 0x1A, 0x0A, 0,   0,    0,   0x0D, 'I', 'H',
                 'D',  'R',  0,    0,    1,    0,    0,    0,    0,   0xC8, 8,   6,    0,   0,
                 0,    0x1F, 0x15, 0xC4, 0x89, 0,    0,    0x0F, 'I', 'D',  'A', 'T'};
    const std::vector<std::int8_t> noise = modbuild::rawSampleData(4000, 7);
    png.insert(png.end(), noise.begin(), noise.end());

    struct Junk {
        std::string what;
        Bytes file;
    };
    std::vector<Junk> junk = {
        {"a Go module file", Bytes(goMod.begin(), goMod.end())},
        {"a text file", Bytes(text.begin(), text.end())},
        {"a PNG image", png},
        {"a PNG header alone", Bytes(png.begin(), png.begin() + 33)},
        {"zero bytes", Bytes(5000, 0)},
    };
    for (std::uint32_t seed = 1; seed <= 50; ++seed) {
        const std::vector<std::int8_t> bytes = modbuild::rawSampleData(5000, seed);
        junk.push_back(
            {"5000 random bytes, seed " + std::to_string(seed), Bytes(bytes.begin(), bytes.end())});
    }
    for (const Junk& j : junk) {
        SCOPED_TRACE(j.what);
        const Input input = inputOf(j.file);
        const KindVerdict verdict = classifyModule(input.block, input.length);
        EXPECT_EQ(verdict.kind, ModuleKind::NotFourTrack);
        EXPECT_EQ(verdict.what, kNoHeader);
    }
}

TEST(ModuleKinds, TaggedModulesNeedNoFifteenSampleHeader) {
    // The tag alone decides: short, silent and songless modules included.
    Bytes block(kHeaderBlockSize, 0);
    // The rest of the block is zero, with no sample data and a song length of 0, so without the
    // tag it would be refused. Length 1084 is the bare header and 200 is even less.
    put(block, 1080, "M.K.");
    EXPECT_EQ(classifyModule(block, 1084).kind, ModuleKind::ThirtyOneSamples);
    EXPECT_EQ(classifyModule(block, 200).kind, ModuleKind::ThirtyOneSamples);
    put(block, 0, "IMPM song title");
    EXPECT_EQ(classifyModule(block, 5000).kind, ModuleKind::ThirtyOneSamples);
    put(block, 1080, "FLT8");
    const KindVerdict flt8 = classifyModule(block, 5000);
    EXPECT_EQ(flt8.kind, ModuleKind::Startrekker);
    // FLT4 and FLT8 are the same kind; this flag tells apart the modules whose patterns belong
    // together in pairs.
    EXPECT_TRUE(flt8.patternPairs);
    put(block, 1080, "FLT4");
    EXPECT_FALSE(classifyModule(block, 5000).patternPairs);
}

TEST(ModuleKinds, KindTextsOfTheWorkScreen) {
    // The texts are padded to 12 characters, so one written over another leaves nothing of it
    // behind.
    EXPECT_EQ(kindText(ModuleKind::ThirtyOneSamples), "31 samples  ");
    EXPECT_EQ(kindText(ModuleKind::Startrekker), "Startrekker ");
    EXPECT_EQ(kindText(ModuleKind::FifteenSamples), "15 samples  ");
}

TEST(ModuleHeader, OrderTableScanCountsOnlyTheSongLength) {
    std::vector<std::uint8_t> block(kHeaderBlockSize, 0);
    // 31-sample layout: song length at offset 950, orders from 952.
    const std::uint8_t orders[] = {3, 7, 1, 90};
    std::copy(std::begin(orders), std::end(orders), block.begin() + 952);
    // The second argument is the offset just before the first order, 952 - 1. The result is the
    // highest of the given number of entries: 7 among 3, 7, 1, and 90 once the fourth counts. With
    // no entries it is 0.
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
    // The 128th and last order. A scan of all 255 would run on into the tag at 952 + 128 = 1080,
    // where M is 77 and would hide the 5.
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
        // In pairs an even highest pattern is raised by one to take in its partner, as 4 gives 5,
        // and an odd one already ends its pair. Without pairs the number stays, so 4 gives 4.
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
        // The result follows from the whole patterns after the header: (3000 - 600) / 1024 is 2,
        // so patterns 0 and 1 are whole and 2 is cut. When that count exceeds lastPattern there is
        // nothing to name. A length below the header, such as 500, counts as no patterns and gives
        // 0.
        EXPECT_EQ(firstIncompletePattern(c.length, c.headerSize, c.lastPattern), c.cut)
            << c.length << " bytes, header " << c.headerSize << ", last pattern " << c.lastPattern;
    }
}

}  // namespace
}  // namespace quillfern
