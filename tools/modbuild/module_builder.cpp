/*
 * Turns a ModuleRecipe into the bytes of a module file, with fixtures, note lookup and file output
 * around that. A recipe is plain data: the fixture functions and setters fill it and buildModule
 * only reads it, so a test can alter any field in between. The header offsets and the number of
 * sample records both come from layoutFor, so the filling of samples and the writing agree on
 * them. distinctPattern and originOf are a pair, one stamping a cell's position into its bytes and
 * the other reading it back. No state is kept between calls, so equal arguments give equal bytes.
 */
#include "modbuild/module_builder.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

namespace quillfern::modbuild {

namespace {

// Overwrites two bytes that must already exist; it never grows the vector.
void putBigEndian16(std::vector<std::uint8_t>& out, std::size_t offset, unsigned value) {
    out[offset] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
    out[offset + 1] = static_cast<std::uint8_t>(value & 0xFF);
}

// Negative counts become 0 and larger ones stop at 65535, so a value never wraps when it is cut to
// 16 bits.
unsigned clampWords(long words) {
    return static_cast<unsigned>(std::clamp<long>(words, 0, static_cast<long>(kMaxSampleWords)));
}

void putSampleRecord(std::vector<std::uint8_t>& out, std::size_t offset, const SampleRecipe& s) {
    const std::size_t nameBytes = std::min(s.name.size(), kSampleNameBytes);
    // The name needs no padding here, since buildModule hands over a zero-filled header.
    std::copy_n(s.name.begin(), nameBytes, out.begin() + static_cast<std::ptrdiff_t>(offset));
    // Halving drops an odd last byte from the declared length: 7 bytes of data declare 3 words. An
    // explicit lengthWords, 0 included, wins over the data.
    const long length = s.lengthWords >= 0 ? s.lengthWords : static_cast<long>(s.data.size() / 2);
    putBigEndian16(out, offset + 22, clampWords(length));
    // Masking keeps the two's complement nibble, so -1 is stored as 15 and -8 as 8.
    out[offset + 24] = static_cast<std::uint8_t>(s.finetune & 0x0F);
    out[offset + 25] = static_cast<std::uint8_t>(s.volume & 0xFF);
    putBigEndian16(out, offset + 26, clampWords(s.loopStartWords));
    putBigEndian16(out, offset + 28, clampWords(s.loopLengthWords));
}

// Splits sampleBytes of noise over as few records as their word counts
// allow; whatever cannot be declared at all becomes trailing bytes.
void fillSamples(ModuleRecipe& recipe, std::size_t sampleBytes) {
    const std::vector<std::int8_t> all = rawSampleData(sampleBytes, 0x5EED);
    const std::size_t records =
        static_cast<std::size_t>(layoutFor(recipe.fifteenSamples).sampleRecords);
    // The old layout's players take no sample above 32768 words.
    const std::size_t chunk =
        (recipe.fifteenSamples ? kMaxFifteenSampleWords : kMaxSampleWords) * 2;
    std::size_t done = 0;
    while (done < all.size() && recipe.samples.size() < records) {
        const std::size_t take = std::min(chunk, all.size() - done);
        SampleRecipe s;
        s.name = "sample " + std::to_string(recipe.samples.size() + 1);
        s.data.assign(all.begin() + static_cast<std::ptrdiff_t>(done),
                      all.begin() + static_cast<std::ptrdiff_t>(done + take));
        recipe.samples.push_back(std::move(s));
        done += take;
    }
    // Reached with bytes left over only when every record is already in use.
    for (; done < all.size(); ++done) {
        recipe.trailing.push_back(static_cast<std::uint8_t>(all[done]));
    }
}

ModuleRecipe fixtureRecipe(bool fifteenSamples, int patternCount, std::size_t sampleBytes) {
    ModuleRecipe recipe;
    recipe.fifteenSamples = fifteenSamples;
    setTitle(recipe, "fixture");
    const int count = std::clamp(patternCount, 1, 256);
    // An order list has 128 entries, so higher patterns are stored but not all listed.
    const int played = std::min<int>(count, static_cast<int>(kOrderEntries));
    recipe.songLength = static_cast<std::uint8_t>(played);
    for (int i = 0; i < played; ++i) {
        recipe.orders[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    }
    // storedPatternCount goes by the highest order, so one entry is enough to have all patterns
    // written. For 200 patterns the last entry changes from 127 to 199, and 200 are stored.
    if (count > played) {
        recipe.orders[kOrderEntries - 1] = static_cast<std::uint8_t>(count - 1);
    }
    fillSamples(recipe, sampleBytes);
    return recipe;
}

}  // namespace

// The offsets follow from the field sizes: 20 title bytes plus 31 records of 30 give 950, then two
// single bytes, 128 orders from 952 and a 4-byte tag at 1080 put the patterns at 1084. With 15
// records and no tag the same sum gives 600.
Layout layoutFor(bool fifteenSamples) {
    if (fifteenSamples) {
        return Layout{15, 470, 471, 472, 0, 600};
    }
    return Layout{31, 950, 951, 952, 1080, 1084};
}

int storedPatternCount(const ModuleRecipe& recipe) {
    if (recipe.storedPatterns >= 0) {
        return recipe.storedPatterns;
    }
    // Orders are bytes, so the result lies in 1..256.
    return 1 + *std::max_element(recipe.orders.begin(), recipe.orders.end());
}

// Header first, then the stored patterns, then each record's data in record
// order, then the trailing bytes: the order in which players read them.
std::vector<std::uint8_t> buildModule(const ModuleRecipe& recipe) {
    const Layout layout = layoutFor(recipe.fifteenSamples);
    // The header exists in full, zeroed, before any field is written by offset; everything after
    // it is appended.
    std::vector<std::uint8_t> out(layout.patternsOffset, 0);
    std::copy(recipe.title.begin(), recipe.title.end(), out.begin());
    const std::size_t records =
        std::min(recipe.samples.size(), static_cast<std::size_t>(layout.sampleRecords));
    for (std::size_t i = 0; i < records; ++i) {
        putSampleRecord(out, kTitleBytes + i * kSampleRecordBytes, recipe.samples[i]);
    }
    out[layout.songLengthOffset] = recipe.songLength;
    out[layout.restartOffset] = recipe.restart;
    std::copy(recipe.orders.begin(), recipe.orders.end(),
              out.begin() + static_cast<std::ptrdiff_t>(layout.ordersOffset));
    // tagOffset is 0 in the 15-sample layout, so writing a tag there would overwrite the title.
    if (!recipe.fifteenSamples) {
        std::copy(recipe.tag.begin(), recipe.tag.end(),
                  out.begin() + static_cast<std::ptrdiff_t>(layout.tagOffset));
    }
    const int patterns = storedPatternCount(recipe);
    for (int p = 0; p < patterns; ++p) {
        const auto index = static_cast<std::size_t>(p);
        const Pattern pattern =
            index < recipe.patterns.size() ? recipe.patterns[index] : distinctPattern(p);
        out.insert(out.end(), pattern.begin(), pattern.end());
    }
    for (std::size_t i = 0; i < records; ++i) {
        // All the data goes out whatever length the record declares, which lets a recipe make the
        // two disagree.
        for (std::int8_t b : recipe.samples[i].data) {
            out.push_back(static_cast<std::uint8_t>(b));
        }
    }
    out.insert(out.end(), recipe.trailing.begin(), recipe.trailing.end());
    return out;
}

void setTitle(ModuleRecipe& recipe, std::string_view text) {
    recipe.title.fill(0);
    std::copy_n(text.begin(), std::min(text.size(), kTitleBytes), recipe.title.begin());
}

void setTag(ModuleRecipe& recipe, std::string_view text) {
    recipe.tag.fill(' ');
    std::copy_n(text.begin(), std::min(text.size(), recipe.tag.size()), recipe.tag.begin());
}

// The span points into the pattern and must not outlive it. Row and track are not checked; row 2,
// track 1 starts at byte (2 * 4 + 1) * 4 = 36.
std::span<std::uint8_t, kCellBytes> cell(Pattern& pattern, int row, int track) {
    const auto offset = static_cast<std::size_t>(row * kTracks + track) * kCellBytes;
    return std::span<std::uint8_t, kCellBytes>(pattern.data() + offset, kCellBytes);
}

std::span<const std::uint8_t, kCellBytes> cell(const Pattern& pattern, int row, int track) {
    const auto offset = static_cast<std::size_t>(row * kTracks + track) * kCellBytes;
    return std::span<const std::uint8_t, kCellBytes>(pattern.data() + offset, kCellBytes);
}

void setCell(Pattern& pattern, int row, int track, const Cell& value) {
    std::copy(value.begin(), value.end(), cell(pattern, row, track).begin());
}

// The sample number is split, its high nibble beside the top of the period and its low nibble
// beside the effect. Sample 0x11, period 0x1AC, effect 0xC and param 0x40 give 11 AC 1C 40.
Cell makeCell(int sample, int period, int effect, int param) {
    return Cell{static_cast<std::uint8_t>((sample & 0xF0) | ((period >> 8) & 0x0F)),
                static_cast<std::uint8_t>(period & 0xFF),
                static_cast<std::uint8_t>(((sample & 0x0F) << 4) | (effect & 0x0F)),
                static_cast<std::uint8_t>(param & 0xFF)};
}

Pattern distinctPattern(int patternNumber) {
    Pattern pattern{};
    const auto p = static_cast<std::uint8_t>(patternNumber & 0xFF);
    for (int row = 0; row < kRows; ++row) {
        for (int track = 0; track < kTracks; ++track) {
            // Row 63 and track 3 give 255, so a place just fits one byte. Pattern 3, row 5, track
            // 2 becomes 03 16 A6 2A.
            const auto place = static_cast<std::uint8_t>((row << 2) | track);
            setCell(pattern, row, track,
                    Cell{p, place, static_cast<std::uint8_t>(p ^ 0xA5),
                         static_cast<std::uint8_t>(place ^ 0x3C)});
        }
    }
    return pattern;
}

std::optional<CellOrigin> originOf(std::span<const std::uint8_t, kCellBytes> value) {
    // Both check bytes must match, so an all-zero cell has no origin.
    if ((value[0] ^ 0xA5) != value[2] || (value[1] ^ 0x3C) != value[3]) {
        return std::nullopt;
    }
    return CellOrigin{value[0], value[1] >> 2, value[1] & 3};
}

std::vector<std::int8_t> rawSampleData(std::size_t length, std::uint32_t seed) {
    std::vector<std::int8_t> data(length);
    std::uint32_t state = seed * 2654435761u + 1;
    for (auto& b : data) {
        // Unsigned arithmetic wraps by definition, which keeps the sequence the same everywhere.
        // The top byte is taken because the low bits of such a generator repeat after short
        // periods.
        state = state * 1664525u + 1013904223u;
        b = static_cast<std::int8_t>(static_cast<std::uint8_t>(state >> 24));
    }
    return data;
}

std::vector<std::uint8_t> truncateModule(std::vector<std::uint8_t> bytes, std::size_t newLength) {
    if (newLength < bytes.size()) {
        bytes.resize(newLength);
    }
    return bytes;
}

int noteIndex(std::string_view name) {
    static constexpr std::string_view kNames[12] = {"C-", "C#", "D-", "D#", "E-", "F-",
                                                    "F#", "G-", "G#", "A-", "A#", "B-"};
    // The size test comes first, so name[2] is read only when it exists.
    if (name.size() != 3 || name[2] < '1' || name[2] > '3') {
        return -1;
    }
    for (int i = 0; i < 12; ++i) {
        if (name.substr(0, 2) == kNames[i]) {
            // "C#2" gives (2 - 1) * 12 + 1 = 13, whose period is 404.
            return (name[2] - '1') * 12 + i;
        }
    }
    return -1;
}

int periodOf(std::string_view name) {
    const int index = noteIndex(name);
    return index < 0 ? 0 : kAmigaPeriods[static_cast<std::size_t>(index)];
}

ModuleRecipe standardRecipe(int patternCount, std::size_t sampleBytes) {
    return fixtureRecipe(false, patternCount, sampleBytes);
}

ModuleRecipe fifteenSampleRecipe(int patternCount, std::size_t sampleBytes) {
    return fixtureRecipe(true, patternCount, sampleBytes);
}

ModuleRecipe taggedRecipe(std::string_view tag, int patternCount, std::size_t sampleBytes) {
    ModuleRecipe recipe = fixtureRecipe(false, patternCount, sampleBytes);
    setTag(recipe, tag);
    return recipe;
}

std::vector<std::uint8_t> standardModule(int patternCount, std::size_t sampleBytes) {
    return buildModule(standardRecipe(patternCount, sampleBytes));
}

bool writeFile(const std::string& path, std::span<const std::uint8_t> bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        return false;
    }
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // Closing flushes what is still buffered, so a late write error shows only after it; testing
    // earlier could report success for an incomplete file.
    out.close();
    if (out.fail()) {
        std::remove(path.c_str());
        return false;
    }
    return true;
}

}  // namespace quillfern::modbuild
