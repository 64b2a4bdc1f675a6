#include "module/row_effects.h"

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

// `cell`: the place in the row as stored of the cell that holds `param`.
void takeExtended(RowEffects& effects, int param, std::size_t cell) {
    const int x = param & 0x0F;
    switch (param >> 4) {
        case kFilter:
            slot(effects, SongEffect::Filter) = x;
            break;
        case kLoop:
            // E60 marks where the loop begins; only E6x with x above 0 jumps.
            if (x > 0) {
                slot(effects, SongEffect::Loop) = x + 16 * static_cast<int>(cell);
            }
            break;
        case kDelay:
            slot(effects, SongEffect::PatternDelay) = x;
            break;
        default:
            break;
    }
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
        if (e.command == kSetSpeed) {
            const bool speed = speedOnly || e.param < kFirstTempo;
            slot(effects, speed ? SongEffect::Speed : SongEffect::Tempo) = e.param;
        } else if (e.command == kExtended) {
            takeExtended(effects, e.param, cell);
        } else if (e.command == kJump) {
            slot(effects, SongEffect::Jump) = e.param;
            breakLast = false;
        } else if (e.command == kBreak) {
            breakParam = e.param;
            breakLast = true;
        }
    }
    if (breakLast) {
        slot(effects, SongEffect::Break) = breakParam;
    } else if (slot(effects, SongEffect::Jump) != kNotSet) {
        slot(effects, SongEffect::Break) = 0;
    }
    return effects;
}

bool exchangeMayMatter(unsigned acting, int trackA, int trackB) {
    // The two tracks' cells in each block of four.
    const unsigned moved = ((1u << (trackA - 1)) | (1u << (trackB - 1))) * 0x11u;
    return (acting & (acting - 1)) != 0 && (acting & moved) != 0;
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
    if (!exchangeMayMatter(actingCells(row), trackA, trackB)) {
        return std::nullopt;
    }
    return changedEffect(row, rowEffects(row, speedOnly), trackA, trackB, speedOnly);
}

}  // namespace quillfern
