#include "module/pattern_swap.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "core/platform.h"
#include "core/swap_job.h"
#include "dos_screens/progress.h"
#include "errors/trap_window.h"
#include "module/growing_transfers.h"
#include "module/play_changes.h"
#include "module/progress_report.h"
#include "module/transfer_growth.h"
#include "module/work_file.h"

namespace quillfern {

namespace {

// Pattern `number` of the patterns in the buffer.
std::span<std::uint8_t, kPatternSize> patternIn(std::vector<std::uint8_t>& buffer,
                                                std::int64_t number) {
    return std::span<std::uint8_t, kPatternSize>(
        buffer.data() + static_cast<std::size_t>(number) * kPatternSize, kPatternSize);
}

// The cells of the two tracks exchanged where the pattern stands.
// A cell is moved whole, its four bytes as one, never looked into.
void swapInPlace(std::span<std::uint8_t, kPatternSize> pattern, int trackA, int trackB) {
    const std::size_t a = static_cast<std::size_t>(trackA - 1) * kCellSize;
    const std::size_t b = static_cast<std::size_t>(trackB - 1) * kCellSize;
    for (std::uint8_t* row = pattern.data(); row != pattern.data() + kPatternSize;
         row += kRowSize) {
        std::array<std::uint8_t, kCellSize> cell;
        std::memcpy(cell.data(), row + a, kCellSize);
        std::memcpy(row + a, row + b, kCellSize);
        std::memcpy(row + b, cell.data(), kCellSize);
    }
}

// Each pattern as read, before its exchange, is compared for what a swap
// changes of how the song plays; then its tracks are exchanged.
void takePattern(SwapJob& job, std::int64_t number, std::span<std::uint8_t, kPatternSize> pattern) {
    analysePattern(job.findings.playAnalysis, static_cast<int>(number), pattern);
    swapInPlace(pattern, job.options.trackA, job.options.trackB);
}

void reportWritten(Platform& platform, SwapJob& job, std::int64_t number) {
    job.copy.bytesDone += static_cast<std::int64_t>(kPatternSize);
    reportProgress(platform, job, ProgressStage::PatternDone, static_cast<int>(number));
}

// The patterns in the buffer: those of the last transfer of several,
// `read` of them read and exchanged from `first` on.
struct PatternTransfer {
    std::int64_t first = 0;
    std::int64_t read = 0;
};

// One transfer of the patterns `first` to `first` + `count` - 1: one read,
// the tracks exchanged, one write of those that were read, each pattern
// then reported on its own, in order, as if it had been rewritten alone.
// The calls are made as a trap window would make them, but a failure
// goes to no handler: the patterns written by then count, and the rest go
// alone. Nothing when a signal asked the run to stop before a call.
std::optional<std::int64_t> rewriteTogether(Platform& platform, SwapJob& job,
                                            TransferGrowth& growth, PatternTransfer& transfer,
                                            std::int64_t first, std::int64_t count) {
    DiskServices& disk = platform.disk;
    const std::span<std::uint8_t> buffer(job.copy.buffer.data(),
                                         static_cast<std::size_t>(count) * kPatternSize);
    transfer = {first, 0};
    if (!readyForFileCall(platform)) {
        return std::nullopt;
    }
    std::size_t done = 0;
    if (timedBatchCall(platform.clock, growth, Counted::BytesAndTime, done, [&] {
            return disk.readBlocks(job.input.file, buffer, kPatternSize, done);
        }) == file_error::kNone) {
        done = buffer.size();
    }
    transfer.read = static_cast<std::int64_t>(done / kPatternSize);
    for (std::int64_t slot = 0; slot < transfer.read; ++slot) {
        takePattern(job, first + slot, patternIn(job.copy.buffer, slot));
    }
    if (transfer.read == 0) {
        return 0;
    }
    if (!readyForFileCall(platform)) {
        return std::nullopt;
    }
    const std::span<const std::uint8_t> swapped =
        buffer.first(static_cast<std::size_t>(transfer.read) * kPatternSize);
    done = 0;
    if (timedBatchCall(platform.clock, growth, Counted::TimeOnly, done, [&] {
            return disk.writeBlocks(job.output.file, swapped, kPatternSize, done);
        }) == file_error::kNone) {
        done = swapped.size();
    }
    const auto written = static_cast<std::int64_t>(done / kPatternSize);
    for (std::int64_t slot = 0; slot < written; ++slot) {
        reportWritten(platform, job, first + slot);
    }
    return written;
}

// Pattern `number`, the slot `slot` of the buffer, read (unless the
// transfer read it already), exchanged and written, each call in a trap
// window of its own, as every pattern went before transfers grew.
Outcome rewriteAlone(Platform& platform, SwapJob& job, TransferGrowth& growth, bool read,
                     std::int64_t slot, std::int64_t number) {
    DiskServices& disk = platform.disk;
    const std::span<std::uint8_t, kPatternSize> pattern = patternIn(job.copy.buffer, slot);
    constexpr auto kBytes = static_cast<std::int64_t>(kPatternSize);
    const auto readIt = [&] {
        return timedCall(platform.clock, growth, Counted::BytesAndTime, kBytes,
                         [&] { return disk.readBlock(job.input.file, pattern); });
    };
    const auto writeIt = [&] {
        return timedCall(platform.clock, growth, Counted::TimeOnly, kBytes,
                         [&] { return disk.writeBlock(job.output.file, pattern); });
    };
    if (!read) {
        if (Outcome o = trapped(platform, job, DiscardOutput::Yes, About::Input, readIt);
            o != Outcome::Continue) {
            return o;
        }
        takePattern(job, number, pattern);
    }
    if (Outcome o = trapped(platform, job, DiscardOutput::Yes, About::Output, writeIt);
        o != Outcome::Continue) {
        return o;
    }
    reportWritten(platform, job, number);
    return Outcome::Continue;
}

}  // namespace

// A 15-sample header is shorter than the header block that was read: the
// input is opened afresh and read again from its start so that it stands
// where pattern 0 begins.
Outcome rereadShortHeader(Platform& platform, SwapJob& job) {
    DiskServices& disk = platform.disk;
    job.copy.buffer.assign(static_cast<std::size_t>(job.header.layout.headerSize), 0);
    return trappedInOrder(
        platform, job, DiscardOutput::Yes, About::Input,
        [&] { return disk.closeFile(job.input.file); },
        [&] { return disk.openForReading(job.input.onDisk, job.input.file); },
        [&] { return disk.readBlock(job.input.file, job.copy.buffer); });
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
    if (job.header.layout.headerSize == kFifteenSampleHeaderSize) {
        if (Outcome o = rereadShortHeader(platform, job); o != Outcome::Continue) {
            return o;
        }
    }
    const std::span<const std::uint8_t> header(
        job.copy.buffer.data(), static_cast<std::size_t>(job.header.layout.headerSize));
    if (Outcome o = trapped(platform, job, DiscardOutput::Yes, About::Output,
                            [&] { return disk.writeBlock(job.output.file, header); });
        o != Outcome::Continue) {
        return o;
    }
    job.copy.bytesDone = job.header.layout.headerSize;
    reportProgress(platform, job, ProgressStage::HeaderCopied);
    return Outcome::Continue;
}

// The patterns go in transfers that grow from one pattern (see
// moveInGrowingTransfers): every pattern is reported on its own, in
// order, and the handler hears only of a pattern that fails alone.
Outcome swapPatternTracks(Platform& platform, SwapJob& job) {
    const std::int64_t count = job.header.lastRewrittenPattern + 1;
    TransferGrowth growth(kPatternSize, platform.memory.availableBufferMemory());
    job.copy.buffer.assign(static_cast<std::size_t>(std::min(count, growth.most())) * kPatternSize,
                           0);
    PatternTransfer transfer;
    // The input holds every pattern whole: a shorter one was refused.
    return moveInGrowingTransfers(
        growth, count,
        [&](std::int64_t first, std::int64_t units) {
            return rewriteTogether(platform, job, growth, transfer, first, units);
        },
        [&](std::int64_t first, std::int64_t number) {
            const bool inTransfer = transfer.first == first;
            const std::int64_t slot = inTransfer ? number - first : 0;
            return rewriteAlone(platform, job, growth, inTransfer && slot < transfer.read, slot,
                                number);
        });
}

}  // namespace quillfern
