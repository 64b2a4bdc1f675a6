// Counting what each track plays, on pattern bytes: a note is a cell with a
// period, its sample the two high nibbles of bytes 0 and 2; a sample named
// without a note, or a note without a sample, adds no sample.
#include "module/track_tally.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace quillfern {
namespace {

struct CellCase {
    std::array<std::uint8_t, 4> bytes;
    bool note;
    int sample;  // the sample listed, 0 for none
};

TEST(TrackTally, NotesByThePeriodAndSamplesByBothHighNibbles) {
    const CellCase cases[] = {
        {{0x00, 0x00, 0x00, 0x00}, false, 0},   // empty
        {{0x10, 0x00, 0x1C, 0x40}, false, 0},   // sample 0x11 and an effect, no period
        {{0x00, 0x00, 0xF0, 0x00}, false, 0},   // sample 15 alone
        {{0x00, 0x01, 0x00, 0x00}, true, 0},    // the smallest period, no sample
        {{0x0F, 0xFF, 0x00, 0x00}, true, 0},    // the largest period
        {{0x01, 0xAC, 0x10, 0x00}, true, 1},    // period 428, sample 1
        {{0x01, 0x00, 0xF0, 0x00}, true, 15},   // low nibble from byte 2
        {{0x10, 0x01, 0x00, 0x00}, true, 16},   // high nibble from byte 0
        {{0x13, 0x58, 0xFC, 0x20}, true, 31},   // both, with an effect
        {{0xF8, 0x00, 0xFF, 0xFF}, true, 255},  // beyond any sample record
    };
    for (const CellCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::vector<int>(c.bytes.begin(), c.bytes.end())));
        for (std::size_t track = 0; track < 4; ++track) {
            PatternBytes pattern{};
            // The cell on rows 0 and 63 of this track: the first and last.
            for (std::size_t row : {std::size_t{0}, std::size_t{63}}) {
                std::copy(c.bytes.begin(), c.bytes.end(),
                          pattern.begin() + long(row * 16 + track * 4));
            }
            std::array<TrackTally, 4> tallies{};
            tallyPattern(pattern, tallies);
            for (std::size_t other = 0; other < 4; ++other) {
                const TrackTally& tally = tallies[other];
                const bool here = other == track;
                EXPECT_EQ(tally.notes, here && c.note ? 2 : 0) << "track " << other + 1;
                EXPECT_EQ(tally.samples.count(), here && c.sample != 0 ? 1U : 0U);
                if (here && c.sample != 0) {
                    EXPECT_TRUE(tally.samples.test(std::size_t(c.sample)));
                }
            }
        }
    }
}

// Tallies add up over patterns: a sample named in one pattern stays named,
// and each pattern's notes are counted once.
TEST(TrackTally, PatternsAddUp) {
    PatternBytes first{};
    PatternBytes second{};
    for (std::size_t row = 0; row < 64; row += 2) {
        first[row * 16 + 0] = 0x01;        // track 1: period 0x100, sample 0 ...
        first[row * 16 + 2] = 0x30;        // ... sample 3
        second[row * 16 + 12 + 1] = 0x80;  // track 4: period 0x80, no sample
    }
    second[5 * 16 + 0] = 0x21;  // track 1, row 5: period 0x100, sample 0x20
    std::array<TrackTally, 4> tallies{};
    tallyPattern(first, tallies);
    tallyPattern(second, tallies);
    tallyPattern(second, tallies);
    EXPECT_EQ(tallies[0].notes, 32 + 2);
    EXPECT_EQ(tallies[0].samples.count(), 2U);
    EXPECT_TRUE(tallies[0].samples.test(3));
    EXPECT_TRUE(tallies[0].samples.test(0x20));
    EXPECT_EQ(tallies[1].notes, 0);
    EXPECT_EQ(tallies[2].notes, 0);
    EXPECT_EQ(tallies[3].notes, 64);
    EXPECT_TRUE(tallies[3].samples.none());
}

}  // namespace
}  // namespace quillfern
