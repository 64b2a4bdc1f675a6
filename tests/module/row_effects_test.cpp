// The effects of a row that act on the whole song, and what an exchange of
// two tracks changes of them: each kind with the same and with different
// parameters, pairs whose exchange changes the order of the tracks that
// set them and pairs whose exchange does not, the last cell winning, and
// Fxx read as the speed alone in the old 15-sample modules.
#include "module/row_effects.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace quillfern {
namespace {

using Row = std::array<std::uint8_t, 16>;

// Effects as the cells hold them: "F06" on a track, "---" for none.
Row rowOf(const std::array<const char*, 4>& effects) {
    Row row{};
    for (std::size_t track = 0; track < 4; ++track) {
        const std::string e = effects[track];
        if (e == "---") {
            continue;
        }
        row[track * 4 + 2] = std::uint8_t(std::stoi(e.substr(0, 1), nullptr, 16));
        row[track * 4 + 3] = std::uint8_t(std::stoi(e.substr(1, 2), nullptr, 16));
    }
    return row;
}

std::string nameOf(std::optional<SongEffect> effect) {
    if (!effect) {
        return "none";
    }
    static const char* const kNames[] = {"speed", "tempo", "delay", "filter",
                                         "loop",  "jump",  "break"};
    return kNames[static_cast<int>(*effect)];
}

TEST(RowEffects, WhatEachExchangeChanges) {
    struct Case {
        std::array<const char*, 4> effects;
        int trackA;
        int trackB;
        bool speedOnly;
        const char* changed;
    };
    const Case cases[] = {
        // Two speeds: the later track's wins, whichever pair moves it.
        {{"F06", "F03", "---", "---"}, 1, 2, false, "speed"},
        {{"F06", "F03", "---", "---"}, 1, 3, false, "speed"},  // F06 moves behind F03
        {{"F06", "F03", "---", "---"}, 3, 4, false, "none"},   // neither moves
        {{"F06", "F06", "---", "---"}, 1, 2, false, "none"},   // the same speed
        {{"F06", "---", "F03", "---"}, 1, 2, false, "none"},   // their order stays
        // F08 stays last when 1 and 2 change places; 2 and 4 move it.
        {{"F06", "F03", "---", "F08"}, 1, 2, false, "none"},
        {{"F06", "F03", "---", "F08"}, 2, 4, false, "speed"},
        {{"F06", "F03", "---", "F08"}, 1, 4, false, "speed"},
        // A speed and a tempo are two kinds, each set once...
        {{"---", "F06", "F8C", "---"}, 2, 3, false, "none"},
        {{"F7D", "---", "F8C", "---"}, 1, 3, false, "tempo"},
        {{"F1F", "---", "F20", "---"}, 1, 3, false, "none"},
        // ... except where every Fxx sets the speed.
        {{"---", "F06", "F8C", "---"}, 2, 3, true, "speed"},
        {{"F1F", "---", "F20", "---"}, 1, 3, true, "speed"},
        {{"E01", "E00", "---", "---"}, 1, 2, false, "filter"},
        {{"E01", "E01", "---", "---"}, 1, 2, false, "none"},
        {{"EE2", "---", "---", "EE5"}, 1, 4, false, "delay"},
        {{"EE2", "---", "---", "EE5"}, 2, 3, false, "none"},
        {{"E62", "E63", "---", "---"}, 1, 2, false, "loop"},
        // Each track loops back to where its own loop began: the same
        // count on two tracks may still jump to two rows.
        {{"E62", "E62", "---", "---"}, 1, 2, false, "loop"},
        {{"E62", "---", "E62", "---"}, 2, 4, false, "none"},
        // E60 marks the loop's start and jumps nowhere.
        {{"E60", "E63", "---", "---"}, 1, 2, false, "none"},
        {{"B02", "---", "B05", "---"}, 1, 3, false, "jump"},
        {{"B02", "---", "B02", "---"}, 1, 3, false, "none"},
        {{"D10", "D20", "---", "---"}, 1, 2, false, "break"},
        {{"D10", "D10", "---", "---"}, 1, 2, false, "none"},
        // A Bxx and a D00 send the song to row 0 in either order...
        {{"B03", "D00", "---", "---"}, 1, 2, false, "none"},
        // ... a Dxx after the last Bxx to its row, before it to row 0.
        {{"B03", "D05", "---", "---"}, 1, 2, false, "break"},
        {{"D05", "---", "---", "B03"}, 1, 4, false, "break"},
        {{"D05", "B03", "D05", "---"}, 1, 2, false, "none"},
        // A row that differs in several is named by the first kind.
        {{"F06", "F03", "---", "---"}, 1, 2, false, "speed"},
        {{"EE1", "B01", "EE2", "B02"}, 1, 3, false, "delay"},
        {{"EE1", "B01", "EE2", "B02"}, 2, 4, false, "jump"},
        // One cell alone wins wherever it stands; other effects do nothing.
        {{"F06", "---", "---", "---"}, 1, 4, false, "none"},
        {{"C40", "A01", "437", "F06"}, 1, 4, false, "none"},
        {{"E91", "E92", "EC1", "ED2"}, 1, 2, false, "none"},
    };
    for (const Case& c : cases) {
        const Row row = rowOf(c.effects);
        SCOPED_TRACE(std::string(c.effects[0]) + " " + c.effects[1] + " " + c.effects[2] + " " +
                     c.effects[3] + " tracks " + std::to_string(c.trackA) + " and " +
                     std::to_string(c.trackB) + (c.speedOnly ? " speed only" : ""));
        EXPECT_EQ(nameOf(changedEffect(row, c.trackA, c.trackB, c.speedOnly)), c.changed);
        // The exchange undone is the same question.
        Row swapped = row;
        std::swap_ranges(swapped.begin() + (c.trackA - 1) * 4, swapped.begin() + c.trackA * 4,
                         swapped.begin() + (c.trackB - 1) * 4);
        EXPECT_EQ(nameOf(changedEffect(swapped, c.trackA, c.trackB, c.speedOnly)), c.changed);
    }
}

// What a row leaves each kind at: the last cell of the kind, the break's
// row as the Bxx and Dxx in their order make it, the parameter bytes as
// stored.
TEST(RowEffects, TheLastOfEachKindWins) {
    const RowEffects none = rowEffects(rowOf({"---", "C20", "000", "---"}), false);
    for (int value : none) {
        EXPECT_EQ(value, kNotSet);
    }
    const RowEffects all = rowEffects(rowOf({"F06", "F7D", "EE3", "D15"}), false);
    EXPECT_EQ(all[std::size_t(SongEffect::Speed)], 6);
    EXPECT_EQ(all[std::size_t(SongEffect::Tempo)], 0x7D);
    EXPECT_EQ(all[std::size_t(SongEffect::PatternDelay)], 3);
    EXPECT_EQ(all[std::size_t(SongEffect::Jump)], kNotSet);
    EXPECT_EQ(all[std::size_t(SongEffect::Break)], 0x15);
    const RowEffects jump = rowEffects(rowOf({"D15", "B07", "E01", "E64"}), false);
    EXPECT_EQ(jump[std::size_t(SongEffect::Jump)], 7);
    EXPECT_EQ(jump[std::size_t(SongEffect::Break)], 0);
    EXPECT_EQ(jump[std::size_t(SongEffect::Filter)], 1);
    // The count, and the cell that loops: the fourth.
    EXPECT_EQ(jump[std::size_t(SongEffect::Loop)], 4 + 16 * 3);
    EXPECT_EQ(rowEffects(rowOf({"F06", "F7D", "---", "---"}), true)[std::size_t(SongEffect::Speed)],
              0x7D);
}

// The row of an eight-track pair: the exchange is made in both halves,
// tracks 1 and 2 there being channels 1, 2 and 5, 6.
TEST(RowEffects, EightTrackRowsExchangeInBothHalves) {
    std::array<std::uint8_t, 32> row{};
    const auto set = [&row](int channel, std::uint8_t command, std::uint8_t param) {
        row[std::size_t(channel - 1) * 4 + 2] = command;
        row[std::size_t(channel - 1) * 4 + 3] = param;
    };
    set(5, 0xF, 0x06);
    set(6, 0xF, 0x03);
    EXPECT_EQ(nameOf(changedEffect(row, 1, 2, true)), "speed");
    EXPECT_EQ(nameOf(changedEffect(row, 3, 4, true)), "none");
    // The first half is always taken before the second: channel 2 stays
    // before channel 5 whatever moves within the halves.
    row = {};
    set(2, 0xB, 0x01);
    set(5, 0xB, 0x02);
    for (const auto& [a, b] : {std::pair{1, 2}, std::pair{2, 3}, std::pair{1, 4}}) {
        EXPECT_EQ(nameOf(changedEffect(row, a, b, true)), "none") << a << " and " << b;
    }
}

// A row whose later cells decide it is one the exchange leaves as it
// was: held to the full comparison over rows of four and eight cells made
// of every command that acts on the song, with few parameters so that
// cells often agree, for every pair and both readings of Fxx.
TEST(RowEffects, RowsTheLaterCellsDecideAreNeverChanged) {
    std::mt19937 random(1993);
    const auto pick = [&random](std::size_t count) { return std::size_t(random() % count); };
    constexpr std::uint8_t kCommands[] = {0x0, 0xB, 0xC, 0xD, 0xE, 0xE, 0xF, 0xF};
    constexpr std::uint8_t kExtended[] = {0x0, 0x6, 0x9, 0xE};
    constexpr std::uint8_t kSpeeds[] = {0x03, 0x06, 0x1F, 0x20, 0x7D};
    int decided = 0;
    int changed = 0;
    for (int made = 0; made < 20000; ++made) {
        std::vector<std::uint8_t> row(made % 2 == 0 ? 16 : 32);
        for (std::size_t at = 2; at < row.size(); at += 4) {
            const std::uint8_t command = kCommands[pick(std::size(kCommands))];
            row[at] = command;
            row[at + 1] = command == 0xE   ? std::uint8_t(kExtended[pick(4)] << 4 | pick(3))
                          : command == 0xF ? kSpeeds[pick(std::size(kSpeeds))]
                                           : std::uint8_t(pick(3));
        }
        for (int a = 1; a <= 4; ++a) {
            for (int b = a + 1; b <= 4; ++b) {
                for (bool speedOnly : {false, true}) {
                    const std::optional<SongEffect> effect =
                        changedEffect(row, rowEffects(row, speedOnly), a, b, speedOnly);
                    changed += effect.has_value();
                    if (laterCellsDecide(row, a, b, speedOnly)) {
                        ++decided;
                        ASSERT_EQ(nameOf(effect), "none")
                            << "row " << made << ", tracks " << a << " and " << b;
                    }
                }
            }
        }
    }
    // Both answers are common, so neither side of the rule goes untried.
    EXPECT_GT(decided, 10000);
    EXPECT_GT(changed, 10000);
}

}  // namespace
}  // namespace quillfern
