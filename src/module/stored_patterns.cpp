#include "module/stored_patterns.h"

#include <algorithm>

#include "core/module_bytes.h"
#include "core/module_layout.h"
#include "core/swap_job.h"
#include "module/module_header.h"

namespace quillfern {

std::int64_t declaredSampleBytes(std::span<const std::uint8_t> headerBlock, int records) {
    std::int64_t bytes = 0;
    for (int sample = 0; sample < records; ++sample) {
        const std::size_t at = sampleRecordOffset(static_cast<std::size_t>(sample));
        bytes += 2 * std::int64_t{readU16BigEndian(headerBlock, at + kSampleLengthAt)};
    }
    return bytes;
}

int wholeBlocksBeforeSamples(std::int64_t fileLength, int headerSize, std::int64_t sampleBytes) {
    const std::int64_t room = fileLength - headerSize - sampleBytes;
    // More blocks than any order entry can name count as that many.
    constexpr std::int64_t kEnough = 2 * (kHighestOrderPattern + 1);
    return static_cast<int>(
        std::clamp<std::int64_t>(room / static_cast<std::int64_t>(kPatternSize), 0, kEnough));
}

std::vector<int> entriesPastBlocks(std::span<const std::uint8_t> orders, int heldBlocks,
                                   bool pairs) {
    std::vector<int> past;
    for (std::size_t position = 0; position < orders.size(); ++position) {
        if (lastRewrittenPattern(orders[position], pairs) >= heldBlocks) {
            past.push_back(static_cast<int>(position));
        }
    }
    return past;
}

// A file whose sample data would overlap the patterns the order table
// names does not store them all: what lies there is sample data, or the
// file was cut. The song's own patterns are rewritten all the same, as
// every player reads them; the rest only where every one is whole.
void settleStoredPatterns(SwapJob& job, int songHighest) {
    const std::span<const std::uint8_t> block(job.copy.buffer);
    const HeaderLayout& layout = job.header.layout;
    const int highestNamed = *std::max_element(job.header.orders.begin(), job.header.orders.end());
    const int songLast = lastRewrittenPattern(songHighest, job.header.patternPairs);
    const int namedLast = lastRewrittenPattern(highestNamed, job.header.patternPairs);
    const int held = wholeBlocksBeforeSamples(job.input.length, job.header.layout.headerSize,
                                              declaredSampleBytes(block, layout.samples));
    job.header.storedPatternsFit = namedLast < held;
    job.header.lastStoredPattern = job.header.storedPatternsFit ? namedLast : songLast;
    job.header.entriesNotHeld.clear();
    if (!job.header.storedPatternsFit) {
        // The song's patterns are in the file, or it would be refused.
        job.header.entriesNotHeld = entriesPastBlocks(
            job.header.orders, std::max(held, songLast + 1), job.header.patternPairs);
    }
    job.header.highestPattern =
        job.options.allPatterns && job.header.storedPatternsFit ? highestNamed : songHighest;
    job.header.lastRewrittenPattern =
        lastRewrittenPattern(job.header.highestPattern, job.header.patternPairs);
}

}  // namespace quillfern
