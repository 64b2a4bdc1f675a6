#include "os/input_leases.h"

#include <fcntl.h>

#include <array>
#include <atomic>
#include <cerrno>

namespace quillfern {

namespace {

// A run reads one input, opened at most twice; a few places are plenty.
constexpr std::size_t kLeases = 4;

struct LeaseSlot {
    std::atomic<int> fd{-1};
    std::atomic<bool> broken{false};
};

std::array<LeaseSlot, kLeases> slots;
std::atomic<bool> breaksCaught{false};

LeaseSlot* slotOf(int fd) {
    for (LeaseSlot& slot : slots) {
        if (slot.fd.load() == fd) {
            return &slot;
        }
    }
    return nullptr;
}

int fcntlRetrying(int fd, int command, long argument) {
    int result = -1;
    do {
        result = ::fcntl(fd, command, argument);
    } while (result < 0 && errno == EINTR);
    return result;
}

}  // namespace

void setLeaseBreaksCaught(bool caught) { breaksCaught.store(caught); }

bool takeReadLease(int fd) {
    if (!breaksCaught.load() || fd < 0) {
        return false;
    }
    LeaseSlot* slot = slotOf(-1);
    if (slot == nullptr) {
        return false;
    }
    // The slot is filled before the lease exists, so that a break that
    // comes at once finds it.
    slot->broken.store(false);
    slot->fd.store(fd);
    const int savedErrno = errno;
    const bool granted =
        fcntlRetrying(fd, F_SETSIG, SIGIO) == 0 && fcntlRetrying(fd, F_SETLEASE, F_RDLCK) == 0;
    errno = savedErrno;
    if (!granted) {
        slot->fd.store(-1);
    }
    return granted;
}

bool leaseBroken(int fd) {
    const LeaseSlot* slot = slotOf(fd);
    return slot != nullptr && slot->broken.load();
}

void giveUpLease(int fd) {
    LeaseSlot* slot = slotOf(fd);
    if (slot == nullptr) {
        return;
    }
    const int savedErrno = errno;
    fcntlRetrying(fd, F_SETLEASE, F_UNLCK);
    errno = savedErrno;
    slot->fd.store(-1);
}

bool answerLeaseBreak(const siginfo_t* info) {
    // Only the kernel sends a positive code, and a lease break always
    // names the descriptor its lease was taken on.
    if (info == nullptr || info->si_code <= 0 || info->si_fd < 0) {
        return false;
    }
    LeaseSlot* slot = slotOf(info->si_fd);
    if (slot == nullptr) {
        return false;
    }
    const int savedErrno = errno;
    ::fcntl(info->si_fd, F_SETLEASE, F_UNLCK);
    errno = savedErrno;
    slot->broken.store(true);
    return true;
}

}  // namespace quillfern
