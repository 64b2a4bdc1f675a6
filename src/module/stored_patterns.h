// What a module file stores as patterns: the whole 1024-byte blocks
// between its header and the sample data its sample records declare. The
// patterns the song plays are rewritten whatever the file's length; those
// beyond the song (-a) only where the file stores every one of them.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace quillfern {

struct SwapJob;

// Twice the length words of the first `records` sample records of the
// header block: the bytes of sample data the header declares.
std::int64_t declaredSampleBytes(std::span<const std::uint8_t> headerBlock, int records);

// The whole 1024-byte blocks between a header of `headerSize` bytes and
// `sampleBytes` of sample data at the end of a file `fileLength` bytes
// long; 0 where the sample data would begin inside the header.
int wholeBlocksBeforeSamples(std::int64_t fileLength, int headerSize, std::int64_t sampleBytes);

// The order positions whose pattern lies at or past block `heldBlocks`,
// in position order; with `pairs`, whose pair's second block does.
std::vector<int> entriesPastBlocks(std::span<const std::uint8_t> orders, int heldBlocks,
                                   bool pairs);

// From the recognised header in ioBuffer and the song's highest pattern:
// whether the patterns beyond the song fit (storedPatternsFit), the last
// block stored, the entries naming patterns the file does not hold, and
// the patterns the run rewrites (highestPattern, lastRewrittenPattern),
// all the order table names with allPatterns where they fit.
void settleStoredPatterns(SwapJob& job, int songHighest);

}  // namespace quillfern
