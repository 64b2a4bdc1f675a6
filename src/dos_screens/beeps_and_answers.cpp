/*
 * Sounds the two signals and gets one-key answers through the Platform's devices, bringing the
 * display up to date before a tone plays or a key is awaited.
 */
#include "dos_screens/beeps_and_answers.h"

#include <array>

#include "core/display.h"
#include "core/keyboard.h"
#include "core/platform.h"
#include "core/tones.h"
#include "screen/console.h"

namespace quillfern {

namespace {

// At 18.2 ticks a second, 1.3 ticks last about 71 ms and 1.0 about 55 ms.
constexpr std::array<Tone, 2> kErrorSignal{{{2000, 1.3}, {2500, 1.0}}};
constexpr std::array<Tone, 2> kSuccessSignal{{{2300, 1.5}, {2800, 1.5}}};

// The user must see what the signal is about before it sounds.
void sound(Platform& platform, std::span<const Tone> signal) {
    platform.display.flush(platform.console);
    platform.tones.play(signal);
}

}  // namespace

void errorBeep(Platform& platform) { sound(platform, kErrorSignal); }

void successBeep(Platform& platform) { sound(platform, kSuccessSignal); }

std::optional<std::uint8_t> readAnswerKey(Platform& platform, int questionRows) {
    platform.console.showCursor();
    platform.display.showQuestion(platform.console, questionRows);
    // Held in a local so that the cursor is hidden again even when the wait was broken off and the
    // key is empty.
    std::optional<std::uint8_t> key = platform.keyboard.readKey();
    platform.console.hideCursor();
    return key;
}

std::optional<std::uint8_t> answerOverwriteQuestion(Platform& platform, bool answerYes) {
    if (!answerYes) {
        errorBeep(platform);
        return readAnswerKey(platform);
    }
    platform.display.showQuestion(platform.console, 1);
    // The caller receives the same value as for a typed capital Y.
    return static_cast<std::uint8_t>('Y');
}

}  // namespace quillfern
