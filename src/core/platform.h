// Everything a run needs from outside the program's logic. main() builds
// the real one; tests build one of fakes.
#pragma once

#include <cstdint>

#include "core/clock.h"

namespace quillfern {

class Console;
class Display;
class Keyboard;
class Tones;
class DiskServices;

// The bytes that can be set aside for a transfer buffer right now.
class BufferMemory {
public:
    virtual ~BufferMemory() = default;
    virtual std::uint32_t availableBufferMemory() = 0;
};

// Signals that ask the run to stop (SIGINT, SIGTERM, SIGHUP).
class Interrupts {
public:
    virtual ~Interrupts() = default;
    // The signal number that arrived, or 0.
    virtual int pendingSignal() = 0;
};

struct Platform {
    Console& console;
    Display& display;
    Keyboard& keyboard;
    Tones& tones;
    DiskServices& disk;
    BufferMemory& memory;
    Interrupts& interrupts;
    // Tests give a clock of their own, so that work sized by time comes
    // out the same in every run.
    Clock& clock = steadyClock();
};

}  // namespace quillfern
