// The effects of one row that act on the whole song, as a player reads
// them: the cells track after track, the last of each kind winning; and
// what an exchange of two tracks changes of them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "core/play_change.h"

namespace quillfern {

// For each kind of song effect, the value the row leaves it at, or
// kNotSet where no cell sets it. A pattern loop jumps to where its own
// track's loop began (its last E60), so the loop's value is the cell
// that jumps as well as its count: x + 16 times the cell's place in the
// row as stored.
using RowEffects = std::array<int, kSongEffects>;
inline constexpr int kNotSet = -1;

// The most cells a row has: the eight of an eight-track pair.
inline constexpr std::size_t kMostRowCells = 8;

// `row` holds the row's cells as stored: the four of a pattern's row, or
// the eight of an eight-track pair's (the first block's four, then the
// second's). `order` names the stored cells in the order a player takes
// them, all of them when empty. With `speedOnly` every Fxx sets the
// speed.
RowEffects rowEffects(std::span<const std::uint8_t> row, bool speedOnly,
                      std::span<const std::size_t> order = {});

// The cells of the row, as stored, that act on the song: bit n for cell
// n, whose effect command (the low nibble of its byte 2) is B, D, E or F.
// Most rows have none; every row the song plays is asked, so this stays
// inline, unrolled where the caller's row has a size of its own.
inline unsigned actingCell(const std::uint8_t* row, std::size_t cell) {
    constexpr unsigned kActingCommands = (1u << 0xB) | (1u << 0xD) | (1u << 0xE) | (1u << 0xF);
    return ((kActingCommands >> (row[cell * 4 + 2] & 0x0F)) & 1u) << cell;
}
template <std::size_t... kCells>
inline unsigned actingCellsOf(const std::uint8_t* row, std::index_sequence<kCells...>) {
    return (actingCell(row, kCells) | ... | 0u);
}
template <std::size_t kExtent>
inline unsigned actingCells(std::span<const std::uint8_t, kExtent> row) {
    if constexpr (kExtent != std::dynamic_extent) {
        return actingCellsOf(row.data(), std::make_index_sequence<kExtent / 4>{});
    } else {
        unsigned acting = 0;
        for (std::size_t cell = 0; cell < row.size() / 4; ++cell) {
            acting |= actingCell(row.data(), cell);
        }
        return acting;
    }
}

// Whether the exchange of trackA and trackB could change anything of a
// row whose acting cells are `acting`: two cells at least act, since one
// alone wins wherever it stands, and one of them is a cell the exchange
// moves, since the others keep their turns.
inline bool exchangeMayMatter(unsigned acting, int trackA, int trackB) {
    // The two tracks' cells in each block of four.
    const unsigned moved = ((1u << (trackA - 1)) | (1u << (trackB - 1))) * 0x11u;
    return (acting & (acting - 1)) != 0 && (acting & moved) != 0;
}

// Whether the cells taken after every turn the exchange of trackA and
// trackB reorders set again each kind that a reordered cell sets: the
// last of each kind then stays where it was, and the exchange changes
// nothing, found with no comparison of the row before and after (a row
// whose every cell sets the speed is one).
bool laterCellsDecide(std::span<const std::uint8_t> row, int trackA, int trackB, bool speedOnly);

// The first kind the exchange of trackA and trackB (1 to 4, in both
// blocks of an eight-track row) changes in the row, or nothing where it
// changes none. `before` is rowEffects(row, speedOnly), made once for
// every exchange of the row that may matter.
std::optional<SongEffect> changedEffect(std::span<const std::uint8_t> row, const RowEffects& before,
                                        int trackA, int trackB, bool speedOnly);
std::optional<SongEffect> changedEffect(std::span<const std::uint8_t> row, int trackA, int trackB,
                                        bool speedOnly);

}  // namespace quillfern
