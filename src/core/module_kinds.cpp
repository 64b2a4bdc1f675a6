#include "core/module_kinds.h"

#include "core/byte_order.h"

namespace quillfern {

namespace {

// Tags are compared byte for byte; '#' stands for any decimal digit. The
// first row that matches decides, so "4CHN" comes before "#CHN".
struct TagRule {
    std::string_view tag;
    ModuleKind kind;
    std::string_view what;
};

constexpr TagRule kTagRules[] = {
    {"M.K.", ModuleKind::ThirtyOneSamples, ""},
    {"M!K!", ModuleKind::ThirtyOneSamples, ""},
    {"M&K!", ModuleKind::ThirtyOneSamples, ""},
    {"N.T.", ModuleKind::ThirtyOneSamples, ""},
    {"4CHN", ModuleKind::ThirtyOneSamples, ""},
    {"FLT4", ModuleKind::Startrekker, ""},
    {"FLT8", ModuleKind::Startrekker, ""},
    {"#CHN", ModuleKind::NotFourTrack, "its tag is "},
    {"##CH", ModuleKind::NotFourTrack, "its tag is "},
    {"CD81", ModuleKind::NotFourTrack, "its tag is "},
    {"CD61", ModuleKind::NotFourTrack, "its tag is "},
    {"OKTA", ModuleKind::NotFourTrack, "its tag is "},
    {"OCTA", ModuleKind::NotFourTrack, "its tag is "},
    {"FA0#", ModuleKind::NotFourTrack, "its tag is "},
    {"TDZ#", ModuleKind::NotFourTrack, "its tag is "},
};

// Other tracker formats, recognised by a signature at a fixed offset.
struct FormatSignature {
    std::size_t offset;
    std::string_view signature;
    std::string_view format;
};

constexpr FormatSignature kOtherFormats[] = {
    {0, "Extended Module: ", "an Extended Module"},
    {44, "SCRM", "a Scream Tracker 3 module"},
    {0, "IMPM", "an Impulse Tracker module"},
    {0, "OKTASONG", "an Oktalyzer module"},
    {0, "MMD0", "a MED module"},
    {0, "MMD1", "a MED module"},
    {0, "MMD2", "a MED module"},
    {0, "MMD3", "a MED module"},
};

bool tagMatches(std::span<const std::uint8_t> tag, std::string_view rule) {
    for (std::size_t i = 0; i < 4; ++i) {
        const bool digit = tag[i] >= '0' && tag[i] <= '9';
        if (rule[i] == '#' ? !digit : tag[i] != static_cast<std::uint8_t>(rule[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace

KindVerdict classifyModule(std::span<const std::uint8_t> headerBlock) {
    const auto tag = headerBlock.subspan(kTagOffset, 4);
    for (const TagRule& rule : kTagRules) {
        if (tagMatches(tag, rule.tag)) {
            std::string what;
            if (rule.kind == ModuleKind::NotFourTrack) {
                what = std::string(rule.what) + std::string(tag.begin(), tag.end());
            }
            return {rule.kind, what};
        }
    }
    // Only a file without a known tag can be another format in disguise.
    for (const FormatSignature& other : kOtherFormats) {
        if (bytesEqual(headerBlock, other.offset, other.signature)) {
            return {ModuleKind::NotFourTrack, "it is " + std::string(other.format)};
        }
    }
    return {ModuleKind::FifteenSamples, ""};
}

std::string_view kindText(std::string_view signature) {
    if (signature == "FLT4" || signature == "FLT8") {
        return "Startrekker ";
    }
    if (signature == "15SM") {
        return "15 samples  ";
    }
    return "31 samples  ";
}

}  // namespace quillfern
