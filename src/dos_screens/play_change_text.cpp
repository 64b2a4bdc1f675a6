/*
 * Builds one sentence from two track numbers and a PlayChange; the effect's enum value is the
 * index into the table of verbs, so the table's order must follow the enum.
 */
#include "dos_screens/play_change_text.h"

#include <string_view>

namespace quillfern {

namespace {

// What the two tracks do differently, by kind, in SongEffect's order.
constexpr std::string_view kDoings[kSongEffects] = {
    "set the speed",        "set the tempo", "delay the pattern",
    "switch the filter",    "loop",          "jump to another position",
    "break to another row",
};

}  // namespace

std::string playChangeText(int trackA, int trackB, const PlayChange& change) {
    // The row named in the text counts too: 3 rows add "(and 2 more rows)", 2 rows add "(and 1
    // more row)" and 1 row adds nothing.
    const int more = change.rows - 1;
    std::string text = "the swap changes how the song plays: tracks " + std::to_string(trackA) +
                       " and " + std::to_string(trackB) + " " +
                       std::string(kDoings[static_cast<int>(change.effect)]) +
                       " differently in pattern " + std::to_string(change.pattern) + ", row " +
                       std::to_string(change.row);
    if (more > 0) {
        text += " (and " + std::to_string(more) + (more == 1 ? " more row)" : " more rows)");
    }
    return text;
}

}  // namespace quillfern
