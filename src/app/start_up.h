#pragma once

namespace quillfern {

struct Platform;
struct SwapJob;

// Resets the run's state, registers the find-result area and prints the
// banner, leaving the colour 7 on 0.
void startUp(Platform& platform, SwapJob& job);

}  // namespace quillfern
