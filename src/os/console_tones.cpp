/*
 * Plays each tone by giving the kernel's speaker driver a timer count, sleeping for the tone's
 * length and then sending count 0. Before that, chooseConsole looks for a descriptor that accepts
 * the tone ioctl, making its system calls through a ConsoleProbe. The choice carries ownership
 * along with the descriptor, so ConsoleTones closes a device opened for it but leaves the
 * program's output open.
 */
#include "os/console_tones.h"

#include <fcntl.h>
#include <linux/kd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <ctime>

#include "core/platform.h"

namespace quillfern {

namespace {

// The PC's timer input clock; the speaker's tone is this divided by the
// count the driver is given.
constexpr unsigned long kTimerClockHertz = 1193180;

class SystemConsoleProbe : public ConsoleProbe {
public:
    // KDGETMODE succeeds only on a virtual console, so a pipe, a file or a terminal emulator
    // answers false.
    bool isVirtualConsole(int fd) override {
        int mode = 0;
        return ::ioctl(fd, KDGETMODE, &mode) == 0;
    }
    bool canSound(int fd) override { return ::ioctl(fd, KIOCSOUND, 0) == 0; }
    int openDevice(const char* path) override {
        return ::open(path, O_WRONLY | O_NOCTTY | O_CLOEXEC);
    }
    void closeDevice(int fd) override { ::close(fd); }
};

timespec addSeconds(timespec start, double seconds) {
    const double whole = std::floor(seconds);
    start.tv_sec += static_cast<time_t>(whole);
    start.tv_nsec += static_cast<long>((seconds - whole) * 1e9);
    // One carry is enough, as both nanosecond parts are below a second: 0.7 s plus 1.5 s gives 1 s
    // and 1200000000 ns, which becomes 2 s and 200000000 ns.
    if (start.tv_nsec >= 1000000000L) {
        start.tv_sec += 1;
        start.tv_nsec -= 1000000000L;
    }
    return start;
}

// False when an interrupt cut the wait short.
bool sleepTicks(double ticks, Interrupts* interrupts) {
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline = addSeconds(deadline, ticks / kClockTicksPerSecond);
    // The deadline is absolute, so a sleep resumed after an unrelated signal still ends on time
    // instead of starting its full length again.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
        if (interrupts != nullptr && interrupts->pendingSignal() != 0) {
            return false;
        }
    }
    return true;
}

class ConsoleTones : public Tones {
public:
    ConsoleTones(ConsoleChoice choice, Interrupts* interrupts)
        : choice_(choice), interrupts_(interrupts) {}
    ~ConsoleTones() override {
        if (choice_.owned) {
            ::close(choice_.fd);
        }
    }
    // A copy would close an owned descriptor a second time.
    ConsoleTones(const ConsoleTones&) = delete;
    ConsoleTones& operator=(const ConsoleTones&) = delete;

    // The speaker is silenced after every tone, also one cut short, so it
    // never goes on sounding once the program has moved on.
    void play(std::span<const Tone> signal) override {
        for (const Tone& tone : signal) {
            // 440 Hz gives 1193180 / 440 = 2711; 0 Hz is a silent tone, kept away from the
            // division.
            const unsigned long count = tone.hertz == 0 ? 0 : kTimerClockHertz / tone.hertz;
            ::ioctl(choice_.fd, KIOCSOUND, count);
            const bool completed = sleepTicks(tone.ticks, interrupts_);
            ::ioctl(choice_.fd, KIOCSOUND, 0);
            if (!completed) {
                return;
            }
        }
    }

private:
    ConsoleChoice choice_;
    Interrupts* interrupts_;
};

}  // namespace

ConsoleChoice chooseConsole(int outputFd, ConsoleProbe& probe) {
    if (outputFd < 0 || !probe.isVirtualConsole(outputFd)) {
        return {};
    }
    if (probe.canSound(outputFd)) {
        return {outputFd, false};
    }
    constexpr std::array<const char*, 2> kDevices{"/dev/tty0", "/dev/console"};
    for (const char* path : kDevices) {
        const int fd = probe.openDevice(path);
        if (fd < 0) {
            continue;
        }
        if (probe.canSound(fd)) {
            return {fd, true};
        }
        // Closed before the next path is tried, since only a returned choice passes ownership on.
        probe.closeDevice(fd);
    }
    return {};
}

ConsoleProbe& systemConsoleProbe() {
    static SystemConsoleProbe probe;
    return probe;
}

std::unique_ptr<Tones> openConsoleTones(int outputFd, Interrupts* interrupts) {
    const ConsoleChoice choice = chooseConsole(outputFd, systemConsoleProbe());
    if (choice.fd < 0) {
        return nullptr;
    }
    return std::make_unique<ConsoleTones>(choice, interrupts);
}

}  // namespace quillfern
