#include "module/track_tally.h"

#include "core/disk_services.h"
#include "core/platform.h"
#include "errors/trap_window.h"
#include "module/pattern_swap.h"
#include "module/play_changes.h"

namespace quillfern {

void tallyPattern(std::span<const std::uint8_t, kPatternSize> pattern,
                  std::array<TrackTally, kTracks>& tallies) {
    for (std::size_t row = 0; row < kPatternRows; ++row) {
        for (std::size_t track = 0; track < kTracks; ++track) {
            // With 4-byte cells and 16-byte rows, row 2 of track index 1 starts at 2 * 16 + 4 =
            // 36.
            const std::size_t at = row * kRowSize + track * kCellSize;
            // A cell that names a sample but has no period leaves both the count and the sample
            // set alone.
            if (cellPeriod(pattern[at], pattern[at + 1]) == 0) {
                continue;
            }
            TrackTally& tally = tallies[track];
            ++tally.notes;
            if (const int sample = cellSample(pattern[at], pattern[at + 2]); sample != 0) {
                tally.samples.set(static_cast<std::size_t>(sample));
            }
        }
    }
}

Outcome tallyTracks(Platform& platform, SwapJob& job) {
    DiskServices& disk = platform.disk;
    if (job.header.layout.headerSize == kFifteenSampleHeaderSize) {
        if (Outcome o = rereadShortHeader(platform, job); o != Outcome::Continue) {
            return o;
        }
    }
    job.findings.trackTallies = {};
    // The patterns pass through a buffer of their own, so that the header
    // stays for the sample names.
    PatternBytes pattern{};
    for (int number = 0; number <= job.header.lastRewrittenPattern; ++number) {
        // The input holds every pattern whole: a shorter one was refused.
        if (Outcome o = trapped(platform, job, DiscardOutput::No, About::Input,
                                [&] { return disk.readBlock(job.input.file, pattern); });
            o != Outcome::Continue) {
            return o;
        }
        tallyPattern(pattern, job.findings.trackTallies);
        analysePattern(job.findings.playAnalysis, number, pattern);
    }
    return Outcome::Continue;
}

}  // namespace quillfern
