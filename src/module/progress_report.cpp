/*
 * Draws the job's byte count against the input's length into the console, then has the display
 * present it; a quiet run returns before either.
 */
#include "module/progress_report.h"

#include "core/display.h"
#include "core/platform.h"
#include "core/swap_job.h"

namespace quillfern {

void reportProgress(Platform& platform, SwapJob& job, ProgressStage stage, int pattern) {
    if (job.options.quiet) {
        return;
    }
    showProgress(platform.console, job.copy.barCells, stage, job.copy.bytesDone, job.input.length,
                 pattern);
    platform.display.present(platform.console);
}

}  // namespace quillfern
