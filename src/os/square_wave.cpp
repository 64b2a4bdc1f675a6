#include "os/square_wave.h"

namespace quillfern {

// Rounded half away from zero, as llround would, without the maths library
// that the program would otherwise load on every start for this alone. The
// fraction is exact: a double less its whole part loses no bits.
std::size_t toneSampleCount(const Tone& tone, unsigned rate) {
    if (tone.ticks <= 0) {
        return 0;
    }
    const double exact = tone.ticks / kClockTicksPerSecond * rate;
    const auto whole = static_cast<std::size_t>(exact);
    return exact - static_cast<double>(whole) >= 0.5 ? whole + 1 : whole;
}

std::vector<std::int16_t> squareWave(std::span<const Tone> signal, unsigned rate) {
    std::vector<std::int16_t> samples;
    if (rate == 0) {
        return samples;
    }
    for (const Tone& tone : signal) {
        const std::size_t count = toneSampleCount(tone, rate);
        samples.reserve(samples.size() + count);
        for (std::size_t i = 0; i < count; ++i) {
            if (tone.hertz == 0) {
                samples.push_back(0);
                continue;
            }
            // Which half period sample i falls in, in whole numbers so the
            // edges land on the same samples on every machine.
            const std::uint64_t halfPeriods = std::uint64_t{i} * tone.hertz * 2 / rate;
            samples.push_back(halfPeriods % 2 == 0
                                  ? kSquareWaveAmplitude
                                  : static_cast<std::int16_t>(-kSquareWaveAmplitude));
        }
    }
    return samples;
}

}  // namespace quillfern
