/* Preloaded into the program by the interrupt runs: every write() or
 * pwrite() to a regular file first sleeps QUILLFERN_E2E_WRITE_DELAY_US microseconds
 * (default 20000), so a copy lasts long enough for a key to arrive in its
 * middle. Writes to terminals and pipes go through at once, so the screen
 * keeps up. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

typedef ssize_t (*write_function)(int, const void*, size_t);
typedef ssize_t (*pwrite_function)(int, const void*, size_t, off_t);

/* The POSIX way round the object-to-function pointer conversion. */
static void* next_symbol(const char* name) { return dlsym(RTLD_NEXT, name); }

static write_function real_write(void) {
    static write_function found = NULL;
    if (found == NULL) {
        *(void**)&found = next_symbol("write");
    }
    return found;
}

static pwrite_function real_pwrite(const char* name) {
    pwrite_function found = NULL;
    *(void**)&found = next_symbol(name);
    return found;
}

static long delay_micros(void) {
    const char* text = getenv("QUILLFERN_E2E_WRITE_DELAY_US");
    if (text == NULL || *text == '\0') {
        return 20000;
    }
    return strtol(text, NULL, 10);
}

static void pause_before_file_write(int fd) {
    struct stat info;
    const int saved = errno;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        const long micros = delay_micros();
        struct timespec wait = {micros / 1000000, (micros % 1000000) * 1000};
        /* A signal cuts the sleep short, as it would a slow disk's wait. */
        nanosleep(&wait, NULL);
    }
    errno = saved;
}

ssize_t write(int fd, const void* buffer, size_t count) {
    pause_before_file_write(fd);
    return real_write()(fd, buffer, count);
}

ssize_t pwrite(int fd, const void* buffer, size_t count, off_t offset) {
    pause_before_file_write(fd);
    return real_pwrite("pwrite")(fd, buffer, count, offset);
}

ssize_t pwrite64(int fd, const void* buffer, size_t count, off_t offset) {
    pause_before_file_write(fd);
    return real_pwrite("pwrite64")(fd, buffer, count, offset);
}
