// The comparison as the patterns pass by: only the patterns the song
// plays count, the first row is found in pattern order with the number of
// rows after it, an eight-track pair is compared as its rows of eight
// cells, and how Fxx is read follows the module's kind.
#include "module/play_changes.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/swap_job.h"

namespace quillfern {
namespace {

void setEffect(PatternBytes& pattern, int row, int track, std::uint8_t command,
               std::uint8_t param) {
    const std::size_t at = std::size_t(row) * kRowSize + std::size_t(track - 1) * kCellSize;
    pattern[at + 2] = command;
    pattern[at + 3] = param;
}

// Two speeds in `row`: F06 on track 1, F03 on track 2.
void twoSpeeds(PatternBytes& pattern, int row) {
    setEffect(pattern, row, 1, 0xF, 0x06);
    setEffect(pattern, row, 2, 0xF, 0x03);
}

SwapJob jobPlaying(const std::vector<int>& orders, ModuleKind kind = ModuleKind::ThirtyOneSamples,
                   bool pairs = false) {
    SwapJob job;
    job.header.kind = kind;
    job.header.patternPairs = pairs;
    job.header.songLength = int(orders.size());
    for (std::size_t i = 0; i < orders.size(); ++i) {
        job.header.orders[i] = std::uint8_t(orders[i]);
    }
    // Entries past the song name a pattern that is never compared.
    job.header.orders[orders.size()] = 2;
    job.findings.playAnalysis = startPlayAnalysis(job.header, job.options);
    return job;
}

const PlayChange& changeOf(const SwapJob& job, int trackA, int trackB) {
    return job.findings.playAnalysis.changes[std::size_t(trackPairIndex(trackA, trackB))];
}

TEST(PlayChanges, FirstRowInPatternOrderAndTheRowsAfterIt) {
    SwapJob job = jobPlaying({3, 1, 3});
    std::vector<PatternBytes> patterns(4);
    twoSpeeds(patterns[0], 0);  // not played
    twoSpeeds(patterns[1], 10);
    twoSpeeds(patterns[2], 0);  // named only past the song
    twoSpeeds(patterns[3], 0);
    twoSpeeds(patterns[3], 5);
    setEffect(patterns[3], 7, 3, 0xB, 0x01);
    setEffect(patterns[3], 7, 4, 0xB, 0x02);
    for (int number = 0; number < 4; ++number) {
        analysePattern(job.findings.playAnalysis, number, patterns[std::size_t(number)]);
    }
    // Pattern 3, played twice, counts its rows once.
    const PlayChange& speeds = changeOf(job, 1, 2);
    EXPECT_EQ(speeds.rows, 3);
    EXPECT_EQ(speeds.pattern, 1);
    EXPECT_EQ(speeds.row, 10);
    EXPECT_EQ(speeds.effect, SongEffect::Speed);
    const PlayChange& jumps = changeOf(job, 3, 4);
    EXPECT_EQ(jumps.rows, 1);
    EXPECT_EQ(jumps.pattern, 3);
    EXPECT_EQ(jumps.row, 7);
    EXPECT_EQ(jumps.effect, SongEffect::Jump);
    // Track 1 moves behind track 2 by the exchanges with 3 and 4 too; the
    // jump on track 3 comes last by those of 4 with 1 and 2.
    EXPECT_EQ(changeOf(job, 1, 3).rows, 3);
    EXPECT_EQ(changeOf(job, 1, 4).rows, 4);
    EXPECT_EQ(changeOf(job, 2, 3).rows, 0);
    EXPECT_EQ(changeOf(job, 2, 4).rows, 1);
    EXPECT_EQ(changeOf(job, 2, 4).pattern, 3);
}

// A speed and a tempo in one row: two kinds in a 31-sample module, two
// speeds in a 15-sample module or a Startrekker module.
TEST(PlayChanges, FxxFollowsTheKind) {
    const struct {
        ModuleKind kind;
        int rows;
    } cases[] = {
        {ModuleKind::ThirtyOneSamples, 0},
        {ModuleKind::FifteenSamples, 1},
        {ModuleKind::Startrekker, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.kind));
        SwapJob job = jobPlaying({0}, c.kind);
        PatternBytes pattern{};
        setEffect(pattern, 0, 2, 0xF, 0x06);
        setEffect(pattern, 0, 3, 0xF, 0x8C);
        analysePattern(job.findings.playAnalysis, 0, pattern);
        EXPECT_EQ(changeOf(job, 2, 3).rows, c.rows);
    }
}

// Order entry 2 names the pair of blocks 2 and 3, whose rows hold eight
// cells: in row 3, F08 on channel 8 stays last whatever the exchange, so
// the two speeds of block 2 before it change nothing; in row 9 the two
// speeds of block 3 change places by the exchange of tracks 1 and 2.
// Blocks 0 and 1 are not played.
TEST(PlayChanges, EightTrackPairsAreComparedWhole) {
    std::vector<PatternBytes> blocks(4);
    twoSpeeds(blocks[0], 0);
    twoSpeeds(blocks[2], 3);
    setEffect(blocks[3], 3, 4, 0xF, 0x08);
    twoSpeeds(blocks[3], 9);
    // An odd entry names the same pair.
    for (int entry : {2, 3}) {
        SCOPED_TRACE(entry);
        SwapJob job = jobPlaying({entry}, ModuleKind::Startrekker, true);
        for (int number = 0; number < 4; ++number) {
            analysePattern(job.findings.playAnalysis, number, blocks[std::size_t(number)]);
        }
        EXPECT_EQ(changeOf(job, 1, 2).rows, 1);
        EXPECT_EQ(changeOf(job, 1, 2).pattern, 2);
        EXPECT_EQ(changeOf(job, 1, 2).row, 9);
        EXPECT_EQ(changeOf(job, 3, 4).rows, 0);
    }
}

TEST(PlayChanges, TrackPairsAreNumberedInOrder) {
    EXPECT_EQ(trackPairIndex(1, 2), 0);
    EXPECT_EQ(trackPairIndex(1, 3), 1);
    EXPECT_EQ(trackPairIndex(1, 4), 2);
    EXPECT_EQ(trackPairIndex(2, 3), 3);
    EXPECT_EQ(trackPairIndex(2, 4), 4);
    EXPECT_EQ(trackPairIndex(3, 4), 5);
}

}  // namespace
}  // namespace quillfern
