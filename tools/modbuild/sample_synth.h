// Synthesises the example tune's instruments as 8-bit signed PCM.
// Everything is integer arithmetic, so the bytes are the same on every
// machine and compiler and the committed example never drifts from its maker.
#pragma once

#include <cstdint>
#include <vector>

#include "modbuild/module_builder.h"

namespace quillfern::modbuild {

// Levels are Q15: -32767..32767 is the full range of one sample.
inline constexpr int kFullLevel = 32767;

// One turn of the phase is 0x10000; the result is a Q15 level.
int sineLevel(std::uint32_t phase);
// Rounds a Q15 level to a PCM byte.
std::int8_t toPcm(int level);

// The noise source of the drums: a seeded linear congruential generator.
struct Lcg {
    std::uint32_t state;
    int nextLevel();
};

// Each returns the data and the loop; name and volume are the tune's.
// The looped ones are whole cycles (64 bytes for the bass, 32 for the
// others), so a loop joins without a click; every sample starts with the two
// zero bytes the Amiga replays while it waits for a loop.
SampleRecipe bassInstrument();   // softened pulse, width sweeping in the loop
SampleRecipe leadInstrument();   // sawtooth with a drifting shifted copy
SampleRecipe padInstrument();    // sine and triangle, slow tremolo in the loop
SampleRecipe kickInstrument();   // sine falling in pitch, made for C-2
SampleRecipe snareInstrument();  // tone and noise, made for C-2
SampleRecipe hatInstrument();    // bright noise, made for C-3

}  // namespace quillfern::modbuild
