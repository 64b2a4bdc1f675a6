// Square-wave samples for a signal, as the PC speaker would sound it: each
// tone a full-amplitude square wave starting on its rising half, the next
// tone starting on the sample after the last one of the tone before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/tones.h"

namespace quillfern {

// Loud enough to be heard, well short of full scale: a sound card's full
// scale is much louder than the speaker ever was.
constexpr std::int16_t kSquareWaveAmplitude = 8000;

// The samples one tone lasts at the given rate, rounded to the nearest.
std::size_t toneSampleCount(const Tone& tone, unsigned rate);

// Mono signed 16-bit samples. A tone of 0 Hz is silence.
std::vector<std::int16_t> squareWave(std::span<const Tone> signal, unsigned rate);

}  // namespace quillfern
