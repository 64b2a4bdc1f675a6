// A pseudo-terminal for tests of what the program does to a terminal: the
// slave side stands for the program's terminal, the master side for the
// user typing and looking at it.
#pragma once

#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <string_view>

namespace quillfern::testing {

struct PtyPair {
    int master = -1;
    int slave = -1;

    PtyPair() { ::openpty(&master, &slave, nullptr, nullptr, nullptr); }
    ~PtyPair() {
        if (slave >= 0) {
            ::close(slave);
        }
        if (master >= 0) {
            ::close(master);
        }
    }
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool open() const { return master >= 0 && slave >= 0; }
};

inline void writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written <= 0) {
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

// Everything read from fd up to and including the first `wanted`. Gives up
// after a few seconds without a byte, so a fault fails the test instead of
// hanging it.
inline std::string readUntil(int fd, std::string_view wanted) {
    std::string seen;
    while (seen.find(wanted) == std::string::npos) {
        pollfd readable{fd, POLLIN, 0};
        if (::poll(&readable, 1, 5000) <= 0) {
            break;
        }
        char buffer[256];
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count <= 0) {
            break;
        }
        seen.append(buffer, static_cast<std::size_t>(count));
    }
    return seen;
}

inline termios attributesOf(int fd) {
    termios attributes{};
    ::tcgetattr(fd, &attributes);
    return attributes;
}

inline bool sameAttributes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
           cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

}  // namespace quillfern::testing
