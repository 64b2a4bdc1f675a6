/*
 * Holds the example tune's file in the source tree to three promises: it matches what
 * exampleTuneModule builds, it adds up as a 31-sample four-track module, and its tracks share no
 * samples. Each test reads the file afresh, so none depends on another having run. The last two
 * decode cells through noteAt and take the pattern count from the order table, as the highest
 * entry plus one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "modbuild/example_tune.h"
#include "modbuild/module_builder.h"

namespace quillfern::modbuild {
namespace {

using Bytes = std::vector<std::uint8_t>;

const std::string kExamplePath = std::string(QUILLFERN_SOURCE_DIR) + "/examples/FERNTUNE.MOD";

// A file that cannot be opened gives an empty vector, not an error, so each test checks the size
// before it uses the bytes.
Bytes readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Big-endian: bytes 0x01 0x02 give 258. An offset past the end throws instead of reading outside
// the vector.
unsigned wordAt(const Bytes& bytes, std::size_t offset) {
    return bytes.at(offset) * 256u + bytes.at(offset + 1);
}

// The parts of a cell a player acts on, read the way a player reads them.
struct Note {
    int sample;
    int period;
    int effect;
    int param;
};

// The sample number is split over the high halves of bytes 0 and 2, and the period takes the low
// half of byte 0 and all of byte 1. The cell 11 AC 2F 06 is sample 18, period 428, effect 0xF,
// parameter 6.
Note noteAt(const Bytes& bytes, int pattern, int row, int track) {
    const std::size_t at = 1084 + static_cast<std::size_t>(pattern) * 1024 +
                           static_cast<std::size_t>(row * 4 + track) * 4;
    return Note{(bytes[at] & 0xF0) | (bytes[at + 2] >> 4), (bytes[at] & 0x0F) << 8 | bytes[at + 1],
                bytes[at + 2] & 0x0F, bytes[at + 3]};
}

TEST(ExampleModule, CommittedFileIsWhatTheBuilderMakesNow) {
    const Bytes committed = readWholeFile(kExamplePath);
    // Two empty vectors would compare equal, so both sides must hold something first.
    ASSERT_FALSE(committed.empty()) << kExamplePath << " is missing";
    const Bytes built = exampleTuneModule();
    ASSERT_FALSE(built.empty()) << "the score of the example tune does not read";
    EXPECT_TRUE(committed == built)
        << "run make_example_module " << kExamplePath << " and commit the result";
}

// A player's view: tag, song, patterns, records and data all add up, and
// every note lies inside a sample that exists and on a period of the table.
TEST(ExampleModule, IsAPlayableFourTrackModule) {
    const Bytes bytes = readWholeFile(kExamplePath);
    ASSERT_GE(bytes.size(), 1084u);
    EXPECT_EQ(Bytes(bytes.begin() + 1080, bytes.begin() + 1084), Bytes({'M', '.', 'K', '.'}));
    Bytes title(20, 0);
    std::string_view("Fern Tune").copy(reinterpret_cast<char*>(title.data()), 20);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 20), title);

    const int songLength = bytes[950];
    ASSERT_GE(songLength, 1);
    // All 128 orders count, also those beyond the song length.
    const int patterns = 1 + *std::max_element(bytes.begin() + 952, bytes.begin() + 1080);
    EXPECT_GE(patterns, 4);
    EXPECT_LE(patterns, 8);
    std::size_t sampleBytes = 0;
    std::set<int> present;
    for (int r = 0; r < 31; ++r) {
        const std::size_t at = 20 + static_cast<std::size_t>(r) * 30;
        const unsigned length = wordAt(bytes, at + 22);
        EXPECT_LE(bytes[at + 25], 64) << "volume of sample " << r + 1;
        // Lengths and loops are in words of two bytes. An empty sample may still carry a loop
        // length of 1, hence the floor of 1.
        EXPECT_LE(wordAt(bytes, at + 26) + wordAt(bytes, at + 28), std::max(length, 1u))
            << "loop of sample " << r + 1;
        if (length > 0) {
            present.insert(r + 1);
        }
        sampleBytes += 2 * length;
    }
    // An exact match, so neither a cut sample nor trailing bytes pass.
    EXPECT_EQ(bytes.size(), 1084 + 1024 * static_cast<std::size_t>(patterns) + sampleBytes);

    const auto& periods = kAmigaPeriods;
    for (int p = 0; p < patterns; ++p) {
        for (int row = 0; row < 64; ++row) {
            for (int track = 0; track < 4; ++track) {
                const Note n = noteAt(bytes, p, row, track);
                if (n.sample != 0) {
                    EXPECT_TRUE(present.count(n.sample)) << p << "/" << row << "/" << track;
                }
                if (n.period != 0) {
                    EXPECT_NE(std::find(periods.begin(), periods.end(), n.period), periods.end());
                }
                // A position jump or pattern break would skip rows, and the playing time below
                // counts all 64 of each order.
                EXPECT_TRUE(n.effect != 0xB && n.effect != 0xD) << "the song plays straight";
            }
        }
    }

    // Speed 6 and 125 BPM from the first row on: 0.12 s a row.
    const Note speed = noteAt(bytes, bytes[952], 0, 0);
    const Note tempo = noteAt(bytes, bytes[952], 0, 1);
    EXPECT_EQ(speed.effect << 8 | speed.param, 0xF06);
    EXPECT_EQ(tempo.effect << 8 | tempo.param, 0xF7D);
    // One order lasts 7.68 s, so the limits admit song lengths 3 (23.04 s) to 5 (38.4 s).
    const double seconds = songLength * 64 * 0.12;
    EXPECT_GE(seconds, 20.0);
    EXPECT_LE(seconds, 40.0);
}

// So that an exchange of any two tracks is heard, no sample is played on
// more than one track.
TEST(ExampleModule, EachTrackUsesItsOwnSamples) {
    const Bytes bytes = readWholeFile(kExamplePath);
    ASSERT_GE(bytes.size(), 1084u);
    const int patterns = 1 + *std::max_element(bytes.begin() + 952, bytes.begin() + 1080);
    // noteAt does not check its index, so all the patterns must be in the file before the loop.
    ASSERT_GE(bytes.size(), 1084 + 1024 * static_cast<std::size_t>(patterns));
    std::set<int> used[4];
    for (int p = 0; p < patterns; ++p) {
        for (int row = 0; row < 64; ++row) {
            for (int track = 0; track < 4; ++track) {
                const int sample = noteAt(bytes, p, row, track).sample;
                if (sample != 0) {
                    used[track].insert(sample);
                }
            }
        }
    }
    for (int a = 0; a < 4; ++a) {
        // An empty set would pass the comparison below without proving anything.
        EXPECT_FALSE(used[a].empty()) << "track " << a + 1;
        for (int b = a + 1; b < 4; ++b) {
            for (int sample : used[a]) {
                EXPECT_FALSE(used[b].count(sample))
                    << "sample " << sample << " on tracks " << a + 1 << " and " << b + 1;
            }
        }
    }
}

}  // namespace
}  // namespace quillfern::modbuild
