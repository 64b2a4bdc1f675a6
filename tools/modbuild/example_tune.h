// "Fern Tune", the example module that ships in examples/FERNTUNE.MOD.
// Each track has its own instruments, so an exchange of any two is plain to
// hear: track 1 bass, track 2 lead, track 3 drums, track 4 arpeggio.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "modbuild/module_builder.h"

namespace quillfern::modbuild {

// Empty when the score written in the source does not read back.
std::optional<ModuleRecipe> exampleTuneRecipe();
// The whole file; empty for the same reason.
std::vector<std::uint8_t> exampleTuneModule();

}  // namespace quillfern::modbuild
