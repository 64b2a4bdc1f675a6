// Builds four-track tracker modules byte by byte from a plain description.
// The example tune and every test fixture are made here, so the program's
// own reader is never used to produce the files it is tested on.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillfern::modbuild {

inline constexpr std::size_t kTitleBytes = 20;
inline constexpr std::size_t kSampleNameBytes = 22;
inline constexpr std::size_t kSampleRecordBytes = 30;
inline constexpr std::size_t kOrderEntries = 128;
inline constexpr int kRows = 64;
inline constexpr int kTracks = 4;
inline constexpr std::size_t kCellBytes = 4;
inline constexpr std::size_t kPatternBytes = kRows * kTracks * kCellBytes;
inline constexpr std::size_t kMaxSampleWords = 0xFFFF;
inline constexpr std::size_t kMaxFifteenSampleWords = 0x8000;

// Where the fields of one header layout lie. The 15-sample layout has no
// format tag; tagOffset is 0 there.
struct Layout {
    int sampleRecords;
    std::size_t songLengthOffset;
    std::size_t restartOffset;
    std::size_t ordersOffset;
    std::size_t tagOffset;
    std::size_t patternsOffset;
};
Layout layoutFor(bool fifteenSamples);

using Pattern = std::array<std::uint8_t, kPatternBytes>;
using Cell = std::array<std::uint8_t, kCellBytes>;

struct SampleRecipe {
    std::string name;               // cut to 22 bytes, padded with zeros
    std::vector<std::int8_t> data;  // written as given, odd length included
    int volume = 64;                // written as a raw byte, so 65..255 can be had
    int finetune = 0;               // -8..7, stored in the low nibble
    int loopStartWords = 0;
    int loopLengthWords = 1;  // 1 means no loop
    int lengthWords = -1;     // -1: data.size() / 2; set it to declare more or less
};

struct ModuleRecipe {
    bool fifteenSamples = false;                             // 15-sample layout (no tag)
    std::array<std::uint8_t, 4> tag = {'M', '.', 'K', '.'};  // ignored for 15-sample
    std::array<std::uint8_t, kTitleBytes> title{};           // raw bytes, any values
    std::uint8_t songLength = 1;
    std::uint8_t restart = 127;
    std::array<std::uint8_t, kOrderEntries> orders{};
    int storedPatterns = -1;             // -1: 1 + highest of all 128 orders
    std::vector<Pattern> patterns;       // explicit contents; missing ones are distinctPattern(n)
    std::vector<SampleRecipe> samples;   // up to 31 (15); those beyond the records are dropped
    std::vector<std::uint8_t> trailing;  // extra bytes after the sample data
};

// The whole file. Lengths beyond 0xFFFF words are clamped in the record but
// the data is still written in full.
std::vector<std::uint8_t> buildModule(const ModuleRecipe& recipe);

// 1 + the highest order of all 128 entries, or the explicit override.
int storedPatternCount(const ModuleRecipe& recipe);

void setTitle(ModuleRecipe& recipe, std::string_view text);
// Up to four bytes; a shorter text is padded with blanks.
void setTag(ModuleRecipe& recipe, std::string_view text);

std::span<std::uint8_t, kCellBytes> cell(Pattern& pattern, int row, int track);
std::span<const std::uint8_t, kCellBytes> cell(const Pattern& pattern, int row, int track);
void setCell(Pattern& pattern, int row, int track, const Cell& value);

// sample 0..31, period 0..0xFFF, effect 0..15, param 0..255.
Cell makeCell(int sample, int period, int effect, int param);

// Every cell of every pattern 0..255 is unique: the bytes name the pattern,
// row and track, plus two check bytes, so a test sees exactly which cell
// went where and whether it arrived whole.
Pattern distinctPattern(int patternNumber);
struct CellOrigin {
    int pattern;
    int row;
    int track;
    bool operator==(const CellOrigin&) const = default;
};
std::optional<CellOrigin> originOf(std::span<const std::uint8_t, kCellBytes> value);

// Deterministic noise bytes of any length for a given seed.
std::vector<std::int8_t> rawSampleData(std::size_t length, std::uint32_t seed);

// The first newLength bytes (all of them when the file is shorter).
std::vector<std::uint8_t> truncateModule(std::vector<std::uint8_t> bytes, std::size_t newLength);

// Amiga period of C-1..B-3 at finetune 0, indexed 0..35.
inline constexpr std::array<int, 36> kAmigaPeriods = {
    856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,  //
    428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,  //
    214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113};

// "C-1".."B-3" (sharps as "C#2") to an index into kAmigaPeriods, or -1.
int noteIndex(std::string_view name);
// The period of a note name, 0 when the name is not one.
int periodOf(std::string_view name);

// Fixtures. Orders run 0..patternCount-1 (the last entry holds the highest
// pattern when there are more than 128) and the song plays them all, up to
// 128. The sample bytes go into as few samples as fit; an odd count leaves
// its last byte after the declared data, as a trailing byte does.
ModuleRecipe standardRecipe(int patternCount, std::size_t sampleBytes);  // 31 samples, "M.K."
ModuleRecipe fifteenSampleRecipe(int patternCount, std::size_t sampleBytes);
ModuleRecipe taggedRecipe(std::string_view tag, int patternCount, std::size_t sampleBytes);
std::vector<std::uint8_t> standardModule(int patternCount, std::size_t sampleBytes);

// Writes the bytes to path; false (and no file left) when that fails.
bool writeFile(const std::string& path, std::span<const std::uint8_t> bytes);

}  // namespace quillfern::modbuild
