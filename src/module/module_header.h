// Recognising the module from its header block: its kind, where the song
// length stands, how long the header is, and the highest pattern played.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "core/outcome.h"

namespace quillfern {

struct Platform;
struct SwapJob;

// The highest pattern number among the first songLength order entries.
// At most the 128 entries of the order table are scanned, so no song
// length reads past the header block.
int scanOrderTable(std::span<const std::uint8_t> headerBlock, int songLengthOffset, int songLength);

// The last block rewritten as a pattern. With `patternPairs` (an
// eight-track module read in the 31-sample layout) each order entry names a
// pair of four-track blocks, the second holding tracks 5 to 8.
int lastRewrittenPattern(int highestPattern, bool patternPairs);

// The first pattern up to `lastPattern` that a file `fileLength` bytes
// long does not hold whole, counted from 0 where the header of
// `headerSize` bytes ends; nothing when it holds them all.
std::optional<int> firstIncompletePattern(std::int64_t fileLength, int headerSize, int lastPattern);

// Asks whether a Startrekker module is laid out with 15 or 31 samples:
// 471 or 951 (the song length's 1-based position), or nothing when the user
// aborted or answered three times without a useful key. `interrupted` is
// set when a signal broke off the wait.
std::optional<int> askStartrekkerLayout(Platform& platform, const std::string& tag,
                                        bool& interrupted);

// Sets songTitle, kind, tag, songLengthOffset, headerSize, songLength,
// the order table and what the file stores (settleStoredPatterns) from
// ioBuffer, which it leaves unchanged; refuses what is not a four-track
// module, and a file that ends before the last pattern the song plays.
// With allPatterns (-a) the highest pattern is that of all 128 order
// entries where the file stores every pattern they name.
Outcome recognizeModule(Platform& platform, SwapJob& job);

}  // namespace quillfern
