#include "module/pattern_swap.h"

#include <algorithm>

#include "core/platform.h"
#include "core/swap_job.h"
#include "dos_screens/progress.h"
#include "errors/trap_window.h"
#include "module/play_changes.h"
#include "module/progress_report.h"
#include "module/work_file.h"

namespace quillfern {

namespace {

// Pattern `number` of the patterns in the buffer.
std::span<std::uint8_t, kPatternSize> patternIn(std::vector<std::uint8_t>& buffer, int number) {
    return std::span<std::uint8_t, kPatternSize>(
        buffer.data() + static_cast<std::size_t>(number) * kPatternSize, kPatternSize);
}

// The cells of the two tracks exchanged where the pattern stands.
void swapInPlace(std::span<std::uint8_t, kPatternSize> pattern, int trackA, int trackB) {
    const std::size_t a = static_cast<std::size_t>(trackA - 1) * kCellSize;
    const std::size_t b = static_cast<std::size_t>(trackB - 1) * kCellSize;
    for (std::size_t row = 0; row < kPatternRows; ++row) {
        const auto start = pattern.begin() + static_cast<std::ptrdiff_t>(row * kRowSize);
        std::swap_ranges(start + a, start + a + kCellSize, start + b);
    }
}

// Each pattern as read, before its exchange, is compared for what a swap
// changes of how the song plays; then its tracks are exchanged.
void takePattern(SwapJob& job, int number, std::span<std::uint8_t, kPatternSize> pattern) {
    analysePattern(job.playAnalysis, number, pattern);
    swapInPlace(pattern, job.trackA, job.trackB);
}

void reportWritten(Platform& platform, SwapJob& job, int number) {
    job.bytesDone += static_cast<std::int64_t>(kPatternSize);
    reportProgress(platform, job, ProgressStage::PatternDone, number);
}

// How far one read and one write of every pattern got: the patterns read
// and written, and the failure that stopped them, if one did, which falls
// on the read or the write of pattern `written`.
struct AllAtOnce {
    int read = 0;
    int written = 0;
    FileErrorCode readFailure = file_error::kNone;
    FileErrorCode writeFailure = file_error::kNone;
};

// Every pattern in one read and one write, each then reported on its own,
// in order, as if it had been rewritten alone. Each call is made as a
// trap window would make it, but its failure is left to the caller, for
// the pattern it fell on. Interrupted when a signal asked the run to stop
// before a call.
Outcome rewriteAllAtOnce(Platform& platform, SwapJob& job, int count, AllAtOnce& pass) {
    DiskServices& disk = platform.disk;
    if (!readyForFileCall(platform)) {
        return Outcome::Interrupted;
    }
    std::size_t done = 0;
    pass.readFailure = disk.readBlocks(job.sourceFile, job.ioBuffer, kPatternSize, done);
    pass.read =
        pass.readFailure == file_error::kNone ? count : static_cast<int>(done / kPatternSize);
    for (int number = 0; number < pass.read; ++number) {
        takePattern(job, number, patternIn(job.ioBuffer, number));
    }
    if (pass.read > 0) {
        if (!readyForFileCall(platform)) {
            return Outcome::Interrupted;
        }
        const std::span<const std::uint8_t> swapped(
            job.ioBuffer.data(), static_cast<std::size_t>(pass.read) * kPatternSize);
        pass.writeFailure = disk.writeBlocks(job.destFile, swapped, kPatternSize, done);
    }
    pass.written =
        pass.writeFailure == file_error::kNone ? pass.read : static_cast<int>(done / kPatternSize);
    for (int number = 0; number < pass.written; ++number) {
        reportWritten(platform, job, number);
    }
    return Outcome::Continue;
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
    swapInPlace(swapped, trackA, trackB);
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

// The patterns are read and written all at once, in the buffer. Where
// that fails, the handler is asked about the pattern the failure fell on,
// and from there the patterns go one at a time, each read and write in a
// trap window of its own, as the handler's repeats and its later
// failures are then about one pattern each.
Outcome swapPatternTracks(Platform& platform, SwapJob& job) {
    DiskServices& disk = platform.disk;
    const int count = job.lastRewrittenPattern + 1;
    job.ioBuffer.assign(static_cast<std::size_t>(count) * kPatternSize, 0);
    AllAtOnce pass;
    if (Outcome o = rewriteAllAtOnce(platform, job, count, pass); o != Outcome::Continue) {
        return o;
    }
    // The input holds every pattern whole: a shorter one was refused.
    for (int number = pass.written; number < count; ++number) {
        const std::span<std::uint8_t, kPatternSize> pattern = patternIn(job.ioBuffer, number);
        if (number >= pass.read) {
            const FileErrorCode failed = number == pass.read ? pass.readFailure : file_error::kNone;
            if (Outcome o = trappedAfter(platform, job, DiscardOutput::Yes, About::Input, failed,
                                         [&] { return disk.readBlock(job.sourceFile, pattern); });
                o != Outcome::Continue) {
                return o;
            }
            takePattern(job, number, pattern);
        }
        const FileErrorCode failed = number == pass.written ? pass.writeFailure : file_error::kNone;
        if (Outcome o = trappedAfter(platform, job, DiscardOutput::Yes, About::Output, failed,
                                     [&] { return disk.writeBlock(job.destFile, pattern); });
            o != Outcome::Continue) {
            return o;
        }
        reportWritten(platform, job, number);
    }
    return Outcome::Continue;
}

}  // namespace quillfern
