#include "module/sample_copy.h"

#include <algorithm>
#include <span>

#include "core/clock.h"
#include "core/platform.h"
#include "core/swap_job.h"
#include "dos_screens/progress.h"
#include "errors/trap_window.h"
#include "errors/unexpected_failure.h"
#include "module/pattern_swap.h"
#include "module/progress_report.h"
#include "screen/draw_pacer.h"

namespace quillfern {

namespace {

// How much one transfer moves at most: large enough that the system calls
// cost nothing beside the copy itself, small enough that a stop between
// transfers comes soon.
constexpr std::int64_t kTransferBytes = std::int64_t(8) << 20;
// The first transfer, before anything is known of the storage's speed.
constexpr std::int64_t kFirstTransferChunks = 8;
// How long a transfer may take: the screen is drawn between transfers,
// so on slow storage the bar still moves with every frame.
constexpr Clock::TimePoint::duration kTransferTime = DrawPacer::kFrameInterval;

// How fast the transfers so far went, and so how many chunks the next one
// may move.
struct TransferPace {
    std::int64_t bytes = 0;
    Clock::TimePoint::duration took{};

    // As many chunks as the speed so far moves in kTransferTime, at least
    // one and at most `most`. Storage too fast to time gets `most`, so
    // that on fast storage every run makes the same transfers.
    std::int64_t chunksNext(std::int64_t chunkSize, std::int64_t most) const {
        if (bytes == 0) {
            return std::min(kFirstTransferChunks, most);
        }
        if (took <= Clock::TimePoint::duration::zero()) {
            return most;
        }
        const double inTime = static_cast<double>(bytes) *
                              static_cast<double>(kTransferTime.count()) /
                              static_cast<double>(took.count());
        const double chunks = inTime / static_cast<double>(chunkSize);
        return chunks >= static_cast<double>(most)
                   ? most
                   : std::max<std::int64_t>(1, static_cast<std::int64_t>(chunks));
    }
};

struct ChunkPlan {
    std::int64_t chunkSize;    // bytes of a full chunk
    std::int64_t fullChunks;   // still to be copied
    std::int64_t lastChunk;    // bytes of the shorter last chunk, 0 for none
    std::int64_t perTransfer;  // full chunks one transfer holds at most
    TransferPace pace;
};

void reportChunk(Platform& platform, SwapJob& job, std::int64_t size, ProgressStage stage) {
    job.bytesDone += size;
    reportProgress(platform, job, stage);
}

// One transfer: what the disk services moved, and how long it took.
FileErrorCode timedCopy(Platform& platform, SwapJob& job, ChunkPlan& plan, std::int64_t bytes,
                        std::size_t& moved) {
    const Clock::TimePoint start = platform.clock.now();
    const FileErrorCode code =
        platform.disk.copyBlock(job.sourceFile, job.destFile, static_cast<std::size_t>(bytes),
                                static_cast<std::size_t>(plan.chunkSize), moved);
    plan.pace.took += platform.clock.now() - start;
    plan.pace.bytes += static_cast<std::int64_t>(moved);
    return code;
}

// Several chunks move in one transfer, inside one trap window, and each
// is then reported on its own, in order, as if it had been copied alone.
// A transfer that fails part of the way reports the chunks that arrived
// before the handler is asked; its repeat moves only the chunks still
// missing, from where the last one that arrived ends.
Outcome transferChunks(Platform& platform, SwapJob& job, ChunkPlan& plan) {
    const std::int64_t allowed = plan.pace.chunksNext(plan.chunkSize, plan.perTransfer);
    std::int64_t chunks = std::min(plan.fullChunks, allowed);
    // The last chunk goes with the last full ones when the transfer has room.
    std::int64_t last = 0;
    if (chunks == plan.fullChunks && chunks < allowed) {
        last = plan.lastChunk;
    }
    // The copy makes the output: a failure of it names the output.
    return trapped(platform, job, DiscardOutput::Yes, About::Output, [&] {
        std::size_t moved = 0;
        const FileErrorCode code =
            timedCopy(platform, job, plan, chunks * plan.chunkSize + last, moved);
        const std::int64_t arrived =
            code == file_error::kNone
                ? chunks
                : std::min<std::int64_t>(chunks, static_cast<std::int64_t>(moved) / plan.chunkSize);
        for (std::int64_t i = 0; i < arrived; ++i) {
            reportChunk(platform, job, plan.chunkSize, ProgressStage::SampleChunk);
        }
        chunks -= arrived;
        plan.fullChunks -= arrived;
        if (code == file_error::kNone && last > 0) {
            reportChunk(platform, job, last, ProgressStage::LastChunk);
            plan.lastChunk = 0;
        }
        return code;
    });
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
        return unexpectedFailure(job, "measuring its length", job.sourceForUser, code);
    }
    const std::int64_t patterns = static_cast<std::int64_t>(job.lastRewrittenPattern + 1) *
                                  static_cast<std::int64_t>(kPatternSize);
    const std::int64_t remainingBytes = length - job.headerSize - patterns;
    const std::uint32_t memory = platform.memory.availableBufferMemory();
    const std::int64_t chunkSize = chunkSizeFor(memory);
    if (chunkSize == 0) {
        return outOfMemoryEnding(platform, job);
    }
    // The chunks are those of a copy in chunkSize steps, whatever the size
    // of the transfers that move them.
    ChunkPlan plan{chunkSize, 0, 0, 1, {}};
    if (remainingBytes > 0) {
        plan.fullChunks = remainingBytes / chunkSize;
        plan.lastChunk = remainingBytes % chunkSize;
    }
    // Where the bytes pass through a buffer, it holds one transfer, so a
    // transfer is never larger than the memory allows.
    const std::int64_t room = std::min<std::int64_t>(kTransferBytes, memory);
    plan.perTransfer = std::max<std::int64_t>(1, room / chunkSize);
    while (plan.fullChunks > 0 || plan.lastChunk > 0) {
        if (Outcome o = transferChunks(platform, job, plan); o != Outcome::Continue) {
            return o;
        }
    }
    return Outcome::Continue;
}

}  // namespace quillfern
