#include "module/work_file.h"

#include <string>

#include "core/platform.h"
#include "core/swap_job.h"
#include "errors/trap_window.h"
#include "files/output_target.h"
#include "screen/beeps_and_answers.h"
#include "screen/console.h"

namespace quillfern {

namespace {

constexpr int kWorkNameVariants = 100;

// Makes the finished work file durable, gives it the replaced file's
// permissions, closes both files and renames it over its final path.
Outcome putOutputInPlace(Platform& platform, SwapJob& job) {
    DiskServices& disk = platform.disk;
    OutputTarget& target = job.output;
    // The old file stays whole until the new one takes its place in one
    // rename; should that fail, the work file goes and the old one remains.
    const Outcome o = trappedInOrder(
        platform, job, DiscardOutput::Yes, [&] { return disk.syncFile(job.destFile); },
        [&] { return givePermissions(disk, target, job.destFile); },
        [&] { return disk.closeFile(job.sourceFile); },
        [&] { return disk.closeFile(job.destFile); }, [&] { return moveIntoPlace(disk, target); });
    if (o == Outcome::Continue) {
        target.workFile.clear();
    }
    return o;
}

}  // namespace

Outcome createWorkFile(Platform& platform, SwapJob& job) {
    DiskServices& disk = platform.disk;
    job.destFile = disk.freeFileNumber();
    // A name that is taken, by a file or a link, is never touched: the next
    // variant is tried instead.
    for (int variant = 0; variant < kWorkNameVariants; ++variant) {
        const std::string path = workFilePath(job.output, variant);
        bool taken = false;
        const Outcome o = trapped(platform, job, DiscardOutput::No, [&] {
            const FileErrorCode code = disk.createExclusive(path, job.destFile);
            taken = code == file_error::kFileExists;
            return taken ? file_error::kNone : code;
        });
        if (o != Outcome::Continue) {
            return o;
        }
        if (!taken) {
            job.output.workFile = path;
            return Outcome::Continue;
        }
    }
    return trapped(platform, job, DiscardOutput::No, [] { return file_error::kFileExists; });
}

Outcome finishOutput(Platform& platform, SwapJob& job) {
    if (Outcome o = putOutputInPlace(platform, job); o != Outcome::Continue) {
        return o;
    }
    Console& console = platform.console;
    console.setColours(1, 7);
    console.moveTo(18, 21);
    console.print("        Track Swapping Completed        ");
    console.endLine();
    successBeep(platform);
    return Outcome::Completed;
}

}  // namespace quillfern
