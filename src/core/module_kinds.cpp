#include "core/module_kinds.h"

#include <algorithm>
#include <limits>

#include "core/module_bytes.h"

namespace quillfern {

namespace {

// The work screen's text for each kind the program swaps.
struct KindText {
    ModuleKind kind;
    std::string_view text;
};

constexpr KindText kKindTexts[] = {
    {ModuleKind::ThirtyOneSamples, "31 samples  "},
    {ModuleKind::Startrekker, "Startrekker "},
    {ModuleKind::FifteenSamples, "15 samples  "},
};

// Tags are compared byte for byte; '#' stands for any decimal digit. The
// first row that matches decides, so "4CHN" comes before "#CHN".
struct TagRule {
    std::string_view tag;
    ModuleKind kind;
    bool patternPairs = false;
};

constexpr TagRule kTagRules[] = {
    {"M.K.", ModuleKind::ThirtyOneSamples},  {"M!K!", ModuleKind::ThirtyOneSamples},
    {"M&K!", ModuleKind::ThirtyOneSamples},  {"N.T.", ModuleKind::ThirtyOneSamples},
    {"4CHN", ModuleKind::ThirtyOneSamples},  {"FLT4", ModuleKind::Startrekker},
    {"FLT8", ModuleKind::Startrekker, true}, {"#CHN", ModuleKind::NotFourTrack},
    {"##CH", ModuleKind::NotFourTrack},      {"CD81", ModuleKind::NotFourTrack},
    {"CD61", ModuleKind::NotFourTrack},      {"OKTA", ModuleKind::NotFourTrack},
    {"OCTA", ModuleKind::NotFourTrack},      {"FA0#", ModuleKind::NotFourTrack},
    {"TDZ#", ModuleKind::NotFourTrack},
};

// Other tracker formats, recognised by a signature at a fixed offset. Most
// of them could stand at the start of a 15-sample module's title, so they
// count only for a header that is no 15-sample header. The decisive ones
// refuse at once: an Extended Module or an Impulse Tracker module is never
// taken for a title, and "SCRM" at offset 44 puts a finetune byte of 'S'
// into the first sample record, which no 15-sample header has.
struct FormatSignature {
    std::size_t offset;
    std::string_view signature;
    std::string_view format;
    bool decisive;
};

constexpr FormatSignature kOtherFormats[] = {
    {0, "Extended Module: ", "an Extended Module", true},
    {0, "IMPM", "an Impulse Tracker module", true},
    {44, "SCRM", "a Scream Tracker 3 module", true},
    {0, "OKTASONG", "an Oktalyzer module", false},
    {0, "MMD0", "a MED module", false},
    {0, "MMD1", "a MED module", false},
    {0, "MMD2", "a MED module", false},
    {0, "MMD3", "a MED module", false},
};

// The untagged header is read in the 15-sample layout.
constexpr std::size_t kFifteenSampleRecords = kFifteenSampleLayout.samples;
constexpr std::size_t kSongLengthAt = kFifteenSampleSongLengthPosition - 1;
constexpr std::size_t kOrdersAt = kFifteenSampleLayout.ordersOffset;

struct UntaggedInput {
    std::span<const std::uint8_t> header;
    std::int64_t fileLength;
};

std::size_t recordAt(std::size_t sample) { return sampleRecordOffset(sample); }

// Bytes below 0x20 other than the zero bytes names are padded with.
std::int64_t controlBytes(std::span<const std::uint8_t> text) {
    return std::count_if(text.begin(), text.end(),
                         [](std::uint8_t b) { return b != 0 && b < 0x20; });
}

// Over the 15 sample records: the sum or the greatest of one field.
template <typename Field>
std::int64_t overSamples(const UntaggedInput& in, bool sum, Field field) {
    std::int64_t result = 0;
    for (std::size_t sample = 0; sample < kFifteenSampleRecords; ++sample) {
        const std::int64_t value = field(in.header, recordAt(sample));
        result = sum ? result + value : std::max(result, value);
    }
    return result;
}

std::int64_t nameControlBytes(std::span<const std::uint8_t> header, std::size_t record) {
    return controlBytes(header.subspan(record, kSampleNameSize));
}
std::int64_t lengthWords(std::span<const std::uint8_t> header, std::size_t record) {
    return readU16BigEndian(header, record + kSampleLengthAt);
}
std::int64_t finetune(std::span<const std::uint8_t> header, std::size_t record) {
    return readU8(header, record + kSampleFinetuneAt);
}
std::int64_t volume(std::span<const std::uint8_t> header, std::size_t record) {
    return readU8(header, record + kSampleVolumeAt);
}

// What a 15-sample header must hold, close to what player libraries
// accept: each measure of the header lies between its least and its most.
// Silent or empty sample records alone make no module; some sample must
// have data and some sample a volume, though not necessarily the same one,
// as players open such files too.
std::int64_t inputLength(const UntaggedInput& in) { return in.fileLength; }
std::int64_t titleControlBytes(const UntaggedInput& in) {
    return controlBytes(in.header.first(kTitleSize));
}
std::int64_t allNamesControlBytes(const UntaggedInput& in) {
    return overSamples(in, true, nameControlBytes);
}
std::int64_t loudestVolume(const UntaggedInput& in) { return overSamples(in, false, volume); }
std::int64_t highestFinetune(const UntaggedInput& in) { return overSamples(in, false, finetune); }
std::int64_t longestSample(const UntaggedInput& in) { return overSamples(in, false, lengthWords); }
std::int64_t allSamplesLength(const UntaggedInput& in) {
    return overSamples(in, true, lengthWords);
}
std::int64_t songLength(const UntaggedInput& in) { return readU8(in.header, kSongLengthAt); }
std::int64_t highestOrderEntry(const UntaggedInput& in) {
    const auto orders = in.header.subspan(kOrdersAt, kOrderEntries);
    return *std::max_element(orders.begin(), orders.end());
}

struct Limit {
    std::string_view what;
    std::int64_t (*measure)(const UntaggedInput&);
    std::int64_t least;
    std::int64_t most;
};

constexpr std::int64_t kNoMost = std::numeric_limits<std::int64_t>::max();

constexpr Limit kFifteenSampleLimits[] = {
    {"input length in bytes", inputLength, kFifteenSampleHeaderSize, kNoMost},
    {"control bytes in the title", titleControlBytes, 0, 5},
    {"control bytes in all sample names", allNamesControlBytes, 0, 48},
    {"loudest sample volume", loudestVolume, 1, 64},
    {"highest finetune byte", highestFinetune, 0, 15},
    {"longest sample in words", longestSample, 0, 32768},
    {"all samples' length in words", allSamplesLength, 1, kNoMost},
    {"song length", songLength, 0, 128},
    {"highest of all 128 order entries", highestOrderEntry, 0, 63},
};

bool isFifteenSampleHeader(const UntaggedInput& in) {
    return std::all_of(std::begin(kFifteenSampleLimits), std::end(kFifteenSampleLimits),
                       [&](const Limit& limit) {
                           const std::int64_t value = limit.measure(in);
                           return value >= limit.least && value <= limit.most;
                       });
}

bool tagMatches(std::span<const std::uint8_t> tag, std::string_view rule) {
    for (std::size_t i = 0; i < kTagSize; ++i) {
        const bool digit = tag[i] >= '0' && tag[i] <= '9';
        if (rule[i] == '#' ? !digit : tag[i] != static_cast<std::uint8_t>(rule[i])) {
            return false;
        }
    }
    return true;
}

// The first of the other formats, decisive or not as asked, whose
// signature the header carries.
const FormatSignature* otherFormat(std::span<const std::uint8_t> header, bool decisive) {
    for (const FormatSignature& other : kOtherFormats) {
        if (other.decisive == decisive && bytesEqual(header, other.offset, other.signature)) {
            return &other;
        }
    }
    return nullptr;
}

KindVerdict refusal(std::string what) { return {ModuleKind::NotFourTrack, std::move(what)}; }

}  // namespace

KindVerdict classifyModule(std::span<const std::uint8_t> headerBlock, std::int64_t fileLength) {
    const auto tag = headerBlock.subspan(kTagOffset, kTagSize);
    for (const TagRule& rule : kTagRules) {
        if (tagMatches(tag, rule.tag)) {
            if (rule.kind == ModuleKind::NotFourTrack) {
                return refusal("its tag is " + std::string(tag.begin(), tag.end()));
            }
            return {rule.kind, "", rule.patternPairs};
        }
    }
    // Without a known tag: another format, a 15-sample module, or neither.
    if (const FormatSignature* other = otherFormat(headerBlock, true)) {
        return refusal("it is " + std::string(other->format));
    }
    if (isFifteenSampleHeader({headerBlock, fileLength})) {
        return {ModuleKind::FifteenSamples, ""};
    }
    if (const FormatSignature* other = otherFormat(headerBlock, false)) {
        return refusal("it is " + std::string(other->format));
    }
    return refusal("it has no module tag and no 15-sample header");
}

std::string_view kindText(ModuleKind kind) {
    for (const KindText& row : kKindTexts) {
        if (row.kind == kind) {
            return row.text;
        }
    }
    return "            ";
}

}  // namespace quillfern
