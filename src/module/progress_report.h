// The progress of the copy as the work screen shows it, after each piece
// of the work that moved bytes.
#pragma once

#include "dos_screens/progress.h"

namespace quillfern {

struct Platform;
struct SwapJob;

// Shows the status line and the bar for `stage` at job.copy.bytesDone and
// hands the screen to the display, which draws it as its pace allows. A
// quiet run (-q) shows nothing of the work: only the count goes on.
void reportProgress(Platform& platform, SwapJob& job, ProgressStage stage, int pattern = 0);

}  // namespace quillfern
