#include "os/tone_selection.h"

#include <unistd.h>

#include "os/alsa_tones.h"
#include "os/bell_tones.h"
#include "os/console_tones.h"

namespace quillfern {

namespace {

// The sound library, its configuration and the device cost more than many
// whole runs; most runs end without a signal, or with their tones
// silenced, so the choice between ALSA and the bell is made only when the
// first signal is about to sound, and kept for the rest of the run.
class ToneOnDemand : public Tones {
public:
    ToneOnDemand(int outputFd, Interrupts* interrupts)
        : outputFd_(outputFd), interrupts_(interrupts) {}

    void play(std::span<const Tone> signal) override {
        if (!chosen_) {
            chosen_ = openAlsaTones(interrupts_);
        }
        if (!chosen_) {
            chosen_ = std::make_unique<BellTones>(bellTerminalFd(outputFd_, STDERR_FILENO));
        }
        chosen_->play(signal);
    }

private:
    int outputFd_;
    Interrupts* interrupts_;
    std::unique_ptr<Tones> chosen_;
};

}  // namespace

std::unique_ptr<Tones> makeSystemTones(int outputFd, Interrupts* interrupts) {
    if (std::unique_ptr<Tones> console = openConsoleTones(outputFd, interrupts)) {
        return console;
    }
    return std::make_unique<ToneOnDemand>(outputFd, interrupts);
}

}  // namespace quillfern
