/* The floor that scripts/benchmark.sh measures quillfern against: a track
 * swap of a 31-sample four-track module into a new file done with as little
 * work as Linux allows, and nothing else. No screen, no questions, no
 * checks beyond what keeps the result safe:
 *
 *   header and patterns are read into memory at once and the two tracks'
 *   cells exchanged there; a work file is created exclusively beside the
 *   output and written in one write; the rest of the input is copied
 *   inside the kernel in large steps, each handed to the disk as soon as it
 *   is written; the work file is synced, renamed to the output, and the
 *   directory synced.
 *
 *   floor INPUT OUTPUT TRACK-A TRACK-B
 *
 * Exit status 0 on success, 1 on a failure (reported on stderr), 2 on a
 * wrong command line or an input that is no 31-sample module. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

enum {
    kHeaderSize = 1084,
    kSongLengthAt = 950,
    kOrderTableAt = 952,
    kOrderEntries = 128,
    kPatternSize = 1024,
    kRowSize = 16,
    kCellSize = 4,
    kMaxPatterns = 256,
};

/* Each step of the kernel copy, and how much is handed to the disk at a
 * time. */
static const size_t kCopyStep = (size_t)8 << 20;

static unsigned char image[kHeaderSize + kMaxPatterns * kPatternSize];

static int fail(const char* what, const char* name) {
    fprintf(stderr, "floor: %s %s: %s\n", what, name, strerror(errno));
    return 1;
}

/* Reads what the file holds of [offset, offset + size); the rest stays 0. */
static int readFully(int fd, unsigned char* into, size_t size, off_t offset) {
    size_t done = 0;
    while (done < size) {
        ssize_t n = pread(fd, into + done, size - done, offset + (off_t)done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        done += (size_t)n;
    }
    return 0;
}

static int writeFully(int fd, const unsigned char* from, size_t size) {
    size_t done = 0;
    while (done < size) {
        ssize_t n = write(fd, from + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return -1;
        done += (size_t)n;
    }
    return 0;
}

static void swapTracks(unsigned char* patterns, size_t count, int a, int b) {
    for (size_t row = 0; row < count * (kPatternSize / kRowSize); ++row) {
        unsigned char* cells = patterns + row * kRowSize;
        unsigned char held[kCellSize];
        memcpy(held, cells + (a - 1) * kCellSize, kCellSize);
        memcpy(cells + (a - 1) * kCellSize, cells + (b - 1) * kCellSize, kCellSize);
        memcpy(cells + (b - 1) * kCellSize, held, kCellSize);
    }
}

/* The rest of the input behind the patterns, inside the kernel. */
static int copyRest(int in, int out, off_t from, off_t length) {
    off_t written = from;
    while (from < length) {
        size_t step = (size_t)(length - from) < kCopyStep ? (size_t)(length - from) : kCopyStep;
        ssize_t n = copy_file_range(in, &from, out, NULL, step, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return -1;
        sync_file_range(out, written, n, SYNC_FILE_RANGE_WRITE);
        written += n;
    }
    return 0;
}

static int directoryOf(const char* path, char* into, size_t size) {
    const char* slash = strrchr(path, '/');
    if (slash == NULL) return snprintf(into, size, ".") < (int)size ? 0 : -1;
    size_t length = slash == path ? 1 : (size_t)(slash - path);
    if (length >= size) return -1;
    memcpy(into, path, length);
    into[length] = '\0';
    return 0;
}

int main(int argc, char** argv) {
    if (argc != 5) {
        fprintf(stderr, "usage: floor INPUT OUTPUT TRACK-A TRACK-B\n");
        return 2;
    }
    const char* input = argv[1];
    const char* output = argv[2];
    int a = atoi(argv[3]), b = atoi(argv[4]);
    if (a < 1 || a > 4 || b < 1 || b > 4 || a == b) return 2;

    int in = open(input, O_RDONLY | O_CLOEXEC);
    struct stat info;
    if (in < 0 || fstat(in, &info) != 0) return fail("cannot read", input);
    if (readFully(in, image, kHeaderSize, 0) != 0) return fail("cannot read", input);
    if (memcmp(image + 1080, "M.K.", 4) != 0) return 2;
    int highest = 0;
    int entries = image[kSongLengthAt] < kOrderEntries ? image[kSongLengthAt] : kOrderEntries;
    for (int i = 0; i < entries; ++i) {
        if (image[kOrderTableAt + i] > highest) highest = image[kOrderTableAt + i];
    }
    size_t patterns = (size_t)highest + 1;
    size_t front = kHeaderSize + patterns * kPatternSize;
    if (readFully(in, image + kHeaderSize, front - kHeaderSize, kHeaderSize) != 0)
        return fail("cannot read", input);
    swapTracks(image + kHeaderSize, patterns, a, b);

    char work[4096];
    char directory[4096];
    if (snprintf(work, sizeof work, "%s.floor-work", output) >= (int)sizeof work ||
        directoryOf(output, directory, sizeof directory) != 0) {
        errno = ENAMETOOLONG;
        return fail("cannot name", output);
    }
    int out = open(work, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (out < 0) return fail("cannot create", work);
    if (writeFully(out, image, front) != 0 ||
        ((off_t)front < info.st_size && copyRest(in, out, (off_t)front, info.st_size) != 0) ||
        fsync(out) != 0 || close(out) != 0) {
        int error = errno;
        unlink(work);
        errno = error;
        return fail("cannot write", work);
    }
    close(in);
    if (rename(work, output) != 0) {
        int error = errno;
        unlink(work);
        errno = error;
        return fail("cannot rename to", output);
    }
    int dir = open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0 || fsync(dir) != 0) return fail("cannot sync", directory);
    close(dir);
    return 0;
}
