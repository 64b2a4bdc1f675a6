// What a module's four-byte tag, the signatures other tracker formats carry
// at fixed places, and the plausibility of an untagged header say about its
// kind.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/module_layout.h"

namespace quillfern {

enum class ModuleKind {
    ThirtyOneSamples,  // a four-track module with 31 sample records
    Startrekker,       // "FLT4" / "FLT8": the layout is asked for
    FifteenSamples,    // no tag, but a plausible header of the old 15-sample layout
    NotFourTrack,      // something else: refused before anything is written
};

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
