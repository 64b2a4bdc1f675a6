// Builds the real platform, runs the program once and returns its status,
// or ends by the signal that interrupted the run.
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <exception>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/options.h"
#include "app/run.h"
#include "core/outcome.h"
#include "core/platform.h"
#include "os/plain_display.h"
#include "os/posix_disk_services.h"
#include "os/posix_interrupts.h"
#include "os/posix_keyboard.h"
#include "os/posix_start_up.h"
#include "os/system_memory.h"
#include "os/terminal_display.h"
#include "os/tone_selection.h"
#include "os/write_all.h"
#include "screen/console.h"
#include "screen/glyph_set.h"
#include "screen/name_reader.h"
#include "screen/plain_text.h"
#include "screen/terminal_text.h"

namespace {

using namespace quillfern;

bool isTerminal(int fd) { return ::isatty(fd) == 1; }

// The controlling terminal, for a question nobody would see otherwise.
UniqueFd openControllingTerminal() {
    return UniqueFd(::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC));
}

// Whether the user watches `fd`: a terminal, the one stderr reaches or
// the controlling one.
bool watched(int fd) {
    struct stat here {};
    struct stat error {};
    if (!isTerminal(fd) || ::fstat(fd, &here) != 0) {
        return false;
    }
    const bool besideError = isTerminal(STDERR_FILENO) && ::fstat(STDERR_FILENO, &error) == 0 &&
                             error.st_rdev == here.st_rdev;
    return besideError || ::tcgetsid(fd) != -1;
}

// Where a question shows when the screen itself is not shown live: with
// -q the terminal on stdout; with the plain text going to the terminal
// the user watches (TERM=dumb), that same terminal, where the text up to
// each question then comes as it is asked; with the output going to a
// file while a user types the answers, the terminal that stderr still
// reaches, else the controlling one. -1: nowhere.
int promptDescriptor(bool quiet, UniqueFd& controlling) {
    if (quiet && isTerminal(STDOUT_FILENO)) {
        return STDOUT_FILENO;
    }
    if (!quiet && !isTerminal(STDIN_FILENO)) {
        return -1;
    }
    if (!quiet && watched(STDOUT_FILENO)) {
        return STDOUT_FILENO;
    }
    if (!quiet && isTerminal(STDERR_FILENO)) {
        return STDERR_FILENO;
    }
    controlling = openControllingTerminal();
    return controlling.get();
}

// Text goes out in the character set of the user's locale. Only the
// character classes are taken from it, and only by a run that shows
// something: loading a locale costs a start a good part of a millisecond.
void takeLocaleCharacters() { std::setlocale(LC_CTYPE, ""); }

std::unique_ptr<Display> makeDisplay(bool terminal, bool quiet, UniqueFd& controlling,
                                     PosixKeyboard& keyboard) {
    if (terminal && !quiet) {
        takeLocaleCharacters();
        auto display = std::make_unique<TerminalDisplay>(STDOUT_FILENO, STDIN_FILENO,
                                                         appearanceFromEnvironment());
        // Keys typed while the display asks where the cursor is still
        // answer the questions.
        display->setTypedAhead(
            [&keyboard](std::span<const std::uint8_t> keys) { keyboard.keepTypedAhead(keys); });
        return display;
    }
    const int screenFd = quiet ? -1 : STDOUT_FILENO;
    const int promptFd = promptDescriptor(quiet, controlling);
    // A quiet run with no terminal for its questions shows nothing at all.
    if (screenFd < 0 && promptFd < 0) {
        return std::make_unique<PlainDisplay>(screenFd, promptFd, GlyphSet());
    }
    takeLocaleCharacters();
    return std::make_unique<PlainDisplay>(screenFd, promptFd, GlyphSet::forLocale());
}

// One file's listing in the locale's characters as the screen's glyphs
// and names are.
std::string listingText(const FileListing& listing, const NameReader& names,
                        const GlyphSet& glyphs) {
    std::vector<std::string> lines = listing.lines;
    const std::string name = nameAsShown(listing.name, names, glyphs);
    const std::string first = lines.front().substr(listing.name.size());
    lines.erase(lines.begin());
    return name + cp437Text(first, glyphs) + "\n" + plainLines(lines, glyphs);
}

// Lines for stderr, in the locale's characters: names that a script can
// tell apart, messages as the screen shows them.
void writeReports(const std::vector<ReportLine>& lines) {
    if (lines.empty()) {
        return;
    }
    takeLocaleCharacters();
    const NameReader names = NameReader::forLocale();
    const GlyphSet glyphs = GlyphSet::forLocale();
    for (const ReportLine& line : lines) {
        writeAll(STDERR_FILENO, reportLine(line.path, line.message, names, glyphs));
    }
}

// Without building anything, so that it works when memory has run out.
void reportOnStderr(const char* first, const char* second = "") {
    for (const char* part : {"quillfern: ", first, second, "\n"}) {
        writeAll(STDERR_FILENO, part);
    }
}

// The files of -l in their order: each listing on stdout, an empty line
// between two, and the line of each file that could not be listed on
// stderr where it falls; false when stdout refuses a listing.
bool writeListings(const RunResult& result) {
    takeLocaleCharacters();
    const NameReader names = NameReader::forLocale();
    const GlyphSet glyphs = GlyphSet::forLocale();
    bool written = true;
    bool first = true;
    for (const FileListing& listing : result.listings) {
        if (listing.lines.empty()) {
            if (!listing.report.empty()) {
                writeReports({listing.report});
            }
            continue;
        }
        written =
            writeAll(STDOUT_FILENO, (first ? "" : "\n") + listingText(listing, names, glyphs)) &&
            written;
        first = false;
    }
    return written;
}

// The run with the real platform, which is given up (the terminal given
// back as it was found) before the status is returned.
int runWithPlatform(PosixInterrupts& interrupts, const Options& options) {
    // Help asked for is shown even with -q. A listing shows no screen and
    // sounds no tone, as a quiet run; its questions are shown alike.
    const bool listing = listsTracks(options);
    const bool quiet = listing || (options.quiet && !(options.help && options.unknown.empty()));
    const bool terminal = stdoutIsTerminal();
    const bool live = terminal && !quiet;
    PosixKeyboard keyboard(interrupts, STDIN_FILENO, live ? STDOUT_FILENO : -1);
    std::unique_ptr<Tones> tones =
        quiet ? std::make_unique<Silence>() : makeSystemTones(STDOUT_FILENO, &interrupts);
    PosixDiskServices disk;
    SystemMemory memory;
    Console console;
    UniqueFd controlling;
    std::unique_ptr<Display> display = makeDisplay(terminal, quiet, controlling, keyboard);
    // File names are shown as the locale the display was made for reads them.
    console.readNamesWith(NameReader::forLocale());
    Platform platform{console, *display, keyboard, *tones, disk, memory, interrupts};
    // A window change while a question waits is drawn at once.
    keyboard.setWhileWaiting([&] { display->flush(console); });

    const RunResult result = runWithOptions(platform, options);
    // The screen stays as the run left it, with the prompt below it.
    display->finish(console);
    // A script learns why the run did not succeed in one line.
    if (const ReportLine line = stderrLine(result, !terminal || quiet); !line.empty()) {
        writeReports({line});
    }
    if (!result.listings.empty() && !writeListings(result)) {
        reportOnStderr("the listing could not be written on stdout");
        return std::max(result.exitStatus, exit_status::kStopped);
    }
    // What stayed behind is said whatever stdout is.
    writeReports(result.warnings);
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
    PosixInterrupts interrupts(PosixInterrupts::Hold::UntilExit);
    int status = exit_status::kUnexpected;
    try {
        const Options options = takeOptions(std::vector<std::string>(argv + 1, argv + argc));
        if (options.version && options.unknown.empty() && !options.help) {
            std::puts(versionLine().c_str());
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
        status = runWithPlatform(interrupts, options);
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
