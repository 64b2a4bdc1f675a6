// An independent reading of what a whole run must write: where the
// rewritten patterns lie in a module, the module expected after the
// exchange, and a readable account of where two modules first part.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quillfern::testing {

inline constexpr std::size_t kComparePatternBytes = 1024;

// The stretch of a module the run rewrites, read from its own header with
// the layout the run settled on (for a Startrekker module, the answer).
struct PatternStretch {
    std::size_t headerSize = 0;
    // The last pattern rewritten: the highest the song plays, and in an
    // "FLT8" module read with 31 samples the whole of its last pair of
    // four-track blocks.
    int lastPattern = 0;
    // Just past the last rewritten pattern.
    std::size_t end() const {
        return headerSize + static_cast<std::size_t>(lastPattern + 1) * kComparePatternBytes;
    }
};

// Bytes past the end of a short module read as zeros.
PatternStretch patternStretchOf(std::span<const std::uint8_t> module, bool fifteenSampleLayout);

// The output of a run exchanging trackA and trackB (1 to 4): the module
// with the two tracks' cells exchanged in every rewritten pattern. A module
// that ends before its last rewritten pattern (which a run refuses, but
// another layout's reading may reach past its end) is taken as padded
// with zeros up to there.
std::vector<std::uint8_t> expectedSwap(std::span<const std::uint8_t> module,
                                       const PatternStretch& stretch, int trackA, int trackB);

// "" when both are equal; otherwise their lengths when those differ, else
// the first differing offset, the place it lies in (header, pattern cell,
// sample data) and both sides' bytes there.
std::string firstDifference(std::span<const std::uint8_t> expected,
                            std::span<const std::uint8_t> actual, const PatternStretch& stretch);

// The whole file; empty when it cannot be read.
std::vector<std::uint8_t> fileBytes(const std::string& path);
// The names in a directory, sorted, without "." and "..".
std::vector<std::string> directoryEntries(const std::string& directory);

}  // namespace quillfern::testing
