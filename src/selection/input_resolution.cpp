#include "selection/input_resolution.h"

#include <string>

#include "core/disk_services.h"
#include "core/platform.h"
#include "core/swap_job.h"
#include "dos_screens/beeps_and_answers.h"
#include "dos_screens/printing.h"
#include "errors/unexpected_failure.h"
#include "files/file_names.h"
#include "screen/console.h"

namespace quillfern {

namespace {

// Runs the search to its end, so that every accepted entry is counted;
// the first accepted one becomes the input's name.
FileErrorCode countMatches(DiskServices& disk, SwapJob& job, int& matchCount) {
    matchCount = 0;
    job.input.furtherMatches.clear();
    const FileErrorCode code = disk.findFirst(job.input.typedPattern, searchAttributeMask);
    if (code != file_error::kNone) {
        return code == file_error::kFileNotFound ? file_error::kNone : code;
    }
    for (bool found = true; found; found = disk.findNext()) {
        const FindRecord& entry = job.input.findRecord;
        if (entry.attribute == attribute::kDirectory || entry.name.starts_with('.')) {
            continue;
        }
        if (matchCount == 0) {
            job.input.name = entry.name;
        } else if (job.input.takeEveryMatch) {
            job.input.furtherMatches.push_back(entry.name);
        }
        ++matchCount;
    }
    return file_error::kNone;
}

// The current directory, or why it cannot be had: removed (the invalid
// drive of the message), or a lookup that failed.
Outcome takeCurrentDirectory(Platform& platform, SwapJob& job) {
    std::string directory;
    const FileErrorCode code = platform.disk.currentDirectory(directory);
    if (code == file_error::kFileNotFound) {
        stopWithMessage(platform.console, job.report, "The current drive is invalid ?!");
        return Outcome::Stopped;
    }
    if (code != file_error::kNone) {
        return unexpectedFailure(job.report, "finding the current directory", ".", code);
    }
    job.input.currentDirPrefix = directory + "/";
    return Outcome::Continue;
}

// The input's path with its typed directories spelled as on disk.
Outcome spellInputOnDisk(Platform& platform, SwapJob& job) {
    const std::string typedDirectory = directoryPart(job.input.typedPattern);
    std::string spelled = job.input.currentDirPrefix;
    if (!typedDirectory.empty()) {
        if (FileErrorCode code = platform.disk.spelledOnDisk(typedDirectory, spelled);
            code != file_error::kNone) {
            return unexpectedFailure(job.report, "the lookup", typedDirectory, code);
        }
    }
    job.input.onDisk = spelled + job.input.name;
    job.input.forUser = typedDirectory.empty() ? job.input.name : job.input.onDisk;
    return Outcome::Continue;
}

// A search that matched no file, or too many, ends the run; the line a
// script reads names the name searched, its directories spelled as on
// disk as far as they exist.
Outcome refuseSearch(Platform& platform, SwapJob& job, const std::string& message,
                     const std::string& reason) {
    stopWithMessage(platform.console, job.report, message);
    job.report.stopReason = reason;
    std::string spelled;
    const bool found =
        platform.disk.spelledOnDisk(job.input.typedPattern, spelled) == file_error::kNone;
    job.report.stopPath = found ? spelled : job.input.typedPattern;
    errorBeep(platform);
    return Outcome::Stopped;
}

// The search for the input's name, and for an argument without ".MOD" or
// ".NST" that finds nothing with ".MOD" added, the search for the name as
// typed: Amiga collections name modules "mod.title", and a module may
// have no extension at all. Such a name is taken whole as the base of a
// name made from it.
FileErrorCode searchInput(DiskServices& disk, SwapJob& job, int& matchCount) {
    InputFile& input = job.input;
    // The typed spelling differs from the argument only in the case of
    // letters; where none is known, the argument stands for it.
    const std::string typed = input.typed + input.argument.substr(input.typed.size());
    input.pattern = withDefaultExtension(input.argument);
    input.typedPattern = typed + input.pattern.substr(typed.size());
    if (FileErrorCode code = countMatches(disk, job, matchCount);
        code != file_error::kNone || matchCount > 0 || input.pattern == input.argument) {
        return code;
    }
    const std::string withExtension = input.typedPattern;
    input.typedPattern = typed;
    if (FileErrorCode code = countMatches(disk, job, matchCount);
        code != file_error::kNone || matchCount == 0) {
        // Nothing either way: the name searched first is the one to tell.
        input.typedPattern = withExtension;
        return code;
    }
    input.pattern = input.argument;
    input.nameIsBase = true;
    return file_error::kNone;
}

}  // namespace

Outcome resolveInputFile(Platform& platform, SwapJob& job) {
    if (Outcome o = takeCurrentDirectory(platform, job); o != Outcome::Continue) {
        return o;
    }
    job.input.dirPrefix = directoryPart(job.input.argument);
    if (job.input.dirPrefix.empty()) {
        job.input.dirPrefix = job.input.currentDirPrefix;
    }

    int matchCount = 0;
    if (FileErrorCode code = searchInput(platform.disk, job, matchCount);
        code != file_error::kNone) {
        return unexpectedFailure(job.report, "the search", job.input.typedPattern, code);
    }
    if (matchCount > 1 && !job.input.takeEveryMatch) {
        return refuseSearch(platform, job,
                            "Too many files selected. Try being more specific. Thank you.",
                            "Too many files selected.");
    }
    if (matchCount == 0) {
        return refuseSearch(platform, job, "No file selected. Please try again. Thank you.",
                            "No file selected.");
    }
    return spellInputOnDisk(platform, job);
}

// The search came in byte order and has been made: the further match is
// found in the same directory as the first, and named alike.
void takeFurtherMatch(SwapJob& job, const std::string& name) {
    const std::string directory =
        job.input.onDisk.substr(0, job.input.onDisk.size() - job.input.name.size());
    const bool typedDirectory = job.input.forUser != job.input.name;
    job.input.name = name;
    job.input.onDisk = directory + name;
    job.input.forUser = typedDirectory ? job.input.onDisk : name;
    job.input.furtherMatches.clear();
}

}  // namespace quillfern
