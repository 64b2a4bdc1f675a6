// Tones as a square wave through the sound card's default ALSA device.
// The ALSA library is loaded at run time, so the program runs (and falls
// back to other tones) on systems without it.
#pragma once

#include <memory>

#include "core/tones.h"

namespace quillfern {

class Interrupts;

constexpr unsigned kAlsaSampleRate = 44100;

// Empty when the library cannot be loaded or its default device cannot be
// opened for playback as the tones need it. ALSA's own messages are kept
// off the error output from here on. The interrupts cut a signal short;
// nullptr when nothing does.
std::unique_ptr<Tones> openAlsaTones(Interrupts* interrupts);

}  // namespace quillfern
