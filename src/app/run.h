// One run of the program, from the banner to the closing line.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "app/options.h"
#include "core/outcome.h"
#include "core/report_line.h"

namespace quillfern {

struct Platform;
struct SwapJob;

// One file of a listing (-l): its lines for stdout, or the line for stderr
// that says why it could not be listed.
struct FileListing {
    // The input as found, which the first line begins with, to be shown
    // as the screen shows file names.
    std::string name;
    // Code page 437 bytes, to be shown in the locale's character set as
    // the screen is; empty when the file could not be listed.
    std::vector<std::string> lines;
    ReportLine report;
};

struct RunResult {
    int exitStatus = 0;
    // A line for stderr when a failure outside every trap window ended the
    // run, or when a completed output's new name could not be made durable;
    // empty otherwise. Always written.
    ReportLine failureReport;
    // Why a run the program ended itself did not succeed, and the file it
    // is about; empty for success and for a signal. Written for a script:
    // when stdout is no terminal, or with -q. Never together with
    // failureReport.
    ReportLine stopReport;
    // Lines that follow the closing line on stderr whatever stdout is and
    // whatever the status: a file the program made that it could not
    // remove, a group the new file could not keep. Always written, after
    // the line above.
    std::vector<ReportLine> warnings;
    // The files of -l, in the order they were listed; empty for every
    // other run.
    std::vector<FileListing> listings;
};

// Runs the whole job with the options taken out of the shell's words.
// -V is no run and is answered before it. Never exits the process.
RunResult runWithOptions(Platform& platform, const Options& options);
// The same on the shell's words (the arguments after the program's name).
RunResult runQuillfern(Platform& platform, const std::vector<std::string>& words);

// One step of a run: it hands over to the next (Continue) or ends the run.
using Step = Outcome (*)(Platform&, SwapJob&);

// Runs `steps` in order, each within memory (one that runs out of it ends
// as the sample copy does without a buffer), as long as the one before
// handed over; `first` is the outcome of what came before them. The
// outcome of the last step run, or `first`.
Outcome runSteps(Platform& platform, SwapJob& job, std::span<const Step> steps, Outcome first);

// What a run that ended with `outcome` tells the shell.
RunResult resultOf(const Platform& platform, const SwapJob& job, Outcome outcome);

// Why the run that ended with `outcome` did not succeed, and the file it
// is about; empty when there is nothing to tell.
ReportLine stopReportOf(const SwapJob& job, Outcome outcome);

// The line a script reads on stderr for `result`, or empty: the failure
// report always, the stop report when `forScript`.
ReportLine stderrLine(const RunResult& result, bool forScript);

}  // namespace quillfern
