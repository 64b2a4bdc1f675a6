// Where everything of a four-track module lies: the title, the sample
// records, the song length and the order table of the two header layouts,
// the tag, and the rows and cells of a pattern. Every position and size the
// program reads or writes a module by comes from here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace quillfern {

// The header begins with the song's title, its bytes as stored.
constexpr std::size_t kTitleSize = 20;

// A sample record for each sample, right after the title.
constexpr std::size_t kSampleRecordsOffset = kTitleSize;
constexpr std::size_t kSampleRecordSize = 30;
constexpr std::size_t kSampleNameSize = 22;    // at the record's start
constexpr std::size_t kSampleLengthAt = 22;    // in words, big-endian
constexpr std::size_t kSampleFinetuneAt = 24;  // the low nibble
constexpr std::size_t kSampleVolumeAt = 25;
constexpr std::size_t kSampleLoopStartAt = 26;   // in words, big-endian
constexpr std::size_t kSampleLoopLengthAt = 28;  // in words, big-endian

constexpr std::size_t sampleRecordOffset(std::size_t sample) {
    return kSampleRecordsOffset + sample * kSampleRecordSize;
}

// After the records: the song length, the restart byte and the order
// table, which names a pattern for each of its 128 positions.
constexpr std::size_t kOrderEntries = 128;
// An entry is one byte: it names a pattern from 0 to 255.
constexpr int kHighestOrderPattern = 0xFF;

// The 31-sample layout carries a four-byte tag after the order table.
constexpr std::size_t kTagSize = 4;

// One of the two header layouts. The song length stands at a 1-based
// position; patterns begin at the end of the header.
struct HeaderLayout {
    int samples;
    int songLengthPosition;
    std::size_t ordersOffset;
    int headerSize;
};

constexpr HeaderLayout headerLayoutOf(int samples, std::size_t tagBytes) {
    const std::size_t songLengthOffset = sampleRecordOffset(static_cast<std::size_t>(samples));
    const std::size_t ordersOffset = songLengthOffset + 2;
    return {samples, static_cast<int>(songLengthOffset) + 1, ordersOffset,
            static_cast<int>(ordersOffset + kOrderEntries + tagBytes)};
}

// One object each for the whole program, so that a reference to a layout
// names the same one in every file.
inline constexpr HeaderLayout kFifteenSampleLayout = headerLayoutOf(15, 0);
inline constexpr HeaderLayout kThirtyOneSampleLayout = headerLayoutOf(31, kTagSize);

constexpr int kFifteenSampleHeaderSize = kFifteenSampleLayout.headerSize;
constexpr int kThirtyOneSampleHeaderSize = kThirtyOneSampleLayout.headerSize;
constexpr int kFifteenSampleSongLengthPosition = kFifteenSampleLayout.songLengthPosition;
constexpr int kThirtyOneSampleSongLengthPosition = kThirtyOneSampleLayout.songLengthPosition;
constexpr std::size_t kTagOffset = kThirtyOneSampleLayout.ordersOffset + kOrderEntries;

// The layout whose song length stands at `songLengthPosition` (471 or 951).
constexpr const HeaderLayout& headerLayoutAt(int songLengthPosition) {
    return songLengthPosition == kFifteenSampleSongLengthPosition ? kFifteenSampleLayout
                                                                  : kThirtyOneSampleLayout;
}

// The header block read from every input: a whole 31-sample header, so the
// tag can be seen whatever the kind.
constexpr std::size_t kHeaderBlockSize = kThirtyOneSampleHeaderSize;

// A pattern: 64 rows of one 4-byte cell for each of the four tracks.
constexpr std::size_t kPatternRows = 64;
constexpr std::size_t kTracks = 4;
constexpr std::size_t kCellSize = 4;
constexpr std::size_t kRowSize = kTracks * kCellSize;
constexpr std::size_t kPatternSize = kPatternRows * kRowSize;
using PatternBytes = std::array<std::uint8_t, kPatternSize>;

// Inside a cell: the note's period is the low nibble of byte 0 and all of
// byte 1; the sample number is the high nibble of byte 0 over the high
// nibble of byte 2. A period of 0 plays no note; sample 0 names none.
constexpr int cellPeriod(std::uint8_t byte0, std::uint8_t byte1) {
    return (byte0 & 0x0F) << 8 | byte1;
}
constexpr int cellSample(std::uint8_t byte0, std::uint8_t byte2) {
    return (byte0 & 0xF0) | byte2 >> 4;
}
// The most a sample number can be by those bits.
constexpr int kHighestCellSample = 0xFF;

}  // namespace quillfern
