#include "app/listing_run.h"

#include <string>

#include "app/command_line.h"
#include "core/disk_services.h"
#include "core/outcome.h"
#include "core/platform.h"
#include "core/swap_job.h"
#include "core/tones.h"
#include "dos_screens/track_listing.h"
#include "errors/unexpected_failure.h"
#include "files/file_names.h"
#include "module/module_header.h"
#include "module/track_tally.h"
#include "selection/input_resolution.h"
#include "selection/open_source.h"

namespace quillfern {

namespace {

// The steps after the command line, in order. Nothing is written, so there
// is no output to name and no room to check.
constexpr Step kListingOrder[] = {
    resolveInputFile,  // exactly one file matches the input argument
    openSource,        // the header block read
    recognizeModule,   // the module's kind, song length and the patterns to rewrite
    tallyTracks,       // those patterns read, each track's notes and samples counted
};

}  // namespace

RunResult runListing(Platform& platform, const Options& options) {
    // A listing sounds no tone, its refusals included: they are told on
    // stderr alone.
    Silence silence;
    Platform listing{platform.console, platform.display, platform.keyboard,   silence,
                     platform.disk,    platform.memory,  platform.interrupts, platform.clock};
    SwapJob job;
    listing.disk.setFindArea(job.findRecord);
    job.allPatterns = options.allPatterns;
    const Outcome parsed =
        withinMemory(listing, job, [&] { return parseListingLine(job, options.words); });
    const Outcome outcome = runSteps(listing, job, kListingOrder, parsed);
    const bool listed = outcome == Outcome::Continue;
    RunResult result = resultOf(listing, job, listed ? Outcome::Completed : outcome);
    if (listed) {
        result.listingName = job.sourceForUser;
        result.listing = trackListing(job, result.listingName);
    }
    listing.disk.closeAll();
    return result;
}

}  // namespace quillfern
