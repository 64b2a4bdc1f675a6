#include "dos_screens/track_listing.h"

#include <cstdint>
#include <string>

#include "core/module_kinds.h"
#include "core/module_layout.h"
#include "core/swap_job.h"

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
    std::string kind = withoutTrailingBlanks(std::string(kindText(job.kind)));
    if (job.kind != ModuleKind::FifteenSamples) {
        kind += " (" + job.tag + ")";
    }
    return kind;
}

std::string moduleLine(const SwapJob& job, std::string_view name) {
    const std::string title =
        withoutTrailingBlanks(std::string(job.songTitle.begin(), job.songTitle.end()));
    return std::string(name) + ": " + kindWithTag(job) + ", \"" + title + "\", song length " +
           std::to_string(job.songLength) + ", " + patternRange(0, job.lastRewrittenPattern);
}

// Sample n's name from its record in the header; none for a number beyond
// the records of the layout.
std::string sampleName(const SwapJob& job, int sample) {
    const int records = headerLayoutAt(job.songLengthOffset).samples;
    const std::size_t at = sampleRecordOffset(static_cast<std::size_t>(sample - 1));
    if (sample > records || at + kSampleNameSize > job.ioBuffer.size()) {
        return {};
    }
    const auto name = job.ioBuffer.begin() + static_cast<std::ptrdiff_t>(at);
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
    const TrackTally& tally = job.trackTallies[track];
    const std::string row = rightAligned(std::to_string(track + 1), 5) + "  " +
                            leftAligned(std::string(kSides[track]), 5) +
                            rightAligned(std::to_string(tally.notes), 7) + "  " +
                            samplesText(job, tally);
    return withoutTrailingBlanks(row);
}

// Patterns the order table names above those rewritten, when the file
// holds every one of them.
std::string storedBeyondLine(const SwapJob& job) {
    const int first = job.lastRewrittenPattern + 1;
    const int last = job.lastStoredPattern;
    const std::int64_t end = job.headerSize + std::int64_t(last + 1) * std::int64_t(kPatternSize);
    if (last < first || end > job.sourceLength) {
        return {};
    }
    const bool one = first == last;
    return patternRange(first, last) + (one ? " is" : " are") +
           " stored beyond the song; -a swaps " + (one ? "it" : "them") + " too";
}

}  // namespace

std::vector<std::string> trackListing(const SwapJob& job, std::string_view name) {
    std::vector<std::string> lines{moduleLine(job, name), std::string(kColumnTitles)};
    for (std::size_t track = 0; track < kTracks; ++track) {
        lines.push_back(trackRow(job, track));
    }
    if (std::string beyond = storedBeyondLine(job); !beyond.empty()) {
        lines.push_back(std::move(beyond));
    }
    return lines;
}

}  // namespace quillfern
