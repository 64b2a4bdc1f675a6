// The tone generator: short square-wave tones measured in PC clock ticks.
#pragma once

#include <span>

namespace quillfern {

constexpr double kClockTicksPerSecond = 18.2;

struct Tone {
    unsigned hertz;
    double ticks;  // clock ticks of 1/18.2 s, fractions included
    friend bool operator==(const Tone&, const Tone&) = default;
};

class Tones {
public:
    virtual ~Tones() = default;
    // Plays one signal: its tones one after another, each starting when the
    // previous one has ended.
    virtual void play(std::span<const Tone> signal) = 0;
};

// No tone at all (-q, a listing): a signal neither sounds nor waits.
class Silence : public Tones {
public:
    void play(std::span<const Tone>) override {}
};

}  // namespace quillfern
