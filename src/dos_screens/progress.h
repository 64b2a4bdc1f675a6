// The progress display: a status line on row 18 from column 21 and the
// 70-cell bar on row 17, columns 6 to 75, that turns yellow as the per
// cent rises.
#pragma once

#include <cstdint>

#include "dos_screens/screen_rows.h"
#include "screen/bar_cells.h"
#include "screen/console.h"

namespace quillfern {

// Where the status line begins on its row; the completion line takes
// its place.
inline constexpr int kProgressStatusColumn = 21;

enum class ProgressStage { HeaderCopied, PatternDone, SampleChunk, LastChunk };

// The per-cent arithmetic in single precision, as the display computes it.
struct ProgressFigures {
    float percent;  // bytesDone / sourceLength * 100, each step rounded to single
    int shown;      // percent rounded down
    int target;     // the highest bar cell (0 to 69) the update reaches
};
ProgressFigures progressFigures(ProgressStage stage, std::int64_t bytesDone,
                                std::int64_t sourceLength);

// Rewrites the status line and draws the newly reached bar cells; barCells
// counts the cells drawn so far in the run (HeaderCopied starts it at 0).
// Leaves 14 on 7 in force and the cursor hidden, at column 1 of row 18
// when cells were drawn, else of row 19.
void showProgress(Console& console, int& barCells, ProgressStage stage, std::int64_t bytesDone,
                  std::int64_t sourceLength, int patternNumber = 0);

}  // namespace quillfern
