#include "modbuild/sample_synth.h"

#include <algorithm>
#include <cstddef>

namespace quillfern::modbuild {

namespace {

// The Amiga's PAL sampling rate of C-2, the note the kick and snare are
// written for.
constexpr int kRateC2 = 8287;

using Levels = std::vector<int>;

int ramp(int from, int to, int step, int steps) { return from + (to - from) * step / steps; }

// Rises from 0 to top at the middle of n steps and falls back, so a sweep
// over a whole loop ends where it began.
int triangleAt(int step, int steps, int top) {
    const int half = steps / 2;
    return step < half ? top * step / half : top * (steps - step) / half;
}

// Gain in Q16, multiplied in once per sample: exponential decay.
int decay(int level, int factor) {
    return static_cast<int>((static_cast<std::int64_t>(level) * factor) >> 16);
}

int scale(int level, int gain) {
    return static_cast<int>((static_cast<std::int64_t>(level) * gain) / kFullLevel);
}

// Circular box filter: takes the edge off a cycle without breaking the
// join between its last sample and its first.
Levels soften(const Levels& cycle, int taps) {
    const int n = static_cast<int>(cycle.size());
    Levels out(cycle.size());
    for (int i = 0; i < n; ++i) {
        int sum = 0;
        for (int t = 0; t < taps; ++t) {
            sum += cycle[static_cast<std::size_t>((i + t) % n)];
        }
        out[static_cast<std::size_t>(i)] = sum / taps;
    }
    return out;
}

// A pulse `high` samples up, levels chosen so the cycle has no DC offset
// (which would click when a note starts or stops).
Levels pulseCycle(int length, int high, int amplitude) {
    Levels cycle(static_cast<std::size_t>(length));
    for (int i = 0; i < length; ++i) {
        cycle[static_cast<std::size_t>(i)] =
            i < high ? 2 * amplitude * (length - high) / length : -2 * amplitude * high / length;
    }
    return soften(cycle, 4);
}

Levels sawCycle(int length, int shift, int amplitude) {
    Levels cycle(static_cast<std::size_t>(length));
    for (int i = 0; i < length; ++i) {
        const int a = -amplitude + 2 * amplitude * i / length;
        const int b = -amplitude + 2 * amplitude * ((i + shift) % length) / length;
        cycle[static_cast<std::size_t>(i)] = (a + b) / 2;
    }
    return soften(cycle, 2);
}

Levels padCycle(int length, int amplitude) {
    Levels cycle(static_cast<std::size_t>(length));
    for (int i = 0; i < length; ++i) {
        const auto phase = static_cast<std::uint32_t>(i * 0x10000 / length);
        const int quarter = length / 4;
        const int folded = i < quarter ? i : (i < 3 * quarter ? 2 * quarter - i : i - length);
        const int triangle = kFullLevel * folded / quarter;
        cycle[static_cast<std::size_t>(i)] =
            scale((2 * sineLevel(phase) + triangle) / 3, amplitude);
    }
    return cycle;
}

// Appends one cycle with its gain gliding from gainFrom to gainTo.
void appendCycle(Levels& out, const Levels& cycle, int gainFrom, int gainTo) {
    const int n = static_cast<int>(cycle.size());
    for (int i = 0; i < n; ++i) {
        out.push_back(scale(cycle[static_cast<std::size_t>(i)], ramp(gainFrom, gainTo, i, n)));
    }
}

void fadeOut(Levels& levels, int samples) {
    const int n = static_cast<int>(levels.size());
    for (int i = std::max(0, n - samples); i < n; ++i) {
        levels[static_cast<std::size_t>(i)] =
            levels[static_cast<std::size_t>(i)] * (n - i) / samples;
    }
}

SampleRecipe toSample(const Levels& levels, int loopStartBytes, int loopBytes) {
    SampleRecipe sample;
    sample.data.reserve(levels.size());
    for (int level : levels) {
        sample.data.push_back(toPcm(level));
    }
    sample.data[0] = 0;
    sample.data[1] = 0;
    sample.loopStartWords = loopStartBytes / 2;
    sample.loopLengthWords = loopBytes > 0 ? loopBytes / 2 : 1;
    return sample;
}

}  // namespace

// Bhaskara's rational approximation of a half wave, within 0.2 per cent,
// with no floating point so every build gives the same bytes.
int sineLevel(std::uint32_t phase) {
    const std::uint32_t p = phase & 0xFFFF;
    const std::int64_t t = p & 0x7FFF;
    const std::int64_t u = t * (0x8000 - t);
    const std::int64_t half = 16 * u * kFullLevel / (5 * (std::int64_t{1} << 30) - 4 * u);
    return static_cast<int>(p < 0x8000 ? half : -half);
}

std::int8_t toPcm(int level) {
    const int rounded = (level + 128) >> 8;
    return static_cast<std::int8_t>(std::clamp(rounded, -128, 127));
}

int Lcg::nextLevel() {
    state = state * 1664525u + 1013904223u;
    return static_cast<int>(static_cast<std::int16_t>(state >> 16));
}

// 32 cycles that brighten to a hollow square as they fade, then a 32-cycle
// loop whose width narrows and widens again.
SampleRecipe bassInstrument() {
    constexpr int kCycle = 64;
    Levels levels;
    for (int k = 0; k < 32; ++k) {
        const Levels cycle = pulseCycle(kCycle, ramp(20, 32, k, 31), 23000);
        appendCycle(levels, cycle, ramp(kFullLevel, 19000, k, 32),
                    ramp(kFullLevel, 19000, k + 1, 32));
    }
    for (int k = 0; k < 32; ++k) {
        appendCycle(levels, pulseCycle(kCycle, 32 - triangleAt(k, 32, 12), 23000), 19000, 19000);
    }
    return toSample(levels, 32 * kCycle, 32 * kCycle);
}

SampleRecipe leadInstrument() {
    constexpr int kCycle = 32;
    const Levels plain = sawCycle(kCycle, 0, kFullLevel);
    Levels levels;
    for (int k = 0; k < 64; ++k) {
        appendCycle(levels, plain, ramp(kFullLevel, 22000, k, 64),
                    ramp(kFullLevel, 22000, k + 1, 64));
    }
    for (int k = 0; k < 64; ++k) {
        appendCycle(levels, sawCycle(kCycle, triangleAt(k, 64, 8), kFullLevel), 22000, 22000);
    }
    return toSample(levels, 64 * kCycle, 64 * kCycle);
}

// Swells in over 16 cycles, settles, then breathes through the loop.
SampleRecipe padInstrument() {
    constexpr int kCycle = 32;
    const Levels cycle = padCycle(kCycle, kFullLevel);
    Levels levels;
    for (int k = 0; k < 16; ++k) {
        appendCycle(levels, cycle, ramp(0, kFullLevel, k, 16), ramp(0, kFullLevel, k + 1, 16));
    }
    for (int k = 0; k < 48; ++k) {
        appendCycle(levels, cycle, ramp(kFullLevel, 26000, k, 48),
                    ramp(kFullLevel, 26000, k + 1, 48));
    }
    for (int k = 0; k < 64; ++k) {
        appendCycle(levels, cycle, 26000 - triangleAt(k, 64, 6000),
                    26000 - triangleAt(k + 1, 64, 6000));
    }
    return toSample(levels, 64 * kCycle, 64 * kCycle);
}

// The pitch falls from 160 Hz towards 45 Hz as its own envelope decays.
SampleRecipe kickInstrument() {
    constexpr int kLength = 1800;
    Levels levels;
    int sweep = 1 << 16;
    int amplitude = kFullLevel;
    std::uint32_t phase = 0;
    for (int i = 0; i < kLength; ++i) {
        const std::int64_t hertz16 = 45 * 16 + (static_cast<std::int64_t>(115 * 16) * sweep >> 16);
        levels.push_back(scale(sineLevel(phase), amplitude));
        phase += static_cast<std::uint32_t>(hertz16 * 0x10000 / (kRateC2 * 16));
        sweep = decay(sweep, 65300);
        amplitude = decay(amplitude, 65480);
    }
    fadeOut(levels, 400);
    return toSample(levels, 0, 0);
}

SampleRecipe snareInstrument() {
    constexpr int kLength = 2400;
    Lcg noise{0x5A4E};
    Levels levels;
    int toneAmplitude = 20000;
    int noiseAmplitude = 24000;
    std::uint32_t phase = 0;
    for (int i = 0; i < kLength; ++i) {
        const int level =
            scale(sineLevel(phase), toneAmplitude) + scale(noise.nextLevel(), noiseAmplitude);
        levels.push_back(std::clamp(level, -kFullLevel, kFullLevel));
        phase += static_cast<std::uint32_t>(190 * 0x10000 / kRateC2);
        toneAmplitude = decay(toneAmplitude, 65300);
        noiseAmplitude = decay(noiseAmplitude, 65460);
    }
    fadeOut(levels, 300);
    return toSample(levels, 0, 0);
}

// The difference of successive noise values keeps only the hiss.
SampleRecipe hatInstrument() {
    constexpr int kLength = 1000;
    Lcg noise{0x4A7};
    Levels levels;
    int amplitude = 30000;
    int previous = 0;
    for (int i = 0; i < kLength; ++i) {
        const int current = noise.nextLevel();
        levels.push_back(scale((current - previous) / 2, amplitude));
        previous = current;
        amplitude = decay(amplitude, 65200);
    }
    fadeOut(levels, 100);
    return toSample(levels, 0, 0);
}

}  // namespace quillfern::modbuild
