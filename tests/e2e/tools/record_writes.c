/* Preloaded into the program by the runs that follow its progress: every
 * write() to a terminal is also appended to the file named by
 * QUILLFERN_E2E_WRITE_LOG, as one record: a line with the time (the
 * monotonic clock, in nanoseconds) and the number of bytes the terminal
 * took, then those bytes. Each drawing of the screen is one write, so the
 * test sees every state drawn, whatever a terminal's reader made of them. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

typedef ssize_t (*write_function)(int, const void*, size_t);

static write_function real_write(void) {
    static write_function found = NULL;
    if (found == NULL) {
        *(void**)&found = dlsym(RTLD_NEXT, "write");
    }
    return found;
}

static int log_fd(void) {
    static int fd = -2;
    if (fd == -2) {
        const char* path = getenv("QUILLFERN_E2E_WRITE_LOG");
        fd = path == NULL ? -1 : open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    }
    return fd;
}

static void put_all(int fd, const char* bytes, size_t count) {
    while (count > 0) {
        const ssize_t n = real_write()(fd, bytes, count);
        if (n <= 0) {
            return;
        }
        bytes += n;
        count -= (size_t)n;
    }
}

ssize_t write(int fd, const void* buffer, size_t count) {
    const ssize_t written = real_write()(fd, buffer, count);
    const int saved = errno;
    if (written > 0 && isatty(fd) && log_fd() >= 0) {
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        char header[64];
        const int length = snprintf(header, sizeof header, "%lld %zd\n",
                                    (long long)now.tv_sec * 1000000000LL + now.tv_nsec, written);
        put_all(log_fd(), header, (size_t)length);
        put_all(log_fd(), buffer, (size_t)written);
    }
    errno = saved;
    return written;
}
