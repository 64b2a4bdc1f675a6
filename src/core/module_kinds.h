// What a module's four-byte tag, the signatures other tracker formats carry
// at fixed places, and the plausibility of an untagged header say about its
// kind; and the two header layouts the kinds are read with.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quillfern {

enum class ModuleKind {
    ThirtyOneSamples,  // a four-track module with 31 sample records
    Startrekker,       // "FLT4" / "FLT8": the layout is asked for
    FifteenSamples,    // no tag, but a plausible header of the old 15-sample layout
    NotFourTrack,      // something else: refused before anything is written
};

// The two header layouts. The song length stands at a 1-based position;
// the order table follows it past the restart byte; patterns begin at the
// end of the header.
constexpr int kFifteenSampleHeaderSize = 600;
constexpr int kThirtyOneSampleHeaderSize = 1084;
constexpr int kFifteenSampleSongLengthPosition = 471;
constexpr int kThirtyOneSampleSongLengthPosition = 951;

// The header block read from every input: a whole 31-sample header, so the
// tag can be seen whatever the kind.
constexpr std::size_t kHeaderBlockSize = kThirtyOneSampleHeaderSize;
constexpr std::size_t kTagOffset = 1080;
constexpr std::size_t kTagSize = 4;

struct KindVerdict {
    ModuleKind kind;
    // For NotFourTrack, why, in words: "its tag is 8CHN", "it is an ...".
    std::string what;
    // The tag stores each eight-track pattern as two four-track blocks.
    bool patternPairs = false;
};

// Judges the header block of an input `fileLength` bytes long.
KindVerdict classifyModule(std::span<const std::uint8_t> headerBlock, std::int64_t fileLength);

// The 12-column text of the work screen's module type field.
std::string_view kindText(ModuleKind kind);

}  // namespace quillfern
