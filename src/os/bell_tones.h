// The last resort for a signal: the terminal's bell, once per signal.
// Nothing waits, as the bell has no length of its own.
#pragma once

#include <span>

#include "core/tones.h"

namespace quillfern {

// The terminal to ring: the output if it is a terminal, else the error
// output if that is one, else -1 for none.
int bellTerminalFd(int outputFd, int errorFd);

class BellTones : public Tones {
public:
    // fd -1: the signals pass in silence.
    explicit BellTones(int fd) : fd_(fd) {}
    void play(std::span<const Tone> signal) override;

private:
    int fd_;
};

}  // namespace quillfern
