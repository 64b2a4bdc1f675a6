// Builds the real platform, runs the program once and returns its status,
// or ends by the signal that interrupted the run.
#include <unistd.h>

#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "app/posix_interrupts.h"
#include "app/posix_start_up.h"
#include "app/run.h"
#include "core/outcome.h"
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

std::unique_ptr<Display> makeDisplay(bool terminal) {
    if (terminal) {
        return std::make_unique<TerminalDisplay>(STDOUT_FILENO, STDIN_FILENO);
    }
    // Output to a file while a user types the answers: the questions are
    // shown on the terminal that standard error still reaches.
    const bool watched = ::isatty(STDIN_FILENO) == 1 && ::isatty(STDERR_FILENO) == 1;
    return std::make_unique<PlainDisplay>(STDOUT_FILENO, watched ? STDERR_FILENO : -1);
}

// Without building anything, so that it works when memory has run out.
void reportOnStderr(const char* first, const char* second = "") {
    for (const char* part : {"quillfern: ", first, second, "\n"}) {
        std::size_t left = std::strlen(part);
        while (left > 0) {
            const ssize_t written = ::write(STDERR_FILENO, part, left);
            if (written <= 0) {
                return;
            }
            part += written;
            left -= static_cast<std::size_t>(written);
        }
    }
}

// The run with the real platform, which is given up (the terminal given
// back as it was found) before the status is returned.
int runWithPlatform(PosixInterrupts& interrupts, const std::vector<std::string>& words) {
    const bool terminal = stdoutIsTerminal();
    PosixKeyboard keyboard(interrupts, STDIN_FILENO, terminal ? STDOUT_FILENO : -1);
    std::unique_ptr<Tones> tones = makeSystemTones(STDOUT_FILENO, &interrupts);
    PosixDiskServices disk;
    SystemMemory memory;
    Console console;
    std::unique_ptr<Display> display = makeDisplay(terminal);
    Platform platform{console, *display, keyboard, *tones, disk, memory, interrupts};
    // A window change while a question waits is drawn at once.
    keyboard.setWhileWaiting([&] { display->present(console); });

    const RunResult result = runQuillfern(platform, words);
    // The screen stays as the run left it, with the prompt below it.
    display->finish(console);
    if (!result.failureReport.empty()) {
        const std::string line = result.failureReport + "\n";
        [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, line.data(), line.size());
    }
    return result.exitStatus;
}

}  // namespace

int main(int argc, char** argv) {
    // Before anything opens a file, so that none can become the keyboard,
    // the screen or the error output.
    if (!openClosedStandardDescriptors()) {
        reportOnStderr("cannot open /dev/null for a closed standard descriptor");
        return exit_status::kUnexpected;
    }
    if (!reserveMemoryForFailures()) {
        reportOnStderr("not enough memory to start");
        return exit_status::kUnexpected;
    }
    // The signal handlers come next, so every later way out can give the
    // terminal back as it was found.
    PosixInterrupts interrupts;
    int status = exit_status::kUnexpected;
    try {
        status = runWithPlatform(interrupts, std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::bad_alloc&) {
        reportOnStderr("out of memory");
    } catch (const std::exception& failure) {
        reportOnStderr("unexpected failure: ", failure.what());
    }
    // The run has ended its own way (the work file removed, the terminal
    // given back); the process now ends by the signal that stopped it, so
    // that a calling shell sees the signal.
    if (const int signal = interrupts.pendingSignal(); signal != 0) {
        return PosixInterrupts::endBySignal(signal);
    }
    return status;
}
