/*
 * Picks the terminal descriptor to ring and writes one BEL byte to it, however many tones the
 * signal holds.
 */
#include "os/bell_tones.h"

#include <unistd.h>

#include <cerrno>

namespace quillfern {

int bellTerminalFd(int outputFd, int errorFd) {
    if (outputFd >= 0 && ::isatty(outputFd) == 1) {
        return outputFd;
    }
    if (errorFd >= 0 && ::isatty(errorFd) == 1) {
        return errorFd;
    }
    return -1;
}

void BellTones::play(std::span<const Tone> signal) {
    if (fd_ < 0 || signal.empty()) {
        return;
    }
    constexpr char kBell = '\a';
    // Only EINTR repeats the write; any other failure drops the bell.
    while (::write(fd_, &kBell, 1) < 0 && errno == EINTR) {
    }
}

}  // namespace quillfern
