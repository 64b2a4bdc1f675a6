#include "app/command_line.h"

#include <algorithm>
#include <utility>

#include "core/platform.h"
#include "core/swap_job.h"
#include "dos_screens/beeps_and_answers.h"
#include "dos_screens/printing.h"
#include "dos_screens/usage_screen.h"
#include "screen/console.h"

namespace quillfern {

std::string upperCased(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

std::optional<int> takeTrackToken(std::vector<std::string>& words) {
    for (int track = 1; track <= 4; ++track) {
        const std::string token(1, static_cast<char>('0' + track));
        auto found = std::find(words.begin(), words.end(), token);
        if (found != words.end()) {
            words.erase(found);
            return track;
        }
    }
    return std::nullopt;
}

namespace {

// Each shell word is one word of the command tail; empty words vanish as
// surplus blanks would. The words keep the case they were typed in; the
// names are upper-cased as they are taken.
std::vector<std::string> commandWords(const std::vector<std::string>& words) {
    std::vector<std::string> result;
    for (const std::string& word : words) {
        if (!word.empty()) {
            result.push_back(word);
        }
    }
    return result;
}

// The command tail is the words joined by blanks; only for this test do
// blanks inside a word count, so " " and "/H " ask for help as a DOS tail
// would. A quoted name with blanks stays one name everywhere else.
bool isHelpRequest(const std::vector<std::string>& words) {
    std::string tail;
    for (const std::string& word : words) {
        tail += " " + word;
    }
    const std::size_t first = tail.find_first_not_of(' ');
    if (first == std::string::npos) {
        return true;
    }
    const std::string trimmed =
        upperCased(tail.substr(first, tail.find_last_not_of(' ') - first + 1));
    return trimmed == "/?" || trimmed == "/H";
}

bool isNumber(const std::string& word) {
    return !word.empty() &&
           std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; });
}

Outcome usageForWrongLine(Platform& platform) {
    showUsage(platform);
    return Outcome::CommandLineWrong;
}

// A message of the command line, an empty line, then the usage screen,
// each followed by the error signal.
Outcome refuseWithUsage(Platform& platform, SwapJob& job, const std::string& message) {
    job.report.stopReason = message;
    printLine(platform.console, message);
    platform.console.endLine();
    errorBeep(platform);
    return usageForWrongLine(platform);
}

}  // namespace

std::string usageStopReason(int tracks, const std::vector<std::string>& words) {
    if (tracks == 0) {
        return "no track number given: two of 1 to 4 are needed";
    }
    if (tracks == 1) {
        // A track typed out of range (5, 0, 12) stands where the output's
        // name would.
        if (words.size() >= 2 && isNumber(words[1])) {
            return "one track number given; " + words[1] + " was taken as the output's name";
        }
        return "one track number given: two of 1 to 4 are needed";
    }
    return "no input named";
}

Outcome parseCommandLine(Platform& platform, SwapJob& job, const std::vector<std::string>& args) {
    std::vector<std::string> words = commandWords(args);
    if (isHelpRequest(words)) {
        showUsage(platform);
        return Outcome::HelpShown;
    }

    // Both tracks are taken out before the names are cut from what remains.
    std::optional<int> first = takeTrackToken(words);
    std::optional<int> second = takeTrackToken(words);
    if (!first || !second) {
        job.report.stopReason = usageStopReason(first ? 1 : 0, words);
        return usageForWrongLine(platform);
    }
    job.options.trackA = std::min(*first, *second);
    job.options.trackB = std::max(*first, *second);
    if (job.options.trackA == job.options.trackB) {
        stopWithMessage(platform.console, job.report, "Swapping with same track.");
        errorBeep(platform);
        return Outcome::CommandLineWrong;
    }

    if (words.empty()) {
        job.report.stopReason = usageStopReason(2, words);
        return usageForWrongLine(platform);
    }
    if (words.size() > 2) {
        return refuseWithUsage(platform, job, "Too many parameters.");
    }
    takeInputArgument(job, words[0]);
    job.output.typed = words.size() == 2 ? words[1] : std::string{};
    job.output.argument = upperCased(job.output.typed);
    return Outcome::Continue;
}

Outcome parseListingLine(SwapJob& job, const std::vector<std::string>& args,
                         std::vector<std::string>& names) {
    names = commandWords(args);
    takeTrackToken(names);
    takeTrackToken(names);
    if (names.empty()) {
        job.report.stopReason = kListingInputMissing;
        return Outcome::CommandLineWrong;
    }
    return Outcome::Continue;
}

void takeInputArgument(SwapJob& job, const std::string& name) {
    job.input.typed = name;
    job.input.argument = upperCased(name);
}

Outcome refuseUnknownOption(Platform& platform, SwapJob& job, const std::string& option) {
    return refuseWithUsage(platform, job, "Unknown option " + option + ".");
}

}  // namespace quillfern
