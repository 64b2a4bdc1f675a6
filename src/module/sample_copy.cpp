#include "module/sample_copy.h"

#include <algorithm>
#include <span>

#include "core/display.h"
#include "core/platform.h"
#include "core/swap_job.h"
#include "errors/trap_window.h"
#include "errors/unexpected_failure.h"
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

Outcome outOfMemory(Platform& platform, SwapJob& job) {
    job.stopReason = "Insufficient Memory. Clear off more Conventional memory and try again.";
    printEndOfProgram(platform.console, job.stopReason);
    errorBeep(platform);
    return Outcome::Stopped;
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
    const std::int64_t patterns = static_cast<std::int64_t>(job.lastRewrittenPattern + 1) *
                                  static_cast<std::int64_t>(kPatternSize);
    std::int64_t remainingBytes = length - job.headerSize - patterns;
    const std::int64_t chunkSize = chunkSizeFor(platform.memory.availableBufferMemory());
    if (chunkSize == 0) {
        return outOfMemory(platform, job);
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

}  // namespace quillfern
