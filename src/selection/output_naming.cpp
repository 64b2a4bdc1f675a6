#include "selection/output_naming.h"

#include <optional>
#include <string>

#include "core/disk_services.h"
#include "core/keyboard.h"
#include "core/platform.h"
#include "core/swap_job.h"
#include "files/file_names.h"
#include "files/name_lookup.h"
#include "files/output_target.h"
#include "screen/beeps_and_answers.h"
#include "screen/console.h"
#include "screen/printing.h"

namespace quillfern {

namespace {

bool isYes(std::uint8_t key) { return key == 'Y' || key == 'y'; }

// A wildcard output, or a directory with a closing '/', takes the input's
// base name in the output's directory.
void applyOutputArgument(SwapJob& job) {
    std::string& dest = job.destPath;
    if (dest.empty()) {
        return;
    }
    dest = withDefaultExtension(dest);
    if (const std::size_t slash = dest.find("/.MOD"); slash != std::string::npos) {
        dest.insert(slash + 1, "*");
    }
    std::string destDirPrefix = directoryPart(dest);
    if (destDirPrefix.empty()) {
        destDirPrefix = job.currentDirPrefix;
    }
    if (hasWildcard(dest)) {
        const std::size_t dot = job.inputName.rfind('.');
        const std::string base = job.inputName.substr(0, dot);
        const bool mod = dest.find(".MOD") != std::string::npos;
        dest = destDirPrefix + base + (mod ? ".MOD" : ".NST");
    }
}

// "Overwrite <input> (Y/n) ? ": Enter or Y agrees.
Outcome askReplaceInput(Platform& platform, SwapJob& job, const std::string& inputPath) {
    Console& console = platform.console;
    console.print("Overwrite " + inputPath + " (Y/n) ? ");
    errorBeep(platform);
    const std::optional<std::uint8_t> key = readAnswerKey(platform);
    if (!key) {
        return Outcome::Interrupted;
    }
    if (*key != kEnterKey && !isYes(*key)) {
        printEndOfProgram(console, "N");
        return Outcome::Stopped;
    }
    printLine(console, *key == kEnterKey ? std::string("Y") : std::string(1, char(*key)));
    job.destPath = kInputWorkName;
    return Outcome::Continue;
}

// "<output> exists! Overwrite (y/N) ? ": only Y agrees.
Outcome askReplaceOther(Platform& platform, SwapJob& job) {
    Console& console = platform.console;
    console.print(job.destPath + " exists! Overwrite (y/N) ? ");
    errorBeep(platform);
    const std::optional<std::uint8_t> key = readAnswerKey(platform);
    if (!key) {
        return Outcome::Interrupted;
    }
    if (!isYes(*key)) {
        console.print("N");
        return Outcome::Stopped;
    }
    printLine(console, std::string(1, char(*key)));
    job.replaceTarget = job.destPath;
    job.destPath = kOtherWorkName;
    return Outcome::Continue;
}

// What the Destination line shows: the file the output finally replaces,
// or the new name.
std::string shownName(const SwapJob& job, Replaces replaces) {
    switch (replaces) {
        case Replaces::Input:
            return job.sourcePath;
        case Replaces::OtherFile:
            return job.replaceTarget;
        case Replaces::Nothing:
            break;
    }
    return job.destPath;
}

}  // namespace

Outcome settleOutputName(Platform& platform, SwapJob& job) {
    const std::string inputPath = job.sourceDirPrefix + job.inputName;
    // The arguments arrive upper-cased while the current directory keeps
    // its own spelling, so the input's path typed out in full is still
    // the input: names are compared without regard to case, as they are
    // looked up.
    const auto isInput = [&] { return equalsIgnoringCase(job.destPath, inputPath); };
    applyOutputArgument(job);
    if (isInput()) {
        job.destPath = kInputWorkName;
    }
    if (job.destPath.empty()) {
        job.destPath = job.currentDirPrefix + job.inputName;
    }
    if (isInput() || job.destPath == kInputWorkName) {
        if (Outcome o = askReplaceInput(platform, job, inputPath); o != Outcome::Continue) {
            return o;
        }
    }
    job.sourcePath = inputPath;

    Replaces replaces = job.destPath == kInputWorkName ? Replaces::Input : Replaces::Nothing;
    if (replaces == Replaces::Nothing &&
        platform.disk.findFirst(job.destPath, searchAttributeMask)) {
        if (Outcome o = askReplaceOther(platform, job); o != Outcome::Continue) {
            return o;
        }
        replaces = Replaces::OtherFile;
    }
    job.output = outputTargetFor(platform.disk, replaces, shownName(job, replaces));
    return Outcome::Continue;
}

}  // namespace quillfern
