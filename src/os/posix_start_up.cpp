#include "os/posix_start_up.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <new>

namespace quillfern {

namespace {

// Enough for an exception, a message on the screen, the closing steps
// and the screen's last update.
constexpr std::size_t kReserveBytes = 256 * 1024;

// Mapped apart from the heap and never touched, so that holding it costs
// no page until it is given back.
void* reserve = nullptr;

// Every failed allocation throws: after the first one there is nothing
// left to give back, and the run is ending anyway.
void giveBackAndThrow() {
    if (reserve != nullptr) {
        ::munmap(reserve, kReserveBytes);
    }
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
    void* mapped =
        ::mmap(nullptr, kReserveBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) {
        return false;
    }
    reserve = mapped;
    std::set_new_handler(giveBackAndThrow);
    return true;
}

}  // namespace quillfern
