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

constexpr int kPairTracks[kTrackPairs][2] = {{1, 2}, {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}};

void noteRow(PlayAnalysis& analysis, int pattern, int row, std::span<const std::uint8_t> cells) {
    if (!exchangeMayMatter(cells)) {
        return;
    }
    const RowEffects before = rowEffects(cells, analysis.speedOnly);
    for (int pair = 0; pair < kTrackPairs; ++pair) {
        if (!analysis.wanted.test(static_cast<std::size_t>(pair))) {
            continue;
        }
        const std::optional<SongEffect> effect = changedEffect(
            cells, before, kPairTracks[pair][0], kPairTracks[pair][1], analysis.speedOnly);
        if (!effect) {
            continue;
        }
        PlayChange& change = analysis.changes[static_cast<std::size_t>(pair)];
        if (change.rows++ == 0) {
            change.pattern = pattern;
            change.row = row;
            change.effect = *effect;
        }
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
        noteRow(analysis, pattern, static_cast<int>(row), cells);
    }
}

}  // namespace

void startPlayAnalysis(SwapJob& job) {
    PlayAnalysis& analysis = job.playAnalysis;
    analysis = {};
    analysis.pairs = job.patternPairs;
    // A run compares its own exchange; a listing names no tracks and
    // compares every pair.
    if (job.trackA == 0) {
        analysis.wanted.set();
    } else {
        analysis.wanted.set(static_cast<std::size_t>(trackPairIndex(job.trackA, job.trackB)));
    }
    analysis.speedOnly =
        job.kind == ModuleKind::FifteenSamples || job.kind == ModuleKind::Startrekker;
    const int played = std::min(job.songLength, static_cast<int>(kOrderEntries));
    for (int position = 0; position < played; ++position) {
        const int pattern = job.orders[static_cast<std::size_t>(position)];
        analysis.played.set(static_cast<std::size_t>(analysis.pairs ? pattern & ~1 : pattern));
    }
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
        comparePair(analysis, unit, pattern);
        return;
    }
    for (std::size_t row = 0; row < kPatternRows; ++row) {
        noteRow(analysis, number, static_cast<int>(row), pattern.subspan(row * kRowSize, kRowSize));
    }
}

}  // namespace quillfern
