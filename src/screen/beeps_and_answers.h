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
// Empty when an interrupt broke off the wait.
std::optional<std::uint8_t> readAnswerKey(Platform& platform);

}  // namespace quillfern
