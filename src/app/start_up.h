#pragma once

namespace quillfern {

struct Platform;
struct SwapJob;

// Every part of the run's state as at the start (texts empty, numbers 0, no
// file), its find-result area registered with the disk services again:
// at start-up, and again in the closing sequence.
void resetJob(Platform& platform, SwapJob& job);

// Resets the run's state and prints the banner, leaving the colour 7 on 0.
void startUp(Platform& platform, SwapJob& job);

}  // namespace quillfern
