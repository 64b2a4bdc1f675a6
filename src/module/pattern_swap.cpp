#include "module/pattern_swap.h"

#include <algorithm>

#include "core/display.h"
#include "core/platform.h"
#include "core/swap_job.h"
#include "dos_screens/progress.h"
#include "errors/trap_window.h"
#include "module/work_file.h"
#include "screen/console.h"

namespace quillfern {

namespace {

void reportProgress(Platform& platform, SwapJob& job, ProgressStage stage, int pattern = 0) {
    showProgress(platform.console, job.barCells, stage, job.bytesDone, job.sourceLength, pattern);
    platform.display.present(platform.console);
}

}  // namespace

// A 15-sample header is shorter than the header block that was read: the
// input is opened afresh and read again from its start so that it stands
// where pattern 0 begins.
Outcome rereadShortHeader(Platform& platform, SwapJob& job) {
    DiskServices& disk = platform.disk;
    job.ioBuffer.assign(static_cast<std::size_t>(job.headerSize), 0);
    return trappedInOrder(
        platform, job, DiscardOutput::Yes, About::Input,
        [&] { return disk.closeFile(job.sourceFile); },
        [&] { return disk.openForReading(job.sourceOnDisk, job.sourceFile); },
        [&] { return disk.readBlock(job.sourceFile, job.ioBuffer); });
}

PatternBytes exchangeTrackCells(std::span<const std::uint8_t, kPatternSize> pattern, int trackA,
                                int trackB) {
    PatternBytes swapped{};
    std::copy(pattern.begin(), pattern.end(), swapped.begin());
    const std::size_t a = static_cast<std::size_t>(trackA - 1) * kCellSize;
    const std::size_t b = static_cast<std::size_t>(trackB - 1) * kCellSize;
    for (std::size_t row = 0; row < kPatternRows; ++row) {
        const std::size_t start = row * kRowSize;
        std::copy_n(pattern.begin() + start + b, kCellSize, swapped.begin() + start + a);
        std::copy_n(pattern.begin() + start + a, kCellSize, swapped.begin() + start + b);
    }
    return swapped;
}

Outcome copyHeader(Platform& platform, SwapJob& job) {
    DiskServices& disk = platform.disk;
    if (Outcome o = createWorkFile(platform, job); o != Outcome::Continue) {
        return o;
    }
    if (job.headerSize == kFifteenSampleHeaderSize) {
        if (Outcome o = rereadShortHeader(platform, job); o != Outcome::Continue) {
            return o;
        }
    }
    const std::span<const std::uint8_t> header(job.ioBuffer.data(),
                                               static_cast<std::size_t>(job.headerSize));
    if (Outcome o = trapped(platform, job, DiscardOutput::Yes, About::Output,
                            [&] { return disk.writeBlock(job.destFile, header); });
        o != Outcome::Continue) {
        return o;
    }
    job.bytesDone = job.headerSize;
    reportProgress(platform, job, ProgressStage::HeaderCopied);
    return Outcome::Continue;
}

Outcome swapPatternTracks(Platform& platform, SwapJob& job) {
    DiskServices& disk = platform.disk;
    job.ioBuffer.assign(kPatternSize, 0);
    const std::span<std::uint8_t, kPatternSize> pattern(job.ioBuffer.data(), kPatternSize);
    for (int number = 0; number <= job.lastRewrittenPattern; ++number) {
        // The input holds every pattern whole: a shorter one was refused.
        if (Outcome o = trapped(platform, job, DiscardOutput::Yes, About::Input,
                                [&] { return disk.readBlock(job.sourceFile, pattern); });
            o != Outcome::Continue) {
            return o;
        }
        const PatternBytes swapped = exchangeTrackCells(pattern, job.trackA, job.trackB);
        if (Outcome o = trapped(platform, job, DiscardOutput::Yes, About::Output,
                                [&] { return disk.writeBlock(job.destFile, swapped); });
            o != Outcome::Continue) {
            return o;
        }
        job.bytesDone += static_cast<std::int64_t>(kPatternSize);
        reportProgress(platform, job, ProgressStage::PatternDone, number);
    }
    return Outcome::Continue;
}

}  // namespace quillfern
