// Builds the real platform, runs the program once and returns its status.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "app/options.h"
#include "app/posix_interrupts.h"
#include "app/run.h"
#include "core/platform.h"
#include "files/posix_disk_services.h"
#include "module/system_memory.h"
#include "screen/console.h"
#include "screen/plain_display.h"
#include "screen/posix_keyboard.h"
#include "screen/terminal_display.h"
#include "screen/tone_selection.h"

namespace {

using namespace quillfern;

bool isTerminal(int fd) { return ::isatty(fd) == 1; }

// The controlling terminal, for a question nobody would see otherwise.
UniqueFd openControllingTerminal() {
    return UniqueFd(::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC));
}

// Where a question shows when the screen itself is not shown: with -q the
// terminal on stdout, else the controlling one; with the output going to
// a file while a user types the answers, the terminal that stderr still
// reaches, else the controlling one. -1: nowhere.
int promptDescriptor(bool quiet, UniqueFd& controlling) {
    if (quiet && isTerminal(STDOUT_FILENO)) {
        return STDOUT_FILENO;
    }
    if (!quiet && !isTerminal(STDIN_FILENO)) {
        return -1;
    }
    if (!quiet && isTerminal(STDERR_FILENO)) {
        return STDERR_FILENO;
    }
    controlling = openControllingTerminal();
    return controlling.get();
}

std::unique_ptr<Display> makeDisplay(bool terminal, bool quiet, UniqueFd& controlling) {
    if (terminal && !quiet) {
        return std::make_unique<TerminalDisplay>(STDOUT_FILENO, STDIN_FILENO);
    }
    return std::make_unique<PlainDisplay>(quiet ? -1 : STDOUT_FILENO,
                                          promptDescriptor(quiet, controlling));
}

void reportOnStderr(const std::string& line) { std::fputs((line + "\n").c_str(), stderr); }

}  // namespace

int main(int argc, char** argv) {
    const Options options = takeOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (options.version && options.unknown.empty() && !options.help) {
        std::puts(versionLine().c_str());
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    // Help asked for is shown even with -q.
    const bool quiet = options.quiet && !(options.help && options.unknown.empty());

    // The signal handlers come first, so every later way out can give the
    // terminal back as it was found.
    PosixInterrupts interrupts;
    const bool terminal = stdoutIsTerminal();
    const bool live = terminal && !quiet;
    PosixKeyboard keyboard(interrupts, STDIN_FILENO, live ? STDOUT_FILENO : -1);
    std::unique_ptr<Tones> tones =
        quiet ? std::make_unique<Silence>() : makeSystemTones(STDOUT_FILENO, &interrupts);
    PosixDiskServices disk;
    SystemMemory memory;
    Console console;
    UniqueFd controlling;
    std::unique_ptr<Display> display = makeDisplay(terminal, quiet, controlling);
    Platform platform{console, *display, keyboard, *tones, disk, memory, interrupts};
    // A window change while a question waits is drawn at once.
    keyboard.setWhileWaiting([&] { display->present(console); });

    RunResult result;
    try {
        result = runWithOptions(platform, options);
    } catch (const std::exception& failure) {
        result = {3, std::string("quillfern: unexpected failure: ") + failure.what(), {}};
    }
    // The screen stays as the run left it, with the prompt below it.
    display->finish(console);
    // A script learns why the run did not succeed in one line.
    const std::string line = stderrLine(result, !terminal || quiet);
    if (!line.empty()) {
        reportOnStderr(line);
    }
    return result.exitStatus;
}
