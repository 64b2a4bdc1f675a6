#include "app/listing_run.h"

#include <algorithm>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/start_up.h"
#include "core/disk_services.h"
#include "core/outcome.h"
#include "core/platform.h"
#include "core/swap_job.h"
#include "core/tones.h"
#include "dos_screens/track_listing.h"
#include "errors/unexpected_failure.h"
#include "module/module_header.h"
#include "module/track_tally.h"
#include "selection/input_resolution.h"
#include "selection/open_source.h"

namespace quillfern {

namespace {

// The steps after the search for the input, in order. Nothing is written,
// so there is no output to name and no room to check.
constexpr Step kListingOrder[] = {
    openSource,       // the header block read
    recognizeModule,  // the module's kind, song length and the patterns to rewrite
    tallyTracks,      // those patterns read, each track's notes and samples counted
};

// Lists the file `job` has found (when `searched` let the search go on),
// or gives the line that says why it cannot be, into `result`, whose
// status becomes the highest of the files' so far. Each file is given
// back before the next is opened. False when a signal stopped the
// listing.
bool listFile(Platform& listing, SwapJob& job, Outcome searched, RunResult& result) {
    listing.disk.setFindArea(job.input.findRecord);
    const Outcome outcome = runSteps(listing, job, kListingOrder, searched);
    const bool listed = outcome == Outcome::Continue;
    const RunResult file = resultOf(listing, job, listed ? Outcome::Completed : outcome);
    FileListing entry;
    if (listed) {
        entry.name = job.input.forUser;
        entry.lines = trackListing(job, entry.name);
    } else {
        entry.report = stderrLine(file, true);
    }
    result.listings.push_back(std::move(entry));
    result.exitStatus = std::max(result.exitStatus, file.exitStatus);
    listing.disk.closeAll();
    return outcome != Outcome::Interrupted;
}

// Every file one word of the line names, each in a job of its own as if
// it were the only one: a wildcard takes every match, in byte order.
bool listWord(Platform& listing, const Options& options, const std::string& word,
              RunResult& result) {
    SwapJob job;
    resetJob(listing, job);
    job.options.allPatterns = options.allPatterns;
    job.input.takeEveryMatch = true;
    takeInputArgument(job, word);
    const Outcome searched =
        withinMemory(listing, job, [&] { return resolveInputFile(listing, job); });
    const SwapJob found = job;
    if (!listFile(listing, job, searched, result)) {
        return false;
    }
    for (const std::string& name : found.input.furtherMatches) {
        SwapJob match = found;
        takeFurtherMatch(match, name);
        if (!listFile(listing, match, Outcome::Continue, result)) {
            return false;
        }
    }
    return true;
}

}  // namespace

RunResult runListing(Platform& platform, const Options& options) {
    // A listing sounds no tone, its refusals included: they are told on
    // stderr alone.
    Silence silence;
    Platform listing{platform.console, platform.display, platform.keyboard,   silence,
                     platform.disk,    platform.memory,  platform.interrupts, platform.clock};
    SwapJob line;
    std::vector<std::string> names;
    const Outcome parsed =
        withinMemory(listing, line, [&] { return parseListingLine(line, options.words, names); });
    if (parsed != Outcome::Continue) {
        return resultOf(listing, line, parsed);
    }
    RunResult result;
    for (const std::string& name : names) {
        if (!listWord(listing, options, name, result)) {
            break;
        }
    }
    return result;
}

}  // namespace quillfern
