#include "os/posix_start_up.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <new>

namespace quillfern {

namespace {

// Enough for an exception, a message on the screen, the closing steps
// and the screen's last update.
constexpr std::size_t kReserveBytes = 256 * 1024;

void* reserve = nullptr;

// Every failed allocation throws: after the first one there is nothing
// left to give back, and the run is ending anyway.
void giveBackAndThrow() {
    std::free(reserve);
    reserve = nullptr;
    throw std::bad_alloc();
}

}  // namespace

bool openClosedStandardDescriptors() {
    // In order, so that open() takes the lowest free number: the one closed.
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
            continue;
        }
        const int opened = ::open("/dev/null", O_RDWR);
        if (opened != fd) {
            if (opened >= 0) {
                ::close(opened);
            }
            return false;
        }
    }
    return true;
}

bool reserveMemoryForFailures() {
    reserve = std::malloc(kReserveBytes);
    if (reserve == nullptr) {
        return false;
    }
    std::set_new_handler(giveBackAndThrow);
    return true;
}

}  // namespace quillfern
