/* Times commands in alternation, for scripts/benchmark.sh: every round runs
 * each command once, started directly (posix_spawn, no shell between) with
 * stdin, stdout and stderr on /dev/null, and the order turns by one
 * command from each round to the next, so that none always runs first
 * after the others. Before each run the files given with -c are removed,
 * untimed, so that every run starts with no output present.
 *
 *   alternate [-r ROUNDS] [-w WARMUP] [-c FILE]... -- COMMAND... [:: COMMAND...]...
 *
 * Prints one line for each timed run: the round, the command's number from
 * 0 in the order given, its wall-clock time and its processor time (user
 * and system, the child's own) in seconds. The warm-up rounds go first
 * and are not printed. Exit status 1 when a command fails (its status on
 * stderr), 2 on a wrong command line. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

enum { kMaxCommands = 16, kMaxCleaned = 16 };

struct Timing {
    double wall;
    double cpu;
};

static double seconds(struct timespec t) { return (double)t.tv_sec + (double)t.tv_nsec / 1e9; }

static double cpuSeconds(const struct rusage* usage) {
    return (double)usage->ru_utime.tv_sec + (double)usage->ru_utime.tv_usec / 1e6 +
           (double)usage->ru_stime.tv_sec + (double)usage->ru_stime.tv_usec / 1e6;
}

static int usage(void) {
    fprintf(stderr,
            "usage: alternate [-r ROUNDS] [-w WARMUP] [-c FILE]... -- COMMAND... [:: COMMAND...]...\n");
    return 2;
}

/* One run of `argv`: 0 and its times, or -1 when it could not start or did
 * not exit with 0. */
static int runOnce(char** argv, char** cleaned, int cleanCount, struct Timing* timing) {
    for (int i = 0; i < cleanCount; ++i) {
        if (unlink(cleaned[i]) != 0 && errno != ENOENT) {
            fprintf(stderr, "alternate: cannot remove %s: %s\n", cleaned[i], strerror(errno));
            return -1;
        }
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    struct timespec start;
    struct timespec end;
    pid_t child = 0;
    clock_gettime(CLOCK_MONOTONIC, &start);
    const int error = posix_spawn(&child, argv[0], &actions, NULL, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        fprintf(stderr, "alternate: cannot start %s: %s\n", argv[0], strerror(error));
        return -1;
    }
    int status = 0;
    struct rusage used;
    while (wait4(child, &status, 0, &used) < 0) {
        if (errno != EINTR) {
            fprintf(stderr, "alternate: wait4: %s\n", strerror(errno));
            return -1;
        }
    }
    clock_gettime(CLOCK_MONOTONIC, &end);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fprintf(stderr, "alternate: %s ended with status 0x%x\n", argv[0], status);
        return -1;
    }
    timing->wall = seconds(end) - seconds(start);
    timing->cpu = cpuSeconds(&used);
    return 0;
}

int main(int argc, char** argv) {
    int rounds = 10;
    int warmup = 1;
    char* cleaned[kMaxCleaned];
    int cleanCount = 0;
    int option;
    while ((option = getopt(argc, argv, "+r:w:c:")) != -1) {
        if (option == 'r') {
            rounds = atoi(optarg);
        } else if (option == 'w') {
            warmup = atoi(optarg);
        } else if (option == 'c' && cleanCount < kMaxCleaned) {
            cleaned[cleanCount++] = optarg;
        } else {
            return usage();
        }
    }
    /* The commands, each a run of words up to "::" or the end, split in
     * place. */
    char** commands[kMaxCommands];
    int count = 0;
    for (int i = optind; i < argc && count < kMaxCommands;) {
        commands[count++] = &argv[i];
        while (i < argc && strcmp(argv[i], "::") != 0) {
            ++i;
        }
        if (i < argc) {
            argv[i++] = NULL;
        }
    }
    if (count == 0 || rounds < 1 || warmup < 0) {
        return usage();
    }
    for (int round = -warmup; round < rounds; ++round) {
        const int first = (round + warmup) % count;
        for (int k = 0; k < count; ++k) {
            const int command = (first + k) % count;
            struct Timing timing;
            if (runOnce(commands[command], cleaned, cleanCount, &timing) != 0) {
                return 1;
            }
            if (round >= 0) {
                printf("%d %d %.9f %.9f\n", round, command, timing.wall, timing.cpu);
            }
        }
    }
    return fflush(stdout) == 0 ? 0 : 1;
}
