#include "module/sample_copy.h"

#include <algorithm>
#include <span>
#include <string>

#include "core/display.h"
#include "core/platform.h"
#include "core/swap_job.h"
#include "errors/trap_window.h"
#include "errors/unexpected_failure.h"
#include "files/file_names.h"
#include "files/final_path.h"
#include "module/pattern_swap.h"
#include "module/work_file.h"
#include "screen/beeps_and_answers.h"
#include "screen/console.h"
#include "screen/printing.h"
#include "screen/progress.h"

namespace quillfern {

namespace {

// One chunk, read and written in a single trap window, then the progress.
// The disk services move the bytes themselves, so they need not pass
// through the program.
Outcome copyChunk(Platform& platform, SwapJob& job, std::int64_t size, ProgressStage stage) {
    DiskServices& disk = platform.disk;
    const Outcome o = trapped(platform, job, DiscardOutput::Yes, [&] {
        return disk.copyBlock(job.sourceFile, job.destFile, static_cast<std::size_t>(size));
    });
    if (o != Outcome::Continue) {
        return o;
    }
    job.bytesDone += size;
    showProgress(platform.console, job.barCells, stage, job.bytesDone, job.sourceLength);
    platform.display.present(platform.console);
    return Outcome::Continue;
}

Outcome outOfMemory(Platform& platform) {
    printEndOfProgram(platform.console,
                      "Insufficient Memory. Clear off more Conventional memory and try again.");
    errorBeep(platform);
    return Outcome::Stopped;
}

// The rename is durable only once the directory that holds the new name
// is synced. By then the output is complete and in place, so a failure
// here does not undo the run: one line on stderr says what a crash could
// still lose.
bool syncNewName(Platform& platform, SwapJob& job, const std::string& directory) {
    std::string reason;
    if (platform.disk.syncDirectory(directory, reason) == file_error::kNone) {
        return true;
    }
    std::string shown = directory.empty() ? job.currentDirPrefix : directory;
    if (shown.size() > 1 && shown.ends_with('/')) {
        shown.pop_back();
    }
    job.unexpectedFailure =
        "quillfern: " + printableName(shown) + ": the new name may not survive a crash: " + reason;
    return false;
}

}  // namespace

std::int64_t chunkSizeFor(std::uint32_t availableBufferMemory) {
    return std::min<std::int64_t>(kMaxChunk, availableBufferMemory);
}

Outcome copySampleData(Platform& platform, SwapJob& job) {
    // The pattern buffer is given back before the free memory is measured.
    job.ioBuffer.clear();
    job.ioBuffer.shrink_to_fit();
    std::int64_t length = 0;
    if (FileErrorCode code = platform.disk.fileLength(job.sourceFile, length);
        code != file_error::kNone) {
        return unexpectedFailure(job, "measuring", job.sourcePath, code);
    }
    const std::int64_t patterns =
        static_cast<std::int64_t>(job.highestPattern + 1) * static_cast<std::int64_t>(kPatternSize);
    std::int64_t remainingBytes = length - job.headerSize - patterns;
    const std::int64_t chunkSize = chunkSizeFor(platform.memory.availableBufferMemory());
    if (chunkSize == 0) {
        return outOfMemory(platform);
    }
    while (chunkSize <= remainingBytes) {
        if (Outcome o = copyChunk(platform, job, chunkSize, ProgressStage::SampleChunk);
            o != Outcome::Continue) {
            return o;
        }
        remainingBytes -= chunkSize;
    }
    if (remainingBytes > 0) {
        return copyChunk(platform, job, remainingBytes, ProgressStage::LastChunk);
    }
    return Outcome::Continue;
}

Outcome finishOutput(Platform& platform, SwapJob& job) {
    DiskServices& disk = platform.disk;
    // An input that another process shortened or rewrote while it was
    // copied has left an output that is neither the old module nor the
    // swapped one; a repeat of the copy could not tell which bytes to trust.
    if (Outcome o =
            trappedOnce(platform, job, DiscardOutput::Yes,
                        [&] { return disk.checkUnchanged(job.sourceFile, job.sourceLength); });
        o != Outcome::Continue) {
        return o;
    }
    const std::string directory = directoryPart(finalPath(disk, job));
    if (Outcome o = putOutputInPlace(platform, job); o != Outcome::Continue) {
        return o;
    }
    const bool durable = syncNewName(platform, job, directory);
    Console& console = platform.console;
    console.setColours(1, 7);
    console.moveTo(18, 21);
    console.print("        Track Swapping Completed        ");
    console.endLine();
    successBeep(platform);
    return durable ? Outcome::Completed : Outcome::CompletedUnsynced;
}

}  // namespace quillfern
