#include "selection/input_resolution.h"

#include <optional>
#include <string>

#include "core/disk_services.h"
#include "core/platform.h"
#include "core/swap_job.h"
#include "files/file_names.h"
#include "dos_screens/beeps_and_answers.h"
#include "screen/console.h"
#include "dos_screens/printing.h"

namespace quillfern {

namespace {

// Runs the search to its end, so that every accepted entry is counted;
// the first accepted one becomes the input's name.
int countMatches(DiskServices& disk, SwapJob& job) {
    int matchCount = 0;
    for (bool found = disk.findFirst(job.typedSource, searchAttributeMask); found;
         found = disk.findNext()) {
        const FindRecord& entry = job.findRecord;
        if (entry.attribute == attribute::kDirectory || entry.name.starts_with('.')) {
            continue;
        }
        if (matchCount == 0) {
            job.inputName = entry.name;
        }
        ++matchCount;
    }
    return matchCount;
}

}  // namespace

Outcome resolveInputFile(Platform& platform, SwapJob& job) {
    Console& console = platform.console;
    job.sourcePath = withDefaultExtension(job.sourcePath);
    job.typedSource += job.sourcePath.substr(job.typedSource.size());

    const std::optional<std::string> directory = platform.disk.currentDirectory();
    if (!directory) {
        stopWithMessage(console, job, "The current drive is invalid ?!");
        return Outcome::Stopped;
    }
    job.currentDirPrefix = *directory + "/";
    job.sourceDirPrefix = directoryPart(job.sourcePath);
    if (job.sourceDirPrefix.empty()) {
        job.sourceDirPrefix = job.currentDirPrefix;
    }

    const int matchCount = countMatches(platform.disk, job);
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
    const std::string typedDirectory = directoryPart(job.typedSource);
    job.sourceOnDisk = (typedDirectory.empty() ? job.currentDirPrefix
                                               : platform.disk.spelledOnDisk(typedDirectory)) +
                       job.inputName;
    return Outcome::Continue;
}

}  // namespace quillfern
