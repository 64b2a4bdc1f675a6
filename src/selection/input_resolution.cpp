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
    const FileErrorCode code = disk.findFirst(job.typedSource, searchAttributeMask);
    if (code != file_error::kNone) {
        return code == file_error::kFileNotFound ? file_error::kNone : code;
    }
    for (bool found = true; found; found = disk.findNext()) {
        const FindRecord& entry = job.findRecord;
        if (entry.attribute == attribute::kDirectory || entry.name.starts_with('.')) {
            continue;
        }
        if (matchCount == 0) {
            job.inputName = entry.name;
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
        stopWithMessage(platform.console, job, "The current drive is invalid ?!");
        return Outcome::Stopped;
    }
    if (code != file_error::kNone) {
        return unexpectedFailure(job, "finding the current directory", ".", code);
    }
    job.currentDirPrefix = directory + "/";
    return Outcome::Continue;
}

// The input's path with its typed directories spelled as on disk.
Outcome spellInputOnDisk(Platform& platform, SwapJob& job) {
    const std::string typedDirectory = directoryPart(job.typedSource);
    std::string spelled = job.currentDirPrefix;
    if (!typedDirectory.empty()) {
        if (FileErrorCode code = platform.disk.spelledOnDisk(typedDirectory, spelled);
            code != file_error::kNone) {
            return unexpectedFailure(job, "looking up", typedDirectory, code);
        }
    }
    job.sourceOnDisk = spelled + job.inputName;
    return Outcome::Continue;
}

}  // namespace

Outcome resolveInputFile(Platform& platform, SwapJob& job) {
    Console& console = platform.console;
    job.sourcePath = withDefaultExtension(job.sourcePath);
    job.typedSource += job.sourcePath.substr(job.typedSource.size());

    if (Outcome o = takeCurrentDirectory(platform, job); o != Outcome::Continue) {
        return o;
    }
    job.sourceDirPrefix = directoryPart(job.sourcePath);
    if (job.sourceDirPrefix.empty()) {
        job.sourceDirPrefix = job.currentDirPrefix;
    }

    int matchCount = 0;
    if (FileErrorCode code = countMatches(platform.disk, job, matchCount);
        code != file_error::kNone) {
        return unexpectedFailure(job, "searching for", job.typedSource, code);
    }
    if (matchCount > 1) {
        stopWithMessage(console, job,
                        "Too many files selected. Try being more specific. Thank you.");
        errorBeep(platform);
        return Outcome::Stopped;
    }
    if (matchCount == 0) {
        stopWithMessage(console, job, "No file selected. Please try again. Thank you.");
        errorBeep(platform);
        return Outcome::Stopped;
    }
    return spellInputOnDisk(platform, job);
}

}  // namespace quillfern
