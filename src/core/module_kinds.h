// What a module's four-byte tag, and the signatures other tracker formats
// carry at fixed places, say about its kind.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quillfern {

enum class ModuleKind {
    ThirtyOneSamples,  // a four-track module with 31 sample records
    Startrekker,       // "FLT4" / "FLT8": the layout is asked for
    FifteenSamples,    // no tag the program knows: the old 15-sample layout
    NotFourTrack,      // certainly something else: refused before anything is written
};

struct KindVerdict {
    ModuleKind kind;
    // For NotFourTrack, why, in words: "its tag is 8CHN", "it is an ...".
    std::string what;
};

constexpr std::size_t kTagOffset = 1080;
constexpr std::size_t kHeaderBlockSize = 1084;

// Judges the 1084-byte header block.
KindVerdict classifyModule(std::span<const std::uint8_t> headerBlock);

// The 12-column kind text of the work screen for a signature.
std::string_view kindText(std::string_view signature);

}  // namespace quillfern
