// The choice of how the program's tones sound, made once per run.
#pragma once

#include <memory>

#include "core/tones.h"

namespace quillfern {

class Interrupts;

// The first that works: the virtual console's speaker (outputFd on a
// virtual console), a square wave through ALSA, the terminal bell. The
// console is asked at once; ALSA is loaded only when the first signal is
// to sound. The interrupts cut a tone short; nullptr when nothing does.
std::unique_ptr<Tones> makeSystemTones(int outputFd, Interrupts* interrupts = nullptr);

}  // namespace quillfern
