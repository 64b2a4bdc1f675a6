// The program's two signals to the user and its way of asking for a key.
#pragma once

#include <cstdint>
#include <optional>

namespace quillfern {

struct Platform;

// Failure: 2000 Hz for 1.3 clock ticks, then 2500 Hz for 1 tick.
void errorBeep(Platform& platform);
// Completion: 2300 Hz, then 2800 Hz, 1.5 clock ticks each.
void successBeep(Platform& platform);
// Shows the cursor, waits for one key without echo, hides the cursor.
// Empty when an interrupt broke off the wait. The question printed before
// it takes `questionRows` rows, the cursor's row the last of them.
std::optional<std::uint8_t> readAnswerKey(Platform& platform, int questionRows = 1);
// An overwrite question printed up to the cursor: the error signal, then
// the key. With `answerYes` (-y) it is answered 'Y' at once, without the
// signal and without a wait, and still shown where questions are shown.
std::optional<std::uint8_t> answerOverwriteQuestion(Platform& platform, bool answerYes);

}  // namespace quillfern
