// What an exchange of two tracks can change beyond the sides a voice
// plays on: the effects that act on the whole song, which a player takes
// track after track within a row, so that the last of each kind wins.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>

#include "core/module_layout.h"

namespace quillfern {

// The kinds, in the order a row that differs in several is named by.
enum class SongEffect {
    Speed,         // Fxx: ticks a row
    Tempo,         // Fxx from 0x20: beats a minute
    PatternDelay,  // EEx
    Filter,        // E0x
    Loop,          // E6x with x above 0: the pattern loop's jump
    Jump,          // Bxx: the position the song goes on at
    Break,         // Dxx: the row it goes on at
};
inline constexpr int kSongEffects = 7;

// The six pairs of tracks, in the order (1, 2), (1, 3), (1, 4), (2, 3),
// (2, 4), (3, 4).
inline constexpr int kTrackPairs = 6;
constexpr int trackPairIndex(int trackA, int trackB) {
    constexpr int kFirstOf[] = {0, 3, 5};
    return kFirstOf[trackA - 1] + (trackB - trackA - 1);
}

// Where an exchange of one pair of tracks changes how the song plays: the
// first row in pattern order (lowest pattern, then lowest row), the first
// kind that differs there, and how many rows do in all.
struct PlayChange {
    int rows = 0;
    int pattern = 0;
    int row = 0;
    SongEffect effect = SongEffect::Speed;

    bool any() const { return rows > 0; }
};

// The comparison as the patterns of a run or a listing pass by: which
// patterns the song plays, how Fxx is read, the first block of an
// eight-track pair until its second arrives, and what was found for each
// pair of tracks.
struct PlayAnalysis {
    // By pattern number; for pairs, by the pair's first block.
    std::bitset<kHighestOrderPattern + 1> played;
    bool pairs = false;
    // Every Fxx sets the speed, none the tempo.
    bool speedOnly = false;
    PatternBytes firstOfPair{};
    // The pairs compared, by their index: the run's own, or all of them
    // for a listing.
    std::array<int, kTrackPairs> pairsWanted{};
    int wantedPairs = 0;
    std::array<PlayChange, kTrackPairs> changes{};
};

}  // namespace quillfern
