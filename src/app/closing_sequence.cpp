/*
 * Closes the input, then the output, each under the error trap; only if both give Continue does it
 * close whatever else is open, reset the job and print the closing line.
 */
#include "app/closing_sequence.h"

#include "app/start_up.h"
#include "core/disk_services.h"
#include "core/platform.h"
#include "core/swap_job.h"
#include "dos_screens/closing_line.h"
#include "errors/trap_window.h"

namespace quillfern {

Outcome closingSequence(Platform& platform, SwapJob& job) {
    DiskServices& disk = platform.disk;
    for (FileNumber number : {job.input.file, job.output.file}) {
        if (Outcome o = trapped(platform, job, DiscardOutput::Yes,
                                number == job.input.file ? About::Input : About::Output,
                                [&] { return disk.closeFile(number); });
            o != Outcome::Continue) {
            // A failed input close leaves the output's close untried.
            return o;
        }
    }
    disk.closeAll();
    // Must follow the loop, which reads job.input.file to tell which file a failure concerns.
    resetJob(platform, job);
    showClosingLine(platform.console);
    return Outcome::Continue;
}

}  // namespace quillfern
