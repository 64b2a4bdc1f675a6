/*
 * Tries the console's tones first, then ALSA's; an opener that returns null passes the choice on,
 * and the bell is what remains when both do.
 */
#include "screen/tone_selection.h"

#include <unistd.h>

#include "screen/alsa_tones.h"
#include "screen/bell_tones.h"
#include "screen/console_tones.h"

namespace quillfern {

std::unique_ptr<Tones> makeSystemTones(int outputFd, Interrupts* interrupts) {
    if (std::unique_ptr<Tones> console = openConsoleTones(outputFd, interrupts)) {
        return console;
    }
    if (std::unique_ptr<Tones> alsa = openAlsaTones(interrupts)) {
        return alsa;
    }
    return std::make_unique<BellTones>(bellTerminalFd(outputFd, STDERR_FILENO));
}

}  // namespace quillfern
