// Builds the real platform, runs the program once and returns its status.
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "core/platform.h"
#include "app/posix_interrupts.h"
#include "app/run.h"
#include "files/posix_disk_services.h"
#include "module/system_memory.h"
#include "screen/console.h"
#include "screen/glyph_set.h"
#include "screen/plain_display.h"
#include "screen/posix_keyboard.h"
#include "screen/terminal_display.h"
#include "screen/tone_selection.h"

namespace {

using namespace quillfern;

std::unique_ptr<Display> makeDisplay(bool terminal) {
    if (terminal) {
        return std::make_unique<TerminalDisplay>(STDOUT_FILENO, STDIN_FILENO,
                                                 appearanceFromEnvironment());
    }
    // Output to a file while a user types the answers: the questions are
    // shown on the terminal that standard error still reaches.
    const bool watched = ::isatty(STDIN_FILENO) == 1 && ::isatty(STDERR_FILENO) == 1;
    return std::make_unique<PlainDisplay>(STDOUT_FILENO, watched ? STDERR_FILENO : -1,
                                          GlyphSet::forLocale());
}

void reportOnStderr(const std::string& line) { std::fputs((line + "\n").c_str(), stderr); }

}  // namespace

int main(int argc, char** argv) {
    // The signal handlers come first, so every later way out can give the
    // terminal back as it was found.
    PosixInterrupts interrupts;
    // Text goes out in the character set of the user's locale.
    std::setlocale(LC_CTYPE, "");
    const bool terminal = stdoutIsTerminal();
    PosixKeyboard keyboard(interrupts, STDIN_FILENO, terminal ? STDOUT_FILENO : -1);
    std::unique_ptr<Tones> tones = makeSystemTones(STDOUT_FILENO, &interrupts);
    PosixDiskServices disk;
    SystemMemory memory;
    Console console;
    std::unique_ptr<Display> display = makeDisplay(terminal);
    Platform platform{console, *display, keyboard, *tones, disk, memory, interrupts};
    // A window change while a question waits is drawn at once.
    keyboard.setWhileWaiting([&] { display->flush(console); });

    const std::vector<std::string> words(argv + 1, argv + argc);
    RunResult result;
    try {
        result = runQuillfern(platform, words);
    } catch (const std::exception& failure) {
        result = {3, std::string("quillfern: unexpected failure: ") + failure.what()};
    }
    // The screen stays as the run left it, with the prompt below it.
    display->finish(console);
    if (!result.failureReport.empty()) {
        reportOnStderr(result.failureReport);
    }
    return result.exitStatus;
}
