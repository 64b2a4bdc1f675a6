// The words of a change in how the song plays, for each kind, with no
// further row, one and several.
#include "dos_screens/play_change_text.h"

#include <gtest/gtest.h>

namespace quillfern {
namespace {

TEST(PlayChangeText, EachKindAndTheRowsAfterTheFirst) {
    struct Case {
        int trackA;
        int trackB;
        // In order: the count of differing rows, the pattern, the first such row, and the kind of
        // effect.
        PlayChange change;
        const char* text;
    };
    // The count includes the row that is named, so the text gives one less: 3 becomes 2 more rows,
    // 2 becomes 1 more row in the singular, 12 becomes 11, and 1 adds no bracket at all. Patterns
    // and rows are printed as they are, counted from 0.
    const Case cases[] = {
        {2,
         3,
         {3, 4, 0, SongEffect::Speed},
         "tracks 2 and 3 set the speed differently in pattern 4, row 0 (and 2 more rows)"},
        {1,
         4,
         {2, 0, 63, SongEffect::Tempo},
         "tracks 1 and 4 set the tempo differently in pattern 0, row 63 (and 1 more row)"},
        {1,
         2,
         {1, 255, 7, SongEffect::PatternDelay},
         "tracks 1 and 2 delay the pattern differently in pattern 255, row 7"},
        {3,
         4,
         {1, 1, 1, SongEffect::Filter},
         "tracks 3 and 4 switch the filter differently in pattern 1, row 1"},
        {1,
         3,
         {12, 9, 2, SongEffect::Loop},
         "tracks 1 and 3 loop differently in pattern 9, row 2 (and 11 more rows)"},
        {2,
         4,
         {1, 2, 3, SongEffect::Jump},
         "tracks 2 and 4 jump to another position differently in pattern 2, row 3"},
        {2,
         4,
         {1, 2, 3, SongEffect::Break},
         "tracks 2 and 4 break to another row differently in pattern 2, row 3"},
    };
    for (const Case& c : cases) {
        // The opening words are the same for each kind, so the table holds just what follows them.
        EXPECT_EQ(playChangeText(c.trackA, c.trackB, c.change),
                  std::string("the swap changes how the song plays: ") + c.text);
    }
}

}  // namespace
}  // namespace quillfern
