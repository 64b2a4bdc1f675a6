#include "selection/output_naming.h"

#include <optional>
#include <string>

#include "core/disk_services.h"
#include "core/keyboard.h"
#include "core/platform.h"
#include "core/swap_job.h"
#include "dos_screens/beeps_and_answers.h"
#include "dos_screens/printing.h"
#include "errors/unexpected_failure.h"
#include "files/file_names.h"
#include "files/output_target.h"
#include "screen/console.h"

namespace quillfern {

namespace {

bool isYes(std::uint8_t key) { return key == 'Y' || key == 'y'; }

// "." and "..", alone or at the end of a path, are directories.
bool namesDirectory(std::string_view dest) {
    return dest == "." || dest == ".." || dest.ends_with("/.") || dest.ends_with("/..");
}

// A wildcard output, or a directory with a closing '/', takes the input's
// base name in the output's directory. The typed spelling goes through the
// same changes; both differ only in the case of letters.
void applyOutputArgument(SwapJob& job) {
    std::string& dest = job.output.name;
    std::string& typed = job.output.typedName;
    dest = job.output.argument;
    typed = job.output.typed;
    if (dest.empty()) {
        return;
    }
    if (typed.size() != dest.size()) {
        typed = dest;
    }
    if (namesDirectory(dest)) {
        dest += '/';
        typed += '/';
    }
    dest = withDefaultExtension(dest);
    typed += dest.substr(typed.size());
    if (const std::size_t slash = dest.find("/.MOD"); slash != std::string::npos) {
        dest.insert(slash + 1, "*");
        typed.insert(slash + 1, "*");
    }
    std::string destDirPrefix = directoryPart(dest);
    std::string typedDirPrefix = directoryPart(typed);
    if (destDirPrefix.empty()) {
        destDirPrefix = typedDirPrefix = job.input.currentDirPrefix;
    }
    if (hasWildcard(dest)) {
        const std::size_t dot =
            job.input.nameIsBase ? std::string::npos : job.input.name.rfind('.');
        const std::string base = job.input.name.substr(0, dot);
        const bool mod = dest.find(".MOD") != std::string::npos;
        const std::string name = base + (mod ? ".MOD" : ".NST");
        dest = destDirPrefix + name;
        typed = typedDirPrefix + name;
    }
}

// "Overwrite <input> (Y/n) ? ": Enter or Y agrees. The input is named as
// it is opened: its typed directories spelled as on disk, or the current
// directory, and its name as found.
Outcome askReplaceInput(Platform& platform, SwapJob& job) {
    Console& console = platform.console;
    console.print("Overwrite ");
    console.printName(job.input.onDisk);
    console.print(" (Y/n) ? ");
    const std::optional<std::uint8_t> key =
        answerOverwriteQuestion(platform, job.options.answerYes);
    if (!key) {
        return Outcome::Interrupted;
    }
    if (*key != kEnterKey && !isYes(*key)) {
        printEndOfProgram(console, "N");
        job.report.stopReason = "was not replaced.";
        job.report.stopPath = job.input.forUser;
        return Outcome::Stopped;
    }
    printLine(console, *key == kEnterKey ? std::string("Y") : std::string(1, char(*key)));
    return Outcome::Continue;
}

// "<output> exists! Overwrite (y/N) ? ": only Y agrees. `existing` is the
// file found, spelled as on disk; `userPath` is the output as the user
// can use it.
Outcome askReplaceOther(Platform& platform, SwapJob& job, const std::string& existing,
                        const std::string& userPath) {
    Console& console = platform.console;
    console.printName(existing);
    console.print(" exists! Overwrite (y/N) ? ");
    const std::optional<std::uint8_t> key =
        answerOverwriteQuestion(platform, job.options.answerYes);
    if (!key) {
        return Outcome::Interrupted;
    }
    if (!isYes(*key)) {
        console.print("N");
        job.report.stopReason = "was not replaced.";
        job.report.stopPath = userPath;
        return Outcome::Stopped;
    }
    printLine(console, std::string(1, char(*key)));
    return Outcome::Continue;
}

// What the Destination line shows: the output under the name it will
// have, its typed directories spelled as on disk: the input, the existing
// file it replaces, or the new name as the program creates it. `spelled`
// is the output's typed path with what exists of it spelled as on disk.
std::string shownName(const SwapJob& job, Replaces replaces, const std::string& spelled) {
    switch (replaces) {
        case Replaces::Input:
            return job.input.onDisk;
        case Replaces::OtherFile:
            return spelled;
        case Replaces::Nothing:
            break;
    }
    return std::string(directoryPart(spelled)) + std::string(namePart(job.output.name));
}

// Whether the output names an existing file, found as every search finds.
FileErrorCode outputExists(DiskServices& disk, const SwapJob& job, bool& exists) {
    const FileErrorCode code = disk.findFirst(job.output.typedName, searchAttributeMask);
    exists = code == file_error::kNone;
    return code == file_error::kFileNotFound ? file_error::kNone : code;
}

// The output's target, settled once for every later step; `userPath`
// names the output in a line about a lookup that failed.
Outcome settleTarget(DiskServices& disk, SwapJob& job, Replaces replaces,
                     const std::string& spelled, const std::string& userPath) {
    const std::string& lookup =
        replaces == Replaces::Input ? job.input.onDisk : job.output.typedName;
    // A line about the output names a directory typed whole as typed.
    if (FileErrorCode code = outputTargetFor(disk, replaces, shownName(job, replaces, spelled),
                                             lookup, job.input.currentDirPrefix, job.output.target,
                                             userPath.starts_with('/'));
        code != file_error::kNone) {
        return unexpectedFailure(job.report, "the lookup", userPath, code);
    }
    return Outcome::Continue;
}

}  // namespace

Outcome settleOutputName(Platform& platform, SwapJob& job) {
    DiskServices& disk = platform.disk;
    applyOutputArgument(job);
    // The default output has no word of the user's: a line about it names
    // it relative to the current directory.
    const bool byDefault = job.output.name.empty();
    if (byDefault) {
        job.output.name = job.output.typedName = job.input.currentDirPrefix + job.input.name;
    }
    const auto forUser = [&](const std::string& path) {
        return byDefault ? relativeTo(path, job.input.currentDirPrefix) : path;
    };
    // The output is the input when both name the same entry once each
    // existing part of the output is spelled as on disk: the exact text,
    // never a comparison that ignores case, which could take another
    // directory of the same letters for the input's.
    std::string spelled;
    bool named = false;
    if (FileErrorCode code = disk.spelledOnDisk(job.output.typedName, spelled, named);
        code != file_error::kNone) {
        return unexpectedFailure(job.report, "the lookup", forUser(job.output.typedName), code);
    }
    Replaces replaces = Replaces::Nothing;
    if (spelled == job.input.onDisk) {
        if (Outcome o = askReplaceInput(platform, job); o != Outcome::Continue) {
            return o;
        }
        replaces = Replaces::Input;
    }

    // A name that no entry has, in any case of its letters, is found by no
    // search either: the directory just read answers for it.
    if (replaces == Replaces::Nothing && named) {
        bool exists = false;
        if (FileErrorCode code = outputExists(disk, job, exists); code != file_error::kNone) {
            return unexpectedFailure(job.report, "the search", forUser(spelled), code);
        }
        if (exists) {
            if (Outcome o = askReplaceOther(platform, job, spelled, forUser(spelled));
                o != Outcome::Continue) {
                return o;
            }
            replaces = Replaces::OtherFile;
        }
    }
    return settleTarget(disk, job, replaces, spelled,
                        replaces == Replaces::Input ? job.input.forUser : forUser(spelled));
}

}  // namespace quillfern
