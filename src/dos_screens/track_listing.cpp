#include "dos_screens/track_listing.h"

#include <cstdint>
#include <string>
#include <vector>

#include "core/module_kinds.h"
#include "core/module_layout.h"
#include "core/swap_job.h"
#include "dos_screens/play_change_text.h"

namespace quillfern {

namespace {

// The Amiga's stereo: tracks 1 and 4 play on the left, 2 and 3 on the right.
constexpr std::string_view kSides[kTracks] = {"left", "right", "right", "left"};

constexpr std::string_view kColumnTitles = "track  side   notes  samples";

// A byte the screen shows as a blank cell: the blank, zero and 0xFF.
bool showsBlank(char byte) {
    return byte == ' ' || byte == '\0' || static_cast<std::uint8_t>(byte) == 0xFF;
}

std::string withoutTrailingBlanks(std::string text) {
    while (!text.empty() && showsBlank(text.back())) {
        text.pop_back();
    }
    return text;
}

std::string withoutBlankEnds(std::string text) {
    text = withoutTrailingBlanks(std::move(text));
    std::size_t first = 0;
    while (first < text.size() && showsBlank(text[first])) {
        ++first;
    }
    return text.substr(first);
}

std::string rightAligned(std::string text, std::size_t width) {
    return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
}

std::string leftAligned(std::string text, std::size_t width) {
    text.resize(std::max(width, text.size()), ' ');
    return text;
}

// "pattern 4" or "patterns 0 to 4".
std::string patternRange(int first, int last) {
    if (first == last) {
        return "pattern " + std::to_string(first);
    }
    return "patterns " + std::to_string(first) + " to " + std::to_string(last);
}

// The kind as the work screen names it, with the tag where it has one.
std::string kindWithTag(const SwapJob& job) {
    std::string kind = withoutTrailingBlanks(std::string(kindText(job.header.kind)));
    if (job.header.kind != ModuleKind::FifteenSamples) {
        kind += " (" + job.header.tag + ")";
    }
    return kind;
}

std::string moduleLine(const SwapJob& job, std::string_view name) {
    const std::string title =
        withoutTrailingBlanks(std::string(job.header.title.begin(), job.header.title.end()));
    return std::string(name) + ": " + kindWithTag(job) + ", \"" + title + "\", song length " +
           std::to_string(job.header.songLength) + ", " +
           patternRange(0, job.header.lastRewrittenPattern);
}

// Sample n's name from its record in the header; none for a number beyond
// the records of the layout.
std::string sampleName(const SwapJob& job, int sample) {
    const int records = job.header.layout.samples;
    const std::size_t at = sampleRecordOffset(static_cast<std::size_t>(sample - 1));
    if (sample > records || at + kSampleNameSize > job.copy.buffer.size()) {
        return {};
    }
    const auto name = job.copy.buffer.begin() + static_cast<std::ptrdiff_t>(at);
    return withoutBlankEnds(std::string(name, name + kSampleNameSize));
}

// "1 Bass, 3 Kick": each sample's number and name, ascending.
std::string samplesText(const SwapJob& job, const TrackTally& tally) {
    std::string text;
    for (int sample = 1; sample <= kHighestCellSample; ++sample) {
        if (!tally.samples.test(static_cast<std::size_t>(sample))) {
            continue;
        }
        const std::string name = sampleName(job, sample);
        text += (text.empty() ? "" : ", ") + std::to_string(sample) + (name.empty() ? "" : " ");
        text += name;
    }
    return text;
}

std::string trackRow(const SwapJob& job, std::size_t track) {
    const TrackTally& tally = job.findings.trackTallies[track];
    const std::string row = rightAligned(std::to_string(track + 1), 5) + "  " +
                            leftAligned(std::string(kSides[track]), 5) +
                            rightAligned(std::to_string(tally.notes), 7) + "  " +
                            samplesText(job, tally);
    return withoutTrailingBlanks(row);
}

// "5", "5 and 7", "5, 7 and 9".
std::string spokenList(const std::vector<std::string>& items) {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const bool last = i + 1 == items.size();
        text += (i == 0 ? "" : last ? " and " : ", ") + items[i];
    }
    return text;
}

// Where the file does not store every pattern the order table names: the
// entries that name one it does not hold, or, where none does, that the
// sample data is cut.
std::string addsNothingLine(const SwapJob& job) {
    const std::vector<int>& entries = job.header.entriesNotHeld;
    if (entries.empty()) {
        return "the file ends inside its sample data; -a adds nothing";
    }
    std::vector<std::string> positions;
    std::vector<std::string> patterns;
    for (int position : entries) {
        positions.push_back(std::to_string(position));
        patterns.push_back(std::to_string(job.header.orders[static_cast<std::size_t>(position)]));
    }
    const bool one = entries.size() == 1;
    return std::string(one ? "order entry " : "order entries ") + spokenList(positions) +
           (one ? " names pattern " : " name patterns ") + spokenList(patterns) +
           ", which the file does not hold; -a adds nothing";
}

// What -a would add: the patterns the order table names above those
// rewritten, where the file stores them all; nothing where it would add
// none.
std::string allPatternsLine(const SwapJob& job) {
    if (!job.header.storedPatternsFit) {
        return addsNothingLine(job);
    }
    const int first = job.header.lastRewrittenPattern + 1;
    const int last = job.header.lastStoredPattern;
    if (last < first) {
        return {};
    }
    const bool one = first == last;
    return patternRange(first, last) + (one ? " is" : " are") +
           " stored beyond the song; -a swaps " + (one ? "it" : "them") + " too";
}

// Under the table, each pair of tracks whose exchange would change how the
// song plays, or one line that no exchange would.
void addPlayChangeLines(const SwapJob& job, std::vector<std::string>& lines) {
    bool any = false;
    for (int a = 1; a <= static_cast<int>(kTracks); ++a) {
        for (int b = a + 1; b <= static_cast<int>(kTracks); ++b) {
            const PlayChange& change =
                job.findings.playAnalysis.changes[static_cast<std::size_t>(trackPairIndex(a, b))];
            if (change.any()) {
                lines.push_back("tracks " + std::to_string(a) + " and " + std::to_string(b) + ": " +
                                playChangeText(a, b, change));
                any = true;
            }
        }
    }
    if (!any) {
        lines.emplace_back("No exchange of two tracks changes how the song plays.");
    }
}

}  // namespace

std::vector<std::string> trackListing(const SwapJob& job, std::string_view name) {
    std::vector<std::string> lines{moduleLine(job, name), std::string(kColumnTitles)};
    for (std::size_t track = 0; track < kTracks; ++track) {
        lines.push_back(trackRow(job, track));
    }
    addPlayChangeLines(job, lines);
    if (std::string all = allPatternsLine(job); !all.empty()) {
        lines.push_back(std::move(all));
    }
    return lines;
}

}  // namespace quillfern
