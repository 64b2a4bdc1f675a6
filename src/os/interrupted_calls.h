// The rule every file call of the program keeps: a call that a signal
// interrupted is made again, since it did nothing.
#pragma once

#include <cerrno>

namespace quillfern {

// Makes `call` (true when the system call succeeded) until a signal no
// longer interrupts it: 0 when it succeeded, else its errno.
template <typename Call>
int errnoOf(Call call) {
    for (;;) {
        if (call()) {
            return 0;
        }
        if (errno != EINTR) {
            return errno;
        }
    }
}

}  // namespace quillfern
