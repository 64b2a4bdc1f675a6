#include "module/row_effects.h"

#include <algorithm>
#include <optional>

#include "core/module_layout.h"

namespace quillfern {

namespace {

// The effect command is the low nibble of a cell's byte 2, its
// parameter byte 3; the extended command E keeps its own in the
// parameter's high nibble.
constexpr int kJump = 0xB;
constexpr int kBreak = 0xD;
constexpr int kExtended = 0xE;
constexpr int kSetSpeed = 0xF;
constexpr int kFilter = 0x0;
constexpr int kLoop = 0x6;
constexpr int kDelay = 0xE;
// Fxx from here on sets the tempo, in the 31-sample modules.
constexpr int kFirstTempo = 0x20;
struct CellEffect {
    int command;
    int param;
};

CellEffect effectAt(std::span<const std::uint8_t> row, std::size_t cell) {
    const std::size_t at = cell * kCellSize;
    return {row[at + 2] & 0x0F, row[at + 3]};
}

int& slot(RowEffects& effects, SongEffect kind) { return effects[static_cast<std::size_t>(kind)]; }

// The kind a cell's effect sets, if any: the one place that says which
// commands act on the song. A Dxx is the Break's own; a Bxx, the Jump,
// decides the Break too (row 0, unless a Dxx comes after it).
inline std::optional<SongEffect> kindSetBy(CellEffect e, bool speedOnly) {
    switch (e.command) {
        case kSetSpeed:
            return speedOnly || e.param < kFirstTempo ? SongEffect::Speed : SongEffect::Tempo;
        case kJump:
            return SongEffect::Jump;
        case kBreak:
            return SongEffect::Break;
        case kExtended:
            switch (e.param >> 4) {
                case kFilter:
                    return SongEffect::Filter;
                case kLoop:
                    // E60 marks where the loop begins; only E6x with x
                    // above 0 jumps.
                    if ((e.param & 0x0F) > 0) {
                        return SongEffect::Loop;
                    }
                    return std::nullopt;
                case kDelay:
                    return SongEffect::PatternDelay;
                default:
                    return std::nullopt;
            }
        default:
            return std::nullopt;
    }
}

// The kinds whose value a cell takes part in, a bit for each SongEffect.
inline unsigned kindsSetBy(CellEffect e, bool speedOnly) {
    const auto bit = [](SongEffect kind) { return 1u << static_cast<unsigned>(kind); };
    const std::optional<SongEffect> kind = kindSetBy(e, speedOnly);
    if (!kind) {
        return 0u;
    }
    return bit(*kind) | (*kind == SongEffect::Jump ? bit(SongEffect::Break) : 0u);
}

}  // namespace

RowEffects rowEffects(std::span<const std::uint8_t> row, bool speedOnly,
                      std::span<const std::size_t> order) {
    RowEffects effects;
    effects.fill(kNotSet);
    // A Dxx after the last Bxx sends the song to its row; a Bxx after the
    // last Dxx to row 0 of its position.
    int breakParam = kNotSet;
    bool breakLast = false;
    const std::size_t cells = row.size() / kCellSize;
    for (std::size_t taken = 0; taken < cells; ++taken) {
        const std::size_t cell = order.empty() ? taken : order[taken];
        const CellEffect e = effectAt(row, cell);
        const std::optional<SongEffect> kind = kindSetBy(e, speedOnly);
        if (!kind) {
            continue;
        }
        switch (*kind) {
            case SongEffect::Jump:
                slot(effects, SongEffect::Jump) = e.param;
                breakLast = false;
                break;
            case SongEffect::Break:
                breakParam = e.param;
                breakLast = true;
                break;
            case SongEffect::Speed:
            case SongEffect::Tempo:
                slot(effects, *kind) = e.param;
                break;
            case SongEffect::Loop:
                // The count, and which cell loops: each track loops back
                // to where its own loop began.
                slot(effects, *kind) = (e.param & 0x0F) + 16 * static_cast<int>(cell);
                break;
            case SongEffect::Filter:
            case SongEffect::PatternDelay:
                slot(effects, *kind) = e.param & 0x0F;
                break;
        }
    }
    if (breakLast) {
        slot(effects, SongEffect::Break) = breakParam;
    } else if (slot(effects, SongEffect::Jump) != kNotSet) {
        slot(effects, SongEffect::Break) = 0;
    }
    return effects;
}

bool laterCellsDecide(std::span<const std::uint8_t> row, int trackA, int trackB, bool speedOnly) {
    // The exchange reorders the turns from the first block's first moved
    // track to the last block's last moved one; the cells after those are
    // taken after them in either order.
    const std::size_t cells = row.size() / kCellSize;
    const auto first = static_cast<std::size_t>(std::min(trackA, trackB) - 1);
    const std::size_t last =
        cells - kTracks + static_cast<std::size_t>(std::max(trackA, trackB) - 1);
    unsigned reordered = 0;
    for (std::size_t cell = first; cell <= last; ++cell) {
        reordered |= kindsSetBy(effectAt(row, cell), speedOnly);
    }
    unsigned later = 0;
    for (std::size_t cell = last + 1; cell < cells; ++cell) {
        later |= kindsSetBy(effectAt(row, cell), speedOnly);
    }
    return (reordered & ~later) == 0;
}

std::optional<SongEffect> changedEffect(std::span<const std::uint8_t> row, const RowEffects& before,
                                        int trackA, int trackB, bool speedOnly) {
    // After the exchange the player takes the cells of the two tracks in
    // each other's turn.
    const std::size_t cells = row.size() / kCellSize;
    std::array<std::size_t, kMostRowCells> order{};
    for (std::size_t cell = 0; cell < cells; ++cell) {
        const std::size_t block = cell / kTracks * kTracks;
        const auto track = static_cast<int>(cell % kTracks) + 1;
        const int from = track == trackA ? trackB : track == trackB ? trackA : track;
        order[cell] = block + static_cast<std::size_t>(from - 1);
    }
    const RowEffects after = rowEffects(row, speedOnly, std::span(order.data(), cells));
    for (int kind = 0; kind < kSongEffects; ++kind) {
        if (before[static_cast<std::size_t>(kind)] != after[static_cast<std::size_t>(kind)]) {
            return static_cast<SongEffect>(kind);
        }
    }
    return std::nullopt;
}

std::optional<SongEffect> changedEffect(std::span<const std::uint8_t> row, int trackA, int trackB,
                                        bool speedOnly) {
    if (!exchangeMayMatter(actingCells(row), trackA, trackB) ||
        laterCellsDecide(row, trackA, trackB, speedOnly)) {
        return std::nullopt;
    }
    return changedEffect(row, rowEffects(row, speedOnly), trackA, trackB, speedOnly);
}

}  // namespace quillfern
