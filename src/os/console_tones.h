// Tones through the Linux console's own speaker driver, when the program
// runs on a virtual console.
#pragma once

#include <memory>
#include <span>

#include "core/tones.h"

namespace quillfern {

class Interrupts;

// The system calls behind the choice of a console device; tests replace
// them.
class ConsoleProbe {
public:
    virtual ~ConsoleProbe() = default;
    virtual bool isVirtualConsole(int fd) = 0;
    // Whether the tone ioctl is allowed on fd (tried by silencing it).
    virtual bool canSound(int fd) = 0;
    // -1 when it cannot be opened.
    virtual int openDevice(const char* path) = 0;
    virtual void closeDevice(int fd) = 0;
};

struct ConsoleChoice {
    int fd = -1;         // -1: no console tones
    bool owned = false;  // opened for the tones, to be closed with them
};

// The output itself when it is a virtual console that may sound; else,
// still only when the output is a virtual console, the first of
// /dev/tty0 and /dev/console that opens and may sound.
ConsoleChoice chooseConsole(int outputFd, ConsoleProbe& probe);

// The probe of the real system calls.
ConsoleProbe& systemConsoleProbe();

// Empty when the output is not a virtual console that can sound. The
// interrupts cut a tone short; nullptr when nothing does.
std::unique_ptr<Tones> openConsoleTones(int outputFd, Interrupts* interrupts);

}  // namespace quillfern
