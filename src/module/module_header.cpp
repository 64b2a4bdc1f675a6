/*
 * Turns the header block in the job's buffer into the facts that later stages work from, or ends
 * the run with a reason. The bytes are classified first; the verdict fixes the header layout,
 * except for a Startrekker module, where the user's key decides it. Song length, orders and
 * pattern pairs are then read at the positions of that layout, so none of them can be taken before
 * it is settled. The length check comes last, and a refusal leaves its message and path in the
 * job's report.
 */
#include "module/module_header.h"

#include <algorithm>

#include "core/module_bytes.h"
#include "core/module_kinds.h"
#include "core/module_layout.h"
#include "core/platform.h"
#include "core/swap_job.h"
#include "dos_screens/beeps_and_answers.h"
#include "dos_screens/printing.h"
#include "module/play_changes.h"
#include "module/stored_patterns.h"
#include "screen/console.h"

namespace quillfern {

namespace {

constexpr int kMaxTries = 3;

void printStartrekkerPrompt(Console& console) {
    printLine(console, "Should this MOD file be treated as a 15 samples MOD or ");
    printIn(console, 7, 0, "31 samples MOD (");
    printIn(console, 14, 0, "1");
    printIn(console, 7, 0, "/");
    printIn(console, 14, 0, "3");
    printIn(console, 7, 0, "/");
    printIn(console, 14, 0, "A");
    printIn(console, 7, 0, "bort) ? ");
}

// Returns Stopped on every path, so a caller can hand the result straight back as its own.
Outcome refuse(Platform& platform, SwapJob& job, const std::string& message) {
    stopWithMessage(platform.console, job.report, message);
    job.report.stopPath = job.input.forUser;
    errorBeep(platform);
    return Outcome::Stopped;
}

// A file cut short inside the patterns to be rewritten is refused whole:
// any output of it would be a module the input never was. Cut inside the
// sample data, it is swapped at its own length.
Outcome refuseIncomplete(Platform& platform, SwapJob& job) {
    const std::optional<int> cut = firstIncompletePattern(
        job.input.length, job.header.layout.headerSize, job.header.lastRewrittenPattern);
    if (!cut) {
        return Outcome::Continue;
    }
    return refuse(
        platform, job,
        "Not a complete module: the file ends inside pattern " + std::to_string(*cut) + ".");
}

}  // namespace

int lastRewrittenPattern(int highestPattern, bool patternPairs) {
    // An even pattern number names the first block of a pair; the pair is
    // rewritten whole, so that no pattern is left half swapped.
    const bool firstOfPair = patternPairs && highestPattern % 2 == 0;
    // With pairs, a highest pattern of 6 gives 7, while 7 already ends its pair and stays 7.
    return firstOfPair ? highestPattern + 1 : highestPattern;
}

std::optional<int> firstIncompletePattern(std::int64_t fileLength, int headerSize,
                                          int lastPattern) {
    const auto patternBytes = static_cast<std::int64_t>(kPatternSize);
    // Patterns count from 0, hence the added one. With a 1084-byte header and 1024-byte patterns,
    // last pattern 2 needs 1084 + 3 * 1024 = 4156 bytes; a file of 3500 holds 2416 bytes of
    // patterns, and 2416 / 1024 names pattern 2 as the first cut short.
    const std::int64_t needed =
        headerSize + (static_cast<std::int64_t>(lastPattern) + 1) * patternBytes;
    if (fileLength >= needed) {
        return std::nullopt;
    }
    // A file that ends before its patterns begin holds none of pattern 0.
    return static_cast<int>(std::max<std::int64_t>(0, fileLength - headerSize) / patternBytes);
}

int scanOrderTable(std::span<const std::uint8_t> headerBlock, int songLengthOffset,
                   int songLength) {
    // The order table begins two bytes after the song length, past the
    // restart byte; positions are 1-based.
    const std::size_t first = static_cast<std::size_t>(songLengthOffset) + 1;
    const int entries = std::min(songLength, static_cast<int>(kOrderEntries));
    // A song length of 0 skips the loop and still yields pattern 0, the same answer as a song that
    // plays pattern 0 alone.
    int highest = 0;
    for (int i = 0; i < entries; ++i) {
        highest = std::max<int>(highest, readU8(headerBlock, first + static_cast<std::size_t>(i)));
    }
    return highest;
}

std::optional<int> askStartrekkerLayout(Platform& platform, const std::string& tag,
                                        bool& interrupted) {
    Console& console = platform.console;
    printLine(console, "Module Type : Startrekker.       Header : " + tag);
    // Cleared before the first question, because an abort and a broken-off wait both return
    // nothing and this flag alone tells them apart.
    interrupted = false;
    for (int attempt = 1; attempt <= kMaxTries; ++attempt) {
        printStartrekkerPrompt(console);
        const std::optional<std::uint8_t> key = readAnswerKey(platform, 2);
        if (!key) {
            interrupted = true;
            return std::nullopt;
        }
        // The key is echoed before it is judged, so a useless one also shows and ends the prompt's
        // line before the question is repeated.
        printLine(console, std::string(1, static_cast<char>(*key)));
        if (*key == '1') {
            return kFifteenSampleSongLengthPosition;
        }
        if (*key == '3') {
            return kThirtyOneSampleSongLengthPosition;
        }
        if (*key == 'A' || *key == 'a') {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

Outcome recognizeModule(Platform& platform, SwapJob& job) {
    // A view of the job's buffer, not a copy: it holds only while that buffer is neither resized
    // nor replaced. The copies below check no bounds, so the block must reach at least to the end
    // of the tag.
    const std::span<const std::uint8_t> block(job.copy.buffer);
    std::copy_n(block.begin(), job.header.title.size(), job.header.title.begin());
    job.header.tag.assign(block.begin() + kTagOffset, block.begin() + kTagOffset + kTagSize);

    const KindVerdict verdict = classifyModule(block, job.input.length);
    job.header.kind = verdict.kind;
    switch (verdict.kind) {
        case ModuleKind::NotFourTrack:
            return refuse(platform, job, "Not a four-track module: " + verdict.what + ".");
        case ModuleKind::FifteenSamples:
            job.header.layout = kFifteenSampleLayout;
            break;
        case ModuleKind::ThirtyOneSamples:
            job.header.layout = kThirtyOneSampleLayout;
            break;
        case ModuleKind::Startrekker: {
            bool interrupted = false;
            const std::optional<int> layout =
                askStartrekkerLayout(platform, job.header.tag, interrupted);
            // The same stop reason is stored for an abort, three useless keys and a signal; only
            // the returned outcome differs.
            if (!layout) {
                job.report.stopReason = "stopped at the Startrekker question.";
                return interrupted ? Outcome::Interrupted : Outcome::Stopped;
            }
            job.header.layout = headerLayoutAt(*layout);
            break;
        }
    }
    const HeaderLayout& layout = job.header.layout;
    // The layout keeps a 1-based position, so 951 is read at index 950.
    job.header.songLength = readU8(block, static_cast<std::size_t>(layout.songLengthPosition) - 1);
    // All the entries are copied whatever the song length, whereas the scan below stops at the
    // song length.
    std::copy_n(block.begin() + static_cast<std::ptrdiff_t>(layout.ordersOffset), kOrderEntries,
                job.header.orders.begin());
    // Pairs count only in the 31-sample layout: a Startrekker module answered with 1 loses them
    // even if the verdict reported them.
    job.header.patternPairs =
        verdict.patternPairs && layout.samples == kThirtyOneSampleLayout.samples;
    settleStoredPatterns(job,
                         scanOrderTable(block, layout.songLengthPosition, job.header.songLength));
    job.findings.playAnalysis = startPlayAnalysis(job.header, job.options);
    return refuseIncomplete(platform, job);
}

}  // namespace quillfern
