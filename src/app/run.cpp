#include "app/run.h"

#include "app/closing_sequence.h"
#include "app/command_line.h"
#include "app/start_up.h"
#include "core/disk_services.h"
#include "core/outcome.h"
#include "core/platform.h"
#include "core/swap_job.h"
#include "errors/file_error_handler.h"
#include "module/module_header.h"
#include "module/pattern_swap.h"
#include "module/sample_copy.h"
#include "module/work_file.h"
#include "screen/work_screen.h"
#include "selection/input_resolution.h"
#include "selection/open_source.h"
#include "selection/output_naming.h"

namespace quillfern {

namespace {

Outcome showWorkScreen(Platform& platform, SwapJob& job) {
    drawWorkScreen(platform.console, job);
    return Outcome::Continue;
}

using Step = Outcome (*)(Platform&, SwapJob&);

// The steps after the command line, in run order. Each hands over to the
// next or ends the run; none runs twice.
constexpr Step kRunOrder[] = {
    resolveInputFile,         // exactly one file matches the input argument
    settleOutputName,         // the output's name, asking before anything is replaced
    openSourceAndCheckSpace,  // the header block read, room for the output
    recognizeModule,          // the module's kind, song length and highest pattern
    showWorkScreen,           // the framed work screen with an empty bar
    copyHeader,               // the work file created, the header copied unchanged
    swapPatternTracks,        // every pattern rewritten with the tracks exchanged
    copySampleData,           // the rest of the input copied unchanged
    finishOutput,             // the output put in place, the completion line
};

RunResult endRun(Platform& platform, SwapJob& job, Outcome outcome) {
    RunResult result{exitStatusOf(outcome, platform.interrupts.pendingSignal()),
                     job.unexpectedFailure};
    // Whatever stopped the run, an output that is not complete never stays.
    if (!job.output.workFile.empty()) {
        discardOutput(platform, job);
    }
    if (endsWithClosingSequence(outcome)) {
        const Outcome closed = closingSequence(platform, job);
        if (closed != Outcome::Continue) {
            result.exitStatus = exitStatusOf(closed, platform.interrupts.pendingSignal());
        }
    } else {
        platform.disk.closeAll();
    }
    return result;
}

}  // namespace

RunResult runQuillfern(Platform& platform, const std::vector<std::string>& words) {
    SwapJob job;
    // Reset the run's state and print the banner.
    startUp(platform, job);
    // Take the tracks and the names from the command line, or show the usage.
    Outcome outcome = parseCommandLine(platform, job, words);
    for (Step step : kRunOrder) {
        if (outcome != Outcome::Continue) {
            break;
        }
        outcome = step(platform, job);
    }
    // End through the closing sequence, unless the run was already ended.
    return endRun(platform, job, outcome);
}

}  // namespace quillfern
