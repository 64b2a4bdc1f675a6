/*
 * Checks exchangeTrackCells for all six pairs of tracks: each four-byte output cell must equal the
 * input cell the case's order table names, and a second exchange must restore the input.
 */
#include "module/pattern_swap.h"

#include <gtest/gtest.h>

namespace quillfern {
namespace {

// Every cell distinct: byte 0 names the row, byte 1 the track.
PatternBytes labelledPattern() {
    PatternBytes pattern{};
    for (std::size_t row = 0; row < 64; ++row) {
        for (std::size_t track = 0; track < 4; ++track) {
            const std::size_t at = row * 16 + track * 4;
            pattern[at] = static_cast<std::uint8_t>(row);
            pattern[at + 1] = static_cast<std::uint8_t>(track + 1);
            // Within a row only bytes 1 and 2 tell the tracks apart; bytes 0 and 3 depend on the
            // row alone.
            pattern[at + 2] = static_cast<std::uint8_t>(0xA0 + track);
            pattern[at + 3] = static_cast<std::uint8_t>(row ^ 0x5A);
        }
    }
    return pattern;
}

TEST(PatternSwap, EveryPairPutsTheInputTracksInTheTableOrder) {
    struct Case {
        int trackA;
        int trackB;
        int order[4];  // which input track fills output tracks 1 to 4
    };
    const Case cases[] = {
        {1, 2, {2, 1, 3, 4}}, {1, 3, {3, 2, 1, 4}}, {1, 4, {4, 2, 3, 1}},
        {2, 3, {1, 3, 2, 4}}, {2, 4, {1, 4, 3, 2}}, {3, 4, {1, 2, 4, 3}},
    };
    const PatternBytes input = labelledPattern();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.trackA) + " and " + std::to_string(c.trackB));
        const PatternBytes output = exchangeTrackCells(input, c.trackA, c.trackB);
        for (std::size_t row = 0; row < 64; ++row) {
            for (std::size_t track = 0; track < 4; ++track) {
                // The order table counts tracks from 1, offsets from 0: for tracks 1 and 4, row 1,
                // output track 1 reads from 16 + 3 * 4 = 28 and lands at 16.
                const std::size_t from = row * 16 + std::size_t(c.order[track] - 1) * 4;
                const std::size_t to = row * 16 + track * 4;
                // A mismatch ends the whole test, later pairs included, so one bad exchange does
                // not report cell after cell.
                ASSERT_TRUE(std::equal(input.begin() + long(from), input.begin() + long(from) + 4,
                                       output.begin() + long(to)))
                    << "row " << row << " track " << track + 1;
            }
        }
        // Exchanging again gives the input back.
        EXPECT_EQ(exchangeTrackCells(output, c.trackA, c.trackB), input);
    }
}

}  // namespace
}  // namespace quillfern
