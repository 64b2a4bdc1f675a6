/*
 * Finds, row by row, where exchanging two tracks alters the song effects a row leaves behind.
 * startPlayAnalysis settles which pairs to compare and which patterns count; analysePattern then
 * takes the patterns one at a time, and a cheap bit test on each row decides whether noteRow makes
 * the full comparison. Results gather in the PlayAnalysis passed to each call, so the start must
 * come first. In an eight-track module the even block of a pair must arrive before its odd one,
 * with no other played even block between, because one buffer holds it.
 */
#include "module/play_changes.h"

#include <algorithm>
#include <array>
#include <optional>

#include "core/module_kinds.h"
#include "core/play_change.h"
#include "core/swap_job.h"
#include "module/row_effects.h"

namespace quillfern {

namespace {

// Indexed by pair number, with tracks counted from 1. The order must agree with trackPairIndex,
// whose result is used as an index here.
constexpr int kPairTracks[kTrackPairs][2] = {{1, 2}, {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}};

// A row in which at least two cells act on the song.
void noteRow(PlayAnalysis& analysis, int pattern, int row, std::span<const std::uint8_t> cells,
             unsigned acting) {
    std::optional<RowEffects> before;
    for (int wanted = 0; wanted < analysis.wantedPairs; ++wanted) {
        const int pair = analysis.pairsWanted[static_cast<std::size_t>(wanted)];
        const int trackA = kPairTracks[pair][0];
        const int trackB = kPairTracks[pair][1];
        if (!exchangeMayMatter(acting, trackA, trackB) ||
            laterCellsDecide(cells, trackA, trackB, analysis.speedOnly)) {
            continue;
        }
        // Worked out at the first pair that passes the cheap tests and kept for the rest, since
        // the unexchanged row is the same for each pair.
        if (!before) {
            before = rowEffects(cells, analysis.speedOnly);
        }
        const std::optional<SongEffect> effect =
            changedEffect(cells, *before, trackA, trackB, analysis.speedOnly);
        if (!effect) {
            continue;
        }
        PlayChange& change = analysis.changes[static_cast<std::size_t>(pair)];
        // Every changed row is counted, but only the first one leaves its place and effect.
        if (change.rows++ == 0) {
            change.pattern = pattern;
            change.row = row;
            change.effect = *effect;
        }
    }
}

// Most rows have fewer than two cells that act on the song, and are
// passed over at the cost of a look at their effect commands.
template <std::size_t kBytes>
void noteRowIfActing(PlayAnalysis& analysis, int pattern, int row,
                     std::span<const std::uint8_t, kBytes> cells) {
    const unsigned acting = actingCells(cells);
    // Clearing the lowest set bit leaves something only when two or more are set: 0b0100 becomes 0
    // and the row is skipped, 0b0110 becomes 0b0100 and goes on.
    if ((acting & (acting - 1)) != 0) {
        noteRow(analysis, pattern, row, cells, acting);
    }
}

// Each row of an eight-track pair is the first block's four cells, then
// the second's.
void comparePair(PlayAnalysis& analysis, int pattern,
                 std::span<const std::uint8_t, kPatternSize> second) {
    std::array<std::uint8_t, 2 * kRowSize> cells{};
    for (std::size_t row = 0; row < kPatternRows; ++row) {
        const auto first =
            analysis.firstOfPair.begin() + static_cast<std::ptrdiff_t>(row * kRowSize);
        std::copy(first, first + kRowSize, cells.begin());
        const auto rest = second.begin() + static_cast<std::ptrdiff_t>(row * kRowSize);
        std::copy(rest, rest + kRowSize, cells.begin() + kRowSize);
        noteRowIfActing(analysis, pattern, static_cast<int>(row),
                        std::span<const std::uint8_t, 2 * kRowSize>(cells));
    }
}

}  // namespace

PlayAnalysis startPlayAnalysis(const ModuleHeader& header, const RunOptions& options) {
    PlayAnalysis analysis;
    analysis.pairs = header.patternPairs;
    // A run compares its own exchange; a listing names no tracks and
    // compares every pair.
    if (options.trackA == 0) {
        for (int pair = 0; pair < kTrackPairs; ++pair) {
            analysis.pairsWanted[static_cast<std::size_t>(analysis.wantedPairs++)] = pair;
        }
    } else {
        analysis.pairsWanted[0] = trackPairIndex(options.trackA, options.trackB);
        analysis.wantedPairs = 1;
    }
    analysis.speedOnly =
        header.kind == ModuleKind::FifteenSamples || header.kind == ModuleKind::Startrekker;
    const int played = std::min(header.songLength, static_cast<int>(kOrderEntries));
    for (int position = 0; position < played; ++position) {
        const int pattern = header.orders[static_cast<std::size_t>(position)];
        // The even number stands for both blocks of a pair, so entries 6 and 7 both mark 6;
        // analysePattern must round the same way before it tests.
        analysis.played.set(static_cast<std::size_t>(analysis.pairs ? pattern & ~1 : pattern));
    }
    return analysis;
}

void analysePattern(PlayAnalysis& analysis, int number,
                    std::span<const std::uint8_t, kPatternSize> pattern) {
    const int unit = analysis.pairs ? number & ~1 : number;
    if (!analysis.played.test(static_cast<std::size_t>(unit))) {
        return;
    }
    if (analysis.pairs && number == unit) {
        std::copy(pattern.begin(), pattern.end(), analysis.firstOfPair.begin());
        return;
    }
    if (analysis.pairs) {
        // Changes are recorded under the pair's even number, whichever block holds the cells.
        comparePair(analysis, unit, pattern);
        return;
    }
    for (std::size_t row = 0; row < kPatternRows; ++row) {
        noteRowIfActing(
            analysis, number, static_cast<int>(row),
            std::span<const std::uint8_t, kRowSize>(pattern.data() + row * kRowSize, kRowSize));
    }
}

}  // namespace quillfern
