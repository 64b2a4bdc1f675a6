/*
 * Works out which bytes of a module belong to its patterns, builds the result of exchanging two
 * tracks there, and describes where two byte sequences first differ. A PatternStretch read by
 * patternStretchOf carries the header size and last pattern into expectedSwap and firstDifference,
 * so both must get the stretch of the same module and layout. Nothing is shared between calls, and
 * short input reads as zeros instead of failing. Two further helpers read a file and list a
 * directory.
 */
#include "support/module_compare.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace quillfern::testing {

namespace {

constexpr std::size_t kRowBytes = 16;
constexpr std::size_t kCellBytes = 4;
constexpr int kRows = 64;
constexpr int kOrderEntries = 128;

// The zero past the end lets patternStretchOf read a truncated header without checking each field.
std::uint8_t byteAt(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return offset < bytes.size() ? bytes[offset] : 0;
}

// Positions past the end print as "--", so a missing byte can be told from a stored 00.
std::string hexBytes(std::span<const std::uint8_t> bytes, std::size_t from, std::size_t count) {
    std::string text;
    for (std::size_t i = from; i < from + count; ++i) {
        char piece[4];
        if (i < bytes.size()) {
            std::snprintf(piece, sizeof piece, "%02X", static_cast<unsigned>(bytes[i]));
        } else {
            std::snprintf(piece, sizeof piece, "--");
        }
        text += (i == from ? "" : " ") + std::string(piece);
    }
    return text;
}

// Inside the rewritten patterns the whole cell is shown, since a cell that
// arrived from the wrong track is told by all four of its bytes.
std::string placeOf(std::size_t offset, const PatternStretch& stretch, std::size_t& cellStart) {
    // Outside the patterns there is no cell to round down to, so the start stays at the offset
    // itself.
    cellStart = offset;
    if (offset < stretch.headerSize) {
        return "header";
    }
    if (offset >= stretch.end()) {
        return "past the rewritten patterns (offset " + std::to_string(offset - stretch.end()) +
               " there)";
    }
    // With a 1084-byte header, offset 2198 is 1114 bytes into the patterns: pattern 1, remainder
    // 90. That is row 90 / 16 = 5, then 10 bytes in: track 10 / 4 + 1 = 3, byte 2, with the cell
    // starting at 2196. Patterns, rows and bytes count from 0, tracks from 1.
    const std::size_t inPatterns = offset - stretch.headerSize;
    const std::size_t pattern = inPatterns / kComparePatternBytes;
    const std::size_t inPattern = inPatterns % kComparePatternBytes;
    cellStart = offset - inPattern % kCellBytes;
    return "pattern " + std::to_string(pattern) + " row " + std::to_string(inPattern / kRowBytes) +
           " track " + std::to_string(inPattern % kRowBytes / kCellBytes + 1) + " byte " +
           std::to_string(inPattern % kCellBytes);
}

std::vector<std::uint8_t> paddedToStretch(std::span<const std::uint8_t> module,
                                          const PatternStretch& stretch) {
    std::vector<std::uint8_t> bytes(module.begin(), module.end());
    // Only ever grows the copy; bytes beyond the stretch, such as sample data, are kept.
    if (bytes.size() < stretch.end()) {
        bytes.resize(stretch.end(), 0);
    }
    return bytes;
}

}  // namespace

PatternStretch patternStretchOf(std::span<const std::uint8_t> module, bool fifteenSampleLayout) {
    // The song length byte, the restart byte, then the 128 order entries.
    const std::size_t songLengthAt = fifteenSampleLayout ? 470 : 950;
    PatternStretch stretch;
    stretch.headerSize = fifteenSampleLayout ? 600 : 1084;
    // The length byte can hold up to 255, but the table has 128 entries; without the cap, the loop
    // would read on into the bytes after it. A length of 0 leaves lastPattern at 0, so pattern 0
    // still counts.
    const int played = std::min<int>(byteAt(module, songLengthAt), kOrderEntries);
    for (int i = 0; i < played; ++i) {
        // The + 2 steps over the song length and restart bytes. Only played orders count, so a
        // higher number later in the table does not extend the stretch.
        const int order = byteAt(module, songLengthAt + 2 + static_cast<std::size_t>(i));
        stretch.lastPattern = std::max(stretch.lastPattern, order);
    }
    // An even number names the first block of an eight-track pair; its
    // second block, tracks 5 to 8, is a pattern of the song too.
    const bool pairs = !fifteenSampleLayout && byteAt(module, 1080) == 'F' &&
                       byteAt(module, 1081) == 'L' && byteAt(module, 1082) == 'T' &&
                       byteAt(module, 1083) == '8';
    // A highest number of 4 becomes 5, while 5 already ends its pair and stays.
    if (pairs && stretch.lastPattern % 2 == 0) {
        ++stretch.lastPattern;
    }
    return stretch;
}

std::vector<std::uint8_t> expectedSwap(std::span<const std::uint8_t> module,
                                       const PatternStretch& stretch, int trackA, int trackB) {
    // The padding must come first: the loop below indexes up to stretch.end() without further
    // checks.
    std::vector<std::uint8_t> bytes = paddedToStretch(module, stretch);
    // Tracks are numbered from 1, so track 3 starts 8 bytes into each 16-byte row.
    const std::size_t a = static_cast<std::size_t>(trackA - 1) * kCellBytes;
    const std::size_t b = static_cast<std::size_t>(trackB - 1) * kCellBytes;
    // Walks stored patterns rather than orders: one played several times is exchanged once, since
    // a second exchange would undo the first. Unplayed patterns below the last are exchanged too.
    for (int pattern = 0; pattern <= stretch.lastPattern; ++pattern) {
        for (int row = 0; row < kRows; ++row) {
            const std::size_t rowStart = stretch.headerSize +
                                         static_cast<std::size_t>(pattern) * kComparePatternBytes +
                                         static_cast<std::size_t>(row) * kRowBytes;
            std::swap_ranges(bytes.begin() + static_cast<std::ptrdiff_t>(rowStart + a),
                             bytes.begin() + static_cast<std::ptrdiff_t>(rowStart + a + kCellBytes),
                             bytes.begin() + static_cast<std::ptrdiff_t>(rowStart + b));
        }
    }
    return bytes;
}

std::string firstDifference(std::span<const std::uint8_t> expected,
                            std::span<const std::uint8_t> actual, const PatternStretch& stretch) {
    // Passing both ends stops the search at the shorter side. If one sequence is a prefix of the
    // other, the difference is reported at the shorter length and the missing side shows as "--".
    const auto [e, a] =
        std::mismatch(expected.begin(), expected.end(), actual.begin(), actual.end());
    if (e == expected.end() && a == actual.end()) {
        return "";
    }
    std::string text;
    // The length note is only a prefix; the first differing offset is still reported after it.
    if (expected.size() != actual.size()) {
        text = "length " + std::to_string(actual.size()) + " where " +
               std::to_string(expected.size()) + " was expected; ";
    }
    const auto offset = static_cast<std::size_t>(e - expected.begin());
    std::size_t cellStart = offset;
    const std::string place = placeOf(offset, stretch, cellStart);
    const std::size_t shown = cellStart == offset ? 1 : kCellBytes;
    return text + "first difference at offset " + std::to_string(offset) + ", " + place +
           ": expected [" + hexBytes(expected, cellStart, shown) + "] actual [" +
           hexBytes(actual, cellStart, shown) + "]";
}

std::vector<std::uint8_t> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // An unreadable file and an empty one give the same result, so a caller that must tell them
    // apart has to check separately.
    if (!in) {
        return {};
    }
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in),
                                     std::istreambuf_iterator<char>());
}

std::vector<std::string> directoryEntries(const std::string& directory) {
    std::vector<std::string> names;
    std::error_code error;
    // The error_code overloads keep a failure from throwing: an unreadable directory gives an
    // empty list, and an error midway ends the loop with the names read so far.
    for (auto it = std::filesystem::directory_iterator(directory, error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        names.push_back(it->path().filename().string());
    }
    // Directory order is unspecified, so sorting is what lets callers compare the result with a
    // fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace quillfern::testing
