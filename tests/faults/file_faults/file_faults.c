/* The one library the tests preload into the program. It counts the
 * program's own calls of the C library's file functions and fails the
 * chosen ones, and it can record what the program draws on its terminal.
 *
 *   QUILLFERN_FAULTS          rules separated by commas, each FUNCTION:N:CODE
 *                             (the N-th call of FUNCTION fails with CODE) or
 *                             FUNCTION:N+:CODE (that call and every later
 *                             one). CODE is an errno name (EIO), a number,
 *                             "short": a read, write or copy moves half the
 *                             bytes asked (a call for one byte is left alone),
 *                             or "end": it moves nothing and answers 0, as a
 *                             read at the end of a file does.
 *   QUILLFERN_FAULT_LOG       a file that gets "fired FUNCTION N CODE" as each
 *                             fault fires, and "calls FUNCTION COUNT" for each
 *                             function called, when the program exits.
 *   QUILLFERN_FAULT_TRACE     when set, the log also gets "call FUNCTION N" for
 *                             every call counted, as it is made, followed by
 *                             the path where the call's first argument is one.
 *   QUILLFERN_TERMINAL_LOG    a file that gets every write() to a terminal as
 *                             one record: a line with the time (the monotonic
 *                             clock, in nanoseconds) and the number of bytes
 *                             the terminal took, then those bytes. Each
 *                             drawing of the screen is one write, so a test
 *                             sees every state drawn, whatever a terminal's
 *                             reader made of them.
 *
 * Only the program's own calls count: one from another library (the sound
 * library, say) passes through uncounted, and so does a call on standard
 * input, output or error, which belong to the terminal and the tests. The
 * variants of a function (stat, stat64, __xstat; read, __read_chk; the
 * 64-bit names) count as that function. A failed call does nothing, except
 * close, which frees the descriptor as Linux does whatever close reports. */
#undef _FORTIFY_SOURCE
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <link.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

/* ---- the functions, counted by their plain names ---------------------- */

enum function {
    F_OPEN,
    F_OPENAT,
    F_CLOSE,
    F_READ,
    F_PREAD,
    F_WRITE,
    F_PWRITE,
    F_LSEEK,
    F_FSTAT,
    F_STAT,
    F_LSTAT,
    F_FSTATAT,
    F_STATX,
    F_ACCESS,
    F_FACCESSAT,
    F_OPENDIR,
    F_FDOPENDIR,
    F_READDIR,
    F_CLOSEDIR,
    F_REALPATH,
    F_GETCWD,
    F_PATHCONF,
    F_FPATHCONF,
    F_STATVFS,
    F_FSTATVFS,
    F_FSYNC,
    F_FDATASYNC,
    F_SYNC_FILE_RANGE,
    F_RENAME,
    F_RENAMEAT,
    F_RENAMEAT2,
    F_LINK,
    F_LINKAT,
    F_UNLINK,
    F_UNLINKAT,
    F_FCHMOD,
    F_CHMOD,
    F_FCHOWN,
    F_CHOWN,
    F_LCHOWN,
    F_LISTXATTR,
    F_LLISTXATTR,
    F_FLISTXATTR,
    F_GETXATTR,
    F_LGETXATTR,
    F_FGETXATTR,
    F_SETXATTR,
    F_LSETXATTR,
    F_FSETXATTR,
    F_COPY_FILE_RANGE,
    F_SENDFILE,
    F_SPLICE,
    F_FCNTL,
    F_FTRUNCATE,
    F_FLOCK,
    F_READLINK,
    F_COUNT
};

static const char* const names[F_COUNT] = {
    "open",      "openat",     "close",           "read",      "pread",
    "write",     "pwrite",     "lseek",           "fstat",     "stat",
    "lstat",     "fstatat",    "statx",           "access",    "faccessat",
    "opendir",   "fdopendir",  "readdir",         "closedir",  "realpath",
    "getcwd",    "pathconf",   "fpathconf",       "statvfs",   "fstatvfs",
    "fsync",     "fdatasync",  "sync_file_range", "rename",    "renameat",
    "renameat2", "link",       "linkat",          "unlink",    "unlinkat",
    "fchmod",    "chmod",      "fchown",          "chown",     "lchown",
    "listxattr", "llistxattr", "flistxattr",      "getxattr",  "lgetxattr",
    "fgetxattr", "setxattr",   "lsetxattr",       "fsetxattr", "copy_file_range",
    "sendfile",  "splice",     "fcntl",           "ftruncate", "flock",
    "readlink"};

static unsigned long calls[F_COUNT];

/* ---- the rules ---------------------------------------------------------- */

#define SHORT_COUNT (-1)
#define END_OF_FILE (-2)
#define MAX_RULES 8

struct rule {
    int function;
    unsigned long call;
    int from_then_on;
    int code; /* an errno, SHORT_COUNT or END_OF_FILE */
};

static struct rule rules[MAX_RULES];
static int rule_count;
static char terminal_log_path[4096];
static char log_path[4096];
static int tracing;

static const struct {
    const char* name;
    int code;
} codes[] = {
    {"EIO", EIO},
    {"ENOSPC", ENOSPC},
    {"EINTR", EINTR},
    {"EDQUOT", EDQUOT},
    {"EROFS", EROFS},
    {"ENOMEM", ENOMEM},
    {"EAGAIN", EAGAIN},
    {"EINVAL", EINVAL},
    {"EACCES", EACCES},
    {"EPERM", EPERM},
    {"ENOENT", ENOENT},
    {"ENOTDIR", ENOTDIR},
    {"ELOOP", ELOOP},
    {"EEXIST", EEXIST},
    {"EMFILE", EMFILE},
    {"ENFILE", ENFILE},
    {"EBADF", EBADF},
    {"EXDEV", EXDEV},
    {"EBUSY", EBUSY},
    {"ETXTBSY", ETXTBSY},
    {"EFBIG", EFBIG},
    {"ENOSYS", ENOSYS},
    {"ENOTSUP", ENOTSUP},
    {"EOPNOTSUPP", EOPNOTSUPP},
    {"ERANGE", ERANGE},
    {"E2BIG", E2BIG},
    {"ENODATA", ENODATA},
    {"EOVERFLOW", EOVERFLOW},
    {"ESPIPE", ESPIPE},
    {"EISDIR", EISDIR},
    {"EMLINK", EMLINK},
    {"ESTALE", ESTALE},
    {"ENXIO", ENXIO},
    {"ENODEV", ENODEV},
    {"ENOTEMPTY", ENOTEMPTY},
    {"ENAMETOOLONG", ENAMETOOLONG},
    {"ENOLCK", ENOLCK},
};

static int code_named(const char* text) {
    if (strcmp(text, "short") == 0) {
        return SHORT_COUNT;
    }
    if (strcmp(text, "end") == 0) {
        return END_OF_FILE;
    }
    for (size_t i = 0; i < sizeof codes / sizeof codes[0]; ++i) {
        if (strcmp(codes[i].name, text) == 0) {
            return codes[i].code;
        }
    }
    return (int)strtol(text, NULL, 10);
}

static int function_named(const char* text) {
    for (int f = 0; f < F_COUNT; ++f) {
        if (strcmp(names[f], text) == 0) {
            return f;
        }
    }
    return -1;
}

/* "FUNCTION:N:CODE" or "FUNCTION:N+:CODE"; an unknown function is no rule. */
static void take_rule(char* text) {
    char* call = strchr(text, ':');
    char* code = call != NULL ? strchr(call + 1, ':') : NULL;
    if (code == NULL || rule_count == MAX_RULES) {
        return;
    }
    *call++ = '\0';
    *code++ = '\0';
    struct rule r = {function_named(text), strtoul(call, NULL, 10), strchr(call, '+') != NULL,
                     code_named(code)};
    if (r.function >= 0 && r.call > 0) {
        rules[rule_count++] = r;
    }
}

/* ---- which calls are the program's own ---------------------------------- */

static uintptr_t program_start;
static uintptr_t program_end;

/* The first object the loader lists is the program itself. */
static int note_program(struct dl_phdr_info* info, size_t size, void* data) {
    (void)size;
    (void)data;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)* segment = &info->dlpi_phdr[i];
        if (segment->p_type != PT_LOAD) {
            continue;
        }
        const uintptr_t start = info->dlpi_addr + segment->p_vaddr;
        const uintptr_t end = start + segment->p_memsz;
        if (program_start == 0 || start < program_start) {
            program_start = start;
        }
        if (end > program_end) {
            program_end = end;
        }
    }
    return 1;
}

/* ---- the log, written without any function this library stands in for -- */

static void append_to_log(const char* line) {
    if (log_path[0] == '\0') {
        return;
    }
    const int saved = errno;
    const long fd =
        syscall(SYS_openat, AT_FDCWD, log_path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd >= 0) {
        syscall(SYS_write, (int)fd, line, strlen(line));
        syscall(SYS_close, (int)fd);
    }
    errno = saved;
}

__attribute__((constructor)) static void start(void) {
    dl_iterate_phdr(note_program, NULL);
    const char* log = getenv("QUILLFERN_FAULT_LOG");
    if (log != NULL && strlen(log) < sizeof log_path) {
        strcpy(log_path, log);
    }
    const char* terminal_log = getenv("QUILLFERN_TERMINAL_LOG");
    if (terminal_log != NULL && strlen(terminal_log) < sizeof terminal_log_path) {
        strcpy(terminal_log_path, terminal_log);
    }
    tracing = getenv("QUILLFERN_FAULT_TRACE") != NULL;
    const char* faults = getenv("QUILLFERN_FAULTS");
    if (faults == NULL) {
        return;
    }
    char text[4096];
    snprintf(text, sizeof text, "%s", faults);
    char* saveptr = NULL;
    for (char* part = strtok_r(text, ",", &saveptr); part != NULL;
         part = strtok_r(NULL, ",", &saveptr)) {
        take_rule(part);
    }
}

__attribute__((destructor)) static void finish(void) {
    char line[128];
    for (int f = 0; f < F_COUNT; ++f) {
        if (calls[f] > 0) {
            snprintf(line, sizeof line, "calls %s %lu\n", names[f], calls[f]);
            append_to_log(line);
        }
    }
}

/* ---- the decision for one call ----------------------------------------- */

#define NO_DESCRIPTOR (-1000)
#define PASS 0

/* Counts the call when it is the program's own, on a path or on one of the
 * program's descriptors, and says how it goes: PASS, SHORT_COUNT,
 * END_OF_FILE, or the errno to fail it with. `path` (or NULL) is only for the trace. */
static int decide(int function, int fd, const char* path, const void* caller) {
    const uintptr_t from = (uintptr_t)caller;
    if (from < program_start || from >= program_end || (fd != NO_DESCRIPTOR && fd <= 2)) {
        return PASS;
    }
    const unsigned long call = ++calls[function];
    char line[4200];
    if (tracing) {
        snprintf(line, sizeof line, "call %s %lu%s%s\n", names[function], call,
                 path != NULL ? " " : "", path != NULL ? path : "");
        append_to_log(line);
    }
    for (int i = 0; i < rule_count; ++i) {
        const struct rule* r = &rules[i];
        if (r->function == function && (call == r->call || (r->from_then_on && call > r->call))) {
            snprintf(line, sizeof line, "fired %s %lu %d\n", names[function], call, r->code);
            append_to_log(line);
            return r->code;
        }
    }
    return PASS;
}

/* The half of `count` that a short call moves; `count` itself where one
 * byte cannot be cut. */
static size_t shortened(size_t count) { return count > 1 ? count / 2 : count; }

/* Appends all of `bytes` to `fd` past every interposed function. */
static void put_all(int fd, const char* bytes, size_t count) {
    while (count > 0) {
        const long n = syscall(SYS_write, fd, bytes, count);
        if (n <= 0) {
            return;
        }
        bytes += n;
        count -= (size_t)n;
    }
}

/* One record of QUILLFERN_TERMINAL_LOG for a write the terminal took. */
static void record_terminal_write(int fd, const void* buffer, ssize_t written) {
    const int saved = errno;
    if (written > 0 && terminal_log_path[0] != '\0' && isatty(fd)) {
        const long log = syscall(SYS_openat, AT_FDCWD, terminal_log_path,
                                 O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (log >= 0) {
            struct timespec now;
            clock_gettime(CLOCK_MONOTONIC, &now);
            char header[64];
            const int length =
                snprintf(header, sizeof header, "%lld %zd\n",
                         (long long)now.tv_sec * 1000000000LL + now.tv_nsec, written);
            put_all((int)log, header, (size_t)length);
            put_all((int)log, buffer, (size_t)written);
            syscall(SYS_close, log);
        }
    }
    errno = saved;
}

/* The next definition of `name` after this library's: the C library's. */
#define NEXT(name)                                       \
    static __typeof__(&name) next_##name = NULL;         \
    if (next_##name == NULL) {                           \
        *(void**)&next_##name = dlsym(RTLD_NEXT, #name); \
    }

/* Fails the call as `decision` says (evaluated once), with the failure
 * value `failed`. */
#define FAIL_IF_CHOSEN(decision, failed) \
    {                                    \
        const int chosen_ = (decision);  \
        if (chosen_ > 0) {               \
            errno = chosen_;             \
            return failed;               \
        }                                \
    }

#define CALLER __builtin_return_address(0)

/* A function on a path (or a DIR) returning `ret`, -1 or NULL on failure. */
#define PATH_CALL(ret, failed, function, name, params, args)                  \
    ret name params {                                                         \
        NEXT(name)                                                            \
        FAIL_IF_CHOSEN(decide(function, NO_DESCRIPTOR, NULL, CALLER), failed) \
        return next_##name args;                                              \
    }

/* The same for a function whose first argument is the path `path`. */
#define NAMED_CALL(ret, failed, function, name, params, args)                 \
    ret name params {                                                         \
        NEXT(name)                                                            \
        FAIL_IF_CHOSEN(decide(function, NO_DESCRIPTOR, path, CALLER), failed) \
        return next_##name args;                                              \
    }

/* The same on a descriptor `fd`. */
#define FD_CALL(ret, failed, function, name, params, args)         \
    ret name params {                                              \
        NEXT(name)                                                 \
        FAIL_IF_CHOSEN(decide(function, fd, NULL, CALLER), failed) \
        return next_##name args;                                   \
    }

/* A read or write-like call on `fd` moving `count` bytes, which may also be
 * cut short. */
#define COUNT_CALL(function, name, params, args)                 \
    ssize_t name params {                                        \
        NEXT(name)                                               \
        const int decision = decide(function, fd, NULL, CALLER); \
        FAIL_IF_CHOSEN(decision, -1)                             \
        if (decision == END_OF_FILE) {                           \
            return 0;                                            \
        }                                                        \
        if (decision == SHORT_COUNT) {                           \
            count = shortened(count);                            \
        }                                                        \
        return next_##name args;                                 \
    }

/* ---- opening and closing ------------------------------------------------ */

/* The mode that open's third argument carries when the flags create. */
#define MODE_ARGUMENT(flags, mode)                               \
    mode_t mode = 0;                                             \
    if (((flags)&O_CREAT) || ((flags)&O_TMPFILE) == O_TMPFILE) { \
        va_list arguments;                                       \
        va_start(arguments, flags);                              \
        mode = (mode_t)va_arg(arguments, unsigned int);          \
        va_end(arguments);                                       \
    }

#define OPEN_CALL(name)                                                 \
    int name(const char* path, int flags, ...) {                        \
        MODE_ARGUMENT(flags, mode)                                      \
        NEXT(name)                                                      \
        FAIL_IF_CHOSEN(decide(F_OPEN, NO_DESCRIPTOR, path, CALLER), -1) \
        return next_##name(path, flags, mode);                          \
    }
OPEN_CALL(open)
OPEN_CALL(open64)

#define OPENAT_CALL(name)                                                 \
    int name(int dirfd, const char* path, int flags, ...) {               \
        MODE_ARGUMENT(flags, mode)                                        \
        NEXT(name)                                                        \
        FAIL_IF_CHOSEN(decide(F_OPENAT, NO_DESCRIPTOR, path, CALLER), -1) \
        return next_##name(dirfd, path, flags, mode);                     \
    }
OPENAT_CALL(openat)
OPENAT_CALL(openat64)

int __open_2(const char* path, int flags);
int __open64_2(const char* path, int flags);
int __openat_2(int dirfd, const char* path, int flags);
int __openat64_2(int dirfd, const char* path, int flags);
PATH_CALL(int, -1, F_OPEN, __open_2, (const char* path, int flags), (path, flags))
PATH_CALL(int, -1, F_OPEN, __open64_2, (const char* path, int flags), (path, flags))
PATH_CALL(int, -1, F_OPENAT, __openat_2, (int dirfd, const char* path, int flags),
          (dirfd, path, flags))
PATH_CALL(int, -1, F_OPENAT, __openat64_2, (int dirfd, const char* path, int flags),
          (dirfd, path, flags))

int close(int fd) {
    NEXT(close)
    const int decision = decide(F_CLOSE, fd, NULL, CALLER);
    const int result = next_close(fd);
    FAIL_IF_CHOSEN(decision, -1)
    return result;
}

/* ---- reading and writing ------------------------------------------------ */

COUNT_CALL(F_READ, read, (int fd, void* buffer, size_t count), (fd, buffer, count))
COUNT_CALL(F_PREAD, pread, (int fd, void* buffer, size_t count, off_t offset),
           (fd, buffer, count, offset))
COUNT_CALL(F_PREAD, pread64, (int fd, void* buffer, size_t count, off64_t offset),
           (fd, buffer, count, offset))
/* write is where the drawings on the terminal are recorded, too. */
ssize_t write(int fd, const void* buffer, size_t count) {
    NEXT(write)
    const int decision = decide(F_WRITE, fd, NULL, CALLER);
    FAIL_IF_CHOSEN(decision, -1)
    if (decision == END_OF_FILE) {
        return 0;
    }
    if (decision == SHORT_COUNT) {
        count = shortened(count);
    }
    const ssize_t written = next_write(fd, buffer, count);
    record_terminal_write(fd, buffer, written);
    return written;
}
COUNT_CALL(F_PWRITE, pwrite, (int fd, const void* buffer, size_t count, off_t offset),
           (fd, buffer, count, offset))
COUNT_CALL(F_PWRITE, pwrite64, (int fd, const void* buffer, size_t count, off64_t offset),
           (fd, buffer, count, offset))

ssize_t __read_chk(int fd, void* buffer, size_t count, size_t size);
ssize_t __pread_chk(int fd, void* buffer, size_t count, off_t offset, size_t size);
ssize_t __pread64_chk(int fd, void* buffer, size_t count, off64_t offset, size_t size);
COUNT_CALL(F_READ, __read_chk, (int fd, void* buffer, size_t count, size_t size),
           (fd, buffer, count, size))
COUNT_CALL(F_PREAD, __pread_chk, (int fd, void* buffer, size_t count, off_t offset, size_t size),
           (fd, buffer, count, offset, size))
COUNT_CALL(F_PREAD, __pread64_chk,
           (int fd, void* buffer, size_t count, off64_t offset, size_t size),
           (fd, buffer, count, offset, size))

ssize_t copy_file_range(int fd, off64_t* in, int out, off64_t* outOffset, size_t count,
                        unsigned int flags) {
    NEXT(copy_file_range)
    const int decision = decide(F_COPY_FILE_RANGE, out > 2 ? fd : out, NULL, CALLER);
    FAIL_IF_CHOSEN(decision, -1)
    if (decision == END_OF_FILE) {
        return 0;
    }
    if (decision == SHORT_COUNT) {
        count = shortened(count);
    }
    return next_copy_file_range(fd, in, out, outOffset, count, flags);
}

/* A splice names its file by the end that has an offset: the source on the
 * way into the program's pipe, the output on the way out of it. */
ssize_t splice(int fdIn, off64_t* offIn, int fdOut, off64_t* offOut, size_t count,
               unsigned int flags) {
    NEXT(splice)
    const int decision = decide(F_SPLICE, offIn != NULL ? fdIn : fdOut, NULL, CALLER);
    FAIL_IF_CHOSEN(decision, -1)
    if (decision == END_OF_FILE) {
        return 0;
    }
    if (decision == SHORT_COUNT) {
        count = shortened(count);
    }
    return next_splice(fdIn, offIn, fdOut, offOut, count, flags);
}

#define SENDFILE_CALL(name, offset_type)                                         \
    ssize_t name(int fd, int in, offset_type* offset, size_t count) {            \
        NEXT(name)                                                               \
        const int decision = decide(F_SENDFILE, in > 2 ? fd : in, NULL, CALLER); \
        FAIL_IF_CHOSEN(decision, -1)                                             \
        if (decision == END_OF_FILE) {                                           \
            return 0;                                                            \
        }                                                                        \
        if (decision == SHORT_COUNT) {                                           \
            count = shortened(count);                                            \
        }                                                                        \
        return next_##name(fd, in, offset, count);                               \
    }
SENDFILE_CALL(sendfile, off_t)
SENDFILE_CALL(sendfile64, off64_t)

FD_CALL(off_t, -1, F_LSEEK, lseek, (int fd, off_t offset, int whence), (fd, offset, whence))
FD_CALL(off64_t, -1, F_LSEEK, lseek64, (int fd, off64_t offset, int whence), (fd, offset, whence))
FD_CALL(int, -1, F_FTRUNCATE, ftruncate, (int fd, off_t length), (fd, length))
FD_CALL(int, -1, F_FTRUNCATE, ftruncate64, (int fd, off64_t length), (fd, length))
FD_CALL(int, -1, F_FSYNC, fsync, (int fd), (fd))
FD_CALL(int, -1, F_FDATASYNC, fdatasync, (int fd), (fd))
FD_CALL(int, -1, F_SYNC_FILE_RANGE, sync_file_range,
        (int fd, off64_t offset, off64_t count, unsigned int flags), (fd, offset, count, flags))

#define FCNTL_CALL(name)                                           \
    int name(int fd, int command, ...) {                           \
        va_list arguments;                                         \
        va_start(arguments, command);                              \
        unsigned long argument = va_arg(arguments, unsigned long); \
        va_end(arguments);                                         \
        NEXT(name)                                                 \
        FAIL_IF_CHOSEN(decide(F_FCNTL, fd, NULL, CALLER), -1)      \
        return next_##name(fd, command, argument);                 \
    }
FCNTL_CALL(fcntl)
FCNTL_CALL(fcntl64)
FD_CALL(int, -1, F_FLOCK, flock, (int fd, int operation), (fd, operation))

/* ---- what a name stands for -------------------------------------------- */

int __xstat(int version, const char* path, struct stat* info);
int __xstat64(int version, const char* path, struct stat64* info);
int __lxstat(int version, const char* path, struct stat* info);
int __lxstat64(int version, const char* path, struct stat64* info);
int __fxstat(int version, int fd, struct stat* info);
int __fxstat64(int version, int fd, struct stat64* info);
int __fxstatat(int version, int dirfd, const char* path, struct stat* info, int flags);
int __fxstatat64(int version, int dirfd, const char* path, struct stat64* info, int flags);

NAMED_CALL(int, -1, F_STAT, stat, (const char* path, struct stat* info), (path, info))
NAMED_CALL(int, -1, F_STAT, stat64, (const char* path, struct stat64* info), (path, info))
PATH_CALL(int, -1, F_STAT, __xstat, (int version, const char* path, struct stat* info),
          (version, path, info))
PATH_CALL(int, -1, F_STAT, __xstat64, (int version, const char* path, struct stat64* info),
          (version, path, info))
NAMED_CALL(int, -1, F_LSTAT, lstat, (const char* path, struct stat* info), (path, info))
NAMED_CALL(int, -1, F_LSTAT, lstat64, (const char* path, struct stat64* info), (path, info))
PATH_CALL(int, -1, F_LSTAT, __lxstat, (int version, const char* path, struct stat* info),
          (version, path, info))
PATH_CALL(int, -1, F_LSTAT, __lxstat64, (int version, const char* path, struct stat64* info),
          (version, path, info))
FD_CALL(int, -1, F_FSTAT, fstat, (int fd, struct stat* info), (fd, info))
FD_CALL(int, -1, F_FSTAT, fstat64, (int fd, struct stat64* info), (fd, info))
FD_CALL(int, -1, F_FSTAT, __fxstat, (int version, int fd, struct stat* info), (version, fd, info))
FD_CALL(int, -1, F_FSTAT, __fxstat64, (int version, int fd, struct stat64* info),
        (version, fd, info))
PATH_CALL(int, -1, F_FSTATAT, fstatat, (int dirfd, const char* path, struct stat* info, int flags),
          (dirfd, path, info, flags))
PATH_CALL(int, -1, F_FSTATAT, fstatat64,
          (int dirfd, const char* path, struct stat64* info, int flags), (dirfd, path, info, flags))
PATH_CALL(int, -1, F_FSTATAT, __fxstatat,
          (int version, int dirfd, const char* path, struct stat* info, int flags),
          (version, dirfd, path, info, flags))
PATH_CALL(int, -1, F_FSTATAT, __fxstatat64,
          (int version, int dirfd, const char* path, struct stat64* info, int flags),
          (version, dirfd, path, info, flags))
PATH_CALL(int, -1, F_STATX, statx,
          (int dirfd, const char* path, int flags, unsigned int mask, struct statx* info),
          (dirfd, path, flags, mask, info))
NAMED_CALL(int, -1, F_ACCESS, access, (const char* path, int mode), (path, mode))
PATH_CALL(int, -1, F_FACCESSAT, faccessat, (int dirfd, const char* path, int mode, int flags),
          (dirfd, path, mode, flags))

NAMED_CALL(DIR*, NULL, F_OPENDIR, opendir, (const char* path), (path))
FD_CALL(DIR*, NULL, F_FDOPENDIR, fdopendir, (int fd), (fd))
PATH_CALL(struct dirent*, NULL, F_READDIR, readdir, (DIR * directory), (directory))
PATH_CALL(struct dirent64*, NULL, F_READDIR, readdir64, (DIR * directory), (directory))
PATH_CALL(int, -1, F_CLOSEDIR, closedir, (DIR * directory), (directory))

char* __realpath_chk(const char* path, char* resolved, size_t size);
char* __getcwd_chk(char* buffer, size_t size, size_t buffer_size);
NAMED_CALL(char*, NULL, F_REALPATH, realpath, (const char* path, char* resolved), (path, resolved))
PATH_CALL(char*, NULL, F_REALPATH, __realpath_chk, (const char* path, char* resolved, size_t size),
          (path, resolved, size))
PATH_CALL(char*, NULL, F_GETCWD, getcwd, (char* buffer, size_t size), (buffer, size))
PATH_CALL(char*, NULL, F_GETCWD, __getcwd_chk, (char* buffer, size_t size, size_t buffer_size),
          (buffer, size, buffer_size))
NAMED_CALL(ssize_t, -1, F_READLINK, readlink, (const char* path, char* buffer, size_t size),
           (path, buffer, size))
NAMED_CALL(long, -1, F_PATHCONF, pathconf, (const char* path, int name), (path, name))
FD_CALL(long, -1, F_FPATHCONF, fpathconf, (int fd, int name), (fd, name))
NAMED_CALL(int, -1, F_STATVFS, statvfs, (const char* path, struct statvfs* info), (path, info))
NAMED_CALL(int, -1, F_STATVFS, statvfs64, (const char* path, struct statvfs64* info), (path, info))
FD_CALL(int, -1, F_FSTATVFS, fstatvfs, (int fd, struct statvfs* info), (fd, info))
FD_CALL(int, -1, F_FSTATVFS, fstatvfs64, (int fd, struct statvfs64* info), (fd, info))

/* ---- names made, moved and removed -------------------------------------- */

NAMED_CALL(int, -1, F_RENAME, rename, (const char* path, const char* to), (path, to))
PATH_CALL(int, -1, F_RENAMEAT, renameat, (int fromDir, const char* from, int toDir, const char* to),
          (fromDir, from, toDir, to))
PATH_CALL(int, -1, F_RENAMEAT2, renameat2,
          (int fromDir, const char* from, int toDir, const char* to, unsigned int flags),
          (fromDir, from, toDir, to, flags))
NAMED_CALL(int, -1, F_LINK, link, (const char* path, const char* to), (path, to))
PATH_CALL(int, -1, F_LINKAT, linkat,
          (int fromDir, const char* from, int toDir, const char* to, int flags),
          (fromDir, from, toDir, to, flags))
NAMED_CALL(int, -1, F_UNLINK, unlink, (const char* path), (path))
PATH_CALL(int, -1, F_UNLINKAT, unlinkat, (int dirfd, const char* path, int flags),
          (dirfd, path, flags))

/* ---- what a file carries ------------------------------------------------ */

FD_CALL(int, -1, F_FCHMOD, fchmod, (int fd, mode_t mode), (fd, mode))
NAMED_CALL(int, -1, F_CHMOD, chmod, (const char* path, mode_t mode), (path, mode))
FD_CALL(int, -1, F_FCHOWN, fchown, (int fd, uid_t owner, gid_t group), (fd, owner, group))
NAMED_CALL(int, -1, F_CHOWN, chown, (const char* path, uid_t owner, gid_t group),
           (path, owner, group))
NAMED_CALL(int, -1, F_LCHOWN, lchown, (const char* path, uid_t owner, gid_t group),
           (path, owner, group))
NAMED_CALL(ssize_t, -1, F_LISTXATTR, listxattr, (const char* path, char* list, size_t size),
           (path, list, size))
NAMED_CALL(ssize_t, -1, F_LLISTXATTR, llistxattr, (const char* path, char* list, size_t size),
           (path, list, size))
FD_CALL(ssize_t, -1, F_FLISTXATTR, flistxattr, (int fd, char* list, size_t size), (fd, list, size))
NAMED_CALL(ssize_t, -1, F_GETXATTR, getxattr,
           (const char* path, const char* name, void* value, size_t size),
           (path, name, value, size))
NAMED_CALL(ssize_t, -1, F_LGETXATTR, lgetxattr,
           (const char* path, const char* name, void* value, size_t size),
           (path, name, value, size))
FD_CALL(ssize_t, -1, F_FGETXATTR, fgetxattr, (int fd, const char* name, void* value, size_t size),
        (fd, name, value, size))
NAMED_CALL(int, -1, F_SETXATTR, setxattr,
           (const char* path, const char* name, const void* value, size_t size, int flags),
           (path, name, value, size, flags))
NAMED_CALL(int, -1, F_LSETXATTR, lsetxattr,
           (const char* path, const char* name, const void* value, size_t size, int flags),
           (path, name, value, size, flags))
FD_CALL(int, -1, F_FSETXATTR, fsetxattr,
        (int fd, const char* name, const void* value, size_t size, int flags),
        (fd, name, value, size, flags))
