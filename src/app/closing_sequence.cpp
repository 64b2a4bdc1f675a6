/*
 * Closes the job's two files under the error trap first; a failure there skips the general close,
 * the reset and the closing line.
 */
#include "app/closing_sequence.h"

#include "core/disk_services.h"
#include "core/platform.h"
#include "core/swap_job.h"
#include "dos_screens/closing_line.h"
#include "errors/trap_window.h"

namespace quillfern {

Outcome closingSequence(Platform& platform, SwapJob& job) {
    DiskServices& disk = platform.disk;
    for (FileNumber number : {job.sourceFile, job.destFile}) {
        if (Outcome o = trapped(platform, job, DiscardOutput::Yes,
                                number == job.sourceFile ? About::Input : About::Output,
                                [&] { return disk.closeFile(number); });
            o != Outcome::Continue) {
            // Leaves the job unreset, since endRun still builds its result from it.
            return o;
        }
    }
    disk.closeAll();
    // Clears the stop reason and warnings too, so endRun takes its result beforehand.
    job = SwapJob{};
    platform.disk.setFindArea(job.findRecord);
    showClosingLine(platform.console);
    return Outcome::Continue;
}

}  // namespace quillfern
