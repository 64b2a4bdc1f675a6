#include "module/sample_copy.h"

#include <algorithm>
#include <optional>
#include <span>

#include "core/clock.h"
#include "core/platform.h"
#include "core/swap_job.h"
#include "dos_screens/progress.h"
#include "errors/trap_window.h"
#include "errors/unexpected_failure.h"
#include "module/growing_transfers.h"
#include "module/pattern_swap.h"
#include "module/progress_report.h"
#include "module/transfer_growth.h"

namespace quillfern {

namespace {

// The chunks still to be copied: those of a copy in chunkSize steps,
// whatever the size of the transfers that move them, the last one shorter
// where the rest does not fill a chunk.
struct ChunkPlan {
    std::int64_t chunkSize;   // bytes of a full chunk
    std::int64_t fullChunks;  // full chunks in all
    std::int64_t lastChunk;   // bytes of the shorter last chunk, 0 for none

    std::int64_t units() const { return fullChunks + (lastChunk > 0 ? 1 : 0); }
    bool isLast(std::int64_t unit) const { return unit == fullChunks; }
    std::int64_t bytesOf(std::int64_t unit) const { return isLast(unit) ? lastChunk : chunkSize; }
    // The bytes of the chunks `first` to `first` + `count` - 1.
    std::int64_t bytesOf(std::int64_t first, std::int64_t count) const {
        const std::int64_t end = first + count;
        return std::min(end, fullChunks) * chunkSize - first * chunkSize +
               (end > fullChunks ? lastChunk : 0);
    }
};

void reportChunk(Platform& platform, SwapJob& job, const ChunkPlan& plan, std::int64_t unit) {
    job.copy.bytesDone += plan.bytesOf(unit);
    reportProgress(platform, job,
                   plan.isLast(unit) ? ProgressStage::LastChunk : ProgressStage::SampleChunk);
}

// Several chunks in one copy, each then reported on its own, in order, as
// if it had been copied alone. The call is made as a trap window would
// make it, but its failure goes to no handler: the chunks that arrived
// before it count, and the rest go alone. Nothing when a signal asked the
// run to stop before the call.
std::optional<std::int64_t> copyTogether(Platform& platform, SwapJob& job, TransferGrowth& growth,
                                         const ChunkPlan& plan, std::int64_t first,
                                         std::int64_t count) {
    if (!readyForFileCall(platform)) {
        return std::nullopt;
    }
    const auto bytes = static_cast<std::size_t>(plan.bytesOf(first, count));
    std::size_t moved = 0;
    if (timedBatchCall(platform.clock, growth, Counted::BytesAndTime, moved, [&] {
            return platform.disk.copyBlock(job.input.file, job.output.file, bytes,
                                           static_cast<std::size_t>(plan.chunkSize), moved);
        }) == file_error::kNone) {
        moved = bytes;
    }
    // Only whole chunks count, and the shorter last one only when all came.
    std::int64_t arrived = static_cast<std::int64_t>(moved) / plan.chunkSize;
    if (moved == bytes) {
        arrived = count;
    }
    arrived = std::min(arrived, count);
    for (std::int64_t unit = first; unit < first + arrived; ++unit) {
        reportChunk(platform, job, plan, unit);
    }
    return arrived;
}

// One chunk, read and written in one trap window. The copy makes the
// output: a failure of it names the output.
Outcome copyAlone(Platform& platform, SwapJob& job, TransferGrowth& growth, const ChunkPlan& plan,
                  std::int64_t unit) {
    const std::int64_t bytes = plan.bytesOf(unit);
    if (Outcome o =
            trapped(platform, job, DiscardOutput::Yes, About::Output,
                    [&] {
                        return timedCall(platform.clock, growth, Counted::BytesAndTime, bytes, [&] {
                            std::size_t moved = 0;
                            return platform.disk.copyBlock(
                                job.input.file, job.output.file, static_cast<std::size_t>(bytes),
                                static_cast<std::size_t>(plan.chunkSize), moved);
                        });
                    });
        o != Outcome::Continue) {
        return o;
    }
    reportChunk(platform, job, plan, unit);
    return Outcome::Continue;
}

}  // namespace

std::int64_t chunkSizeFor(std::uint32_t availableBufferMemory) {
    return std::min<std::int64_t>(kMaxChunk, availableBufferMemory);
}

Outcome copySampleData(Platform& platform, SwapJob& job) {
    // The pattern buffer is given back before the free memory is measured.
    job.copy.buffer.clear();
    job.copy.buffer.shrink_to_fit();
    std::int64_t length = 0;
    if (FileErrorCode code = platform.disk.fileLength(job.input.file, length);
        code != file_error::kNone) {
        return unexpectedFailure(job.report, "measuring its length", job.input.forUser, code);
    }
    const std::int64_t patterns = static_cast<std::int64_t>(job.header.lastRewrittenPattern + 1) *
                                  static_cast<std::int64_t>(kPatternSize);
    const std::int64_t remainingBytes = length - job.header.layout.headerSize - patterns;
    const std::uint32_t memory = platform.memory.availableBufferMemory();
    const std::int64_t chunkSize = chunkSizeFor(memory);
    if (chunkSize == 0) {
        return outOfMemoryEnding(platform, job);
    }
    ChunkPlan plan{chunkSize, 0, 0};
    if (remainingBytes > 0) {
        plan.fullChunks = remainingBytes / chunkSize;
        plan.lastChunk = remainingBytes % chunkSize;
    }
    // Where the bytes pass through a buffer, it holds one transfer, so a
    // transfer is never larger than the memory allows.
    TransferGrowth growth(chunkSize, memory);
    return moveInGrowingTransfers(
        growth, plan.units(),
        [&](std::int64_t first, std::int64_t units) {
            return copyTogether(platform, job, growth, plan, first, units);
        },
        [&](std::int64_t, std::int64_t unit) {
            return copyAlone(platform, job, growth, plan, unit);
        });
}

}  // namespace quillfern
