#include "app/run.h"

#include "app/closing_sequence.h"
#include "app/command_line.h"
#include "app/listing_run.h"
#include "app/start_up.h"
#include "core/disk_services.h"
#include "core/outcome.h"
#include "core/platform.h"
#include "core/swap_job.h"
#include "dos_screens/play_change_text.h"
#include "dos_screens/usage_screen.h"
#include "dos_screens/work_screen.h"
#include "errors/file_error_handler.h"
#include "errors/unexpected_failure.h"
#include "files/output_target.h"
#include "module/module_header.h"
#include "module/pattern_swap.h"
#include "module/sample_copy.h"
#include "module/work_file.h"
#include "screen/console.h"
#include "selection/input_resolution.h"
#include "selection/open_source.h"
#include "selection/output_naming.h"

namespace quillfern {

namespace {

// The empty line that the module's recognition ends with stands right
// above the work screen, below every question of the run.
Outcome showWorkScreen(Platform& platform, SwapJob& job) {
    platform.console.endLine();
    if (!job.options.quiet) {
        drawWorkScreen(platform.console, job);
    }
    return Outcome::Continue;
}

// The steps after the command line, in run order. Each hands over to the
// next or ends the run; none runs twice.
constexpr Step kRunOrder[] = {
    resolveInputFile,         // exactly one file matches the input argument
    openAndLockSource,        // the header block read, the input locked while it is read
    recognizeModule,          // the module's kind, song length and highest pattern
    settleOutputName,         // the output's name, asking before anything is replaced
    lockTargetAndCheckSpace,  // what the output replaces locked, room for the output
    showWorkScreen,           // the framed work screen with an empty bar
    copyHeader,               // the work file created, the header copied unchanged
    swapPatternTracks,        // every pattern rewritten with the tracks exchanged
    copySampleData,           // the rest of the input copied unchanged
    finishOutput,             // the output put in place, the completion line
};

}  // namespace

// Why the run did not succeed, for a script: the step's own words, or the
// handler's for a failed file operation, with the file they are about.
ReportLine stopReportOf(const SwapJob& job, Outcome outcome) {
    const bool told = outcome == Outcome::Stopped || outcome == Outcome::CommandLineWrong ||
                      outcome == Outcome::EndedByHandler;
    if (!told || job.report.stopReason.empty()) {
        return {};
    }
    return {job.report.stopPath, job.report.stopReason};
}

// A file the program made that stays where it could not be removed makes
// a run that completed end with status 1.
RunResult resultOf(const Platform& platform, const SwapJob& job, Outcome outcome) {
    RunResult result;
    result.exitStatus = exitStatusOf(outcome, platform.interrupts.pendingSignal());
    // A run ends by a failure outside every trap window or completes, the
    // latter perhaps unsynced: never both.
    result.failureReport =
        !job.report.unexpectedFailure.empty() ? job.report.unexpectedFailure : job.report.unsynced;
    result.stopReport = stopReportOf(job, outcome);
    result.warnings = job.report.warnings;
    if (job.report.fileLeft && result.exitStatus == exit_status::kSuccess) {
        result.exitStatus = exit_status::kStopped;
    }
    return result;
}

Outcome runSteps(Platform& platform, SwapJob& job, std::span<const Step> steps, Outcome first) {
    Outcome outcome = first;
    for (Step step : steps) {
        if (outcome != Outcome::Continue) {
            break;
        }
        outcome = withinMemory(platform, job, [&] { return step(platform, job); });
    }
    return outcome;
}

namespace {

// A completed swap that changes how the song plays says so after the
// closing line; the exchange asked for is made all the same.
void warnOfPlayChange(SwapJob& job) {
    const PlayChange& change = job.findings.playAnalysis.changes[static_cast<std::size_t>(
        trackPairIndex(job.options.trackA, job.options.trackB))];
    if (change.any()) {
        job.report.warnings.push_back(
            {userPathOf(job.output.target, job.output.target.finalPath),
             playChangeText(job.options.trackA, job.options.trackB, change)});
    }
}

RunResult endRun(Platform& platform, SwapJob& job, Outcome outcome) {
    // Whatever stopped the run, an output that is not complete never stays.
    if (!job.output.target.workFile.empty()) {
        discardOutput(platform, job);
    }
    if (outcome == Outcome::Completed || outcome == Outcome::CompletedUnsynced) {
        warnOfPlayChange(job);
    }
    RunResult result = resultOf(platform, job, outcome);
    if (!endsWithClosingSequence(outcome)) {
        platform.disk.closeAll();
        return result;
    }
    Outcome closed = withinMemory(platform, job, [&] { return closingSequence(platform, job); });
    if (closed == Outcome::Stopped) {
        // Closing a file found no memory: that ending is shown, and the
        // closing line follows it once the files are given back.
        result = resultOf(platform, job, closed);
        closed = closingSequence(platform, job);
    }
    if (closed != Outcome::Continue) {
        result = resultOf(platform, job, closed);
    }
    return result;
}

// The help's lines for the options, from the table the parser takes them by.
std::vector<OptionHelp> optionHelp() {
    std::vector<OptionHelp> lines;
    for (const OptionRow& row : optionRows()) {
        lines.push_back({std::string{'-', row.letter} + ", --" + row.name, row.help});
    }
    lines.push_back({"--", "ends the options: a name may begin with -"});
    return lines;
}

// The options decide before the DOS command line is looked at: a wrong
// one is refused, help is shown, or the line is parsed.
Outcome takeCommandLine(Platform& platform, SwapJob& job, const Options& options) {
    if (!options.unknown.empty()) {
        return refuseUnknownOption(platform, job, options.unknown);
    }
    if (options.help) {
        showHelp(platform, optionHelp());
        return Outcome::HelpShown;
    }
    job.options.answerYes = options.yes;
    job.options.allPatterns = options.allPatterns;
    job.options.quiet = options.quiet;
    return parseCommandLine(platform, job, options.words);
}

}  // namespace

RunResult runWithOptions(Platform& platform, const Options& options) {
    // A listing is a run of its own: no banner, no screen, nothing written.
    if (listsTracks(options)) {
        return runListing(platform, options);
    }
    SwapJob job;
    // Reset the run's state and print the banner.
    startUp(platform, job);
    // Take the tracks and the names from the command line, or show the usage.
    // A step that runs out of memory ends the run as the sample copy does
    // when it has no buffer.
    const Outcome taken =
        withinMemory(platform, job, [&] { return takeCommandLine(platform, job, options); });
    const Outcome outcome = runSteps(platform, job, kRunOrder, taken);
    // End through the closing sequence, unless the run was already ended.
    return endRun(platform, job, outcome);
}

RunResult runQuillfern(Platform& platform, const std::vector<std::string>& words) {
    return runWithOptions(platform, takeOptions(words));
}

ReportLine stderrLine(const RunResult& result, bool forScript) {
    if (!result.failureReport.empty()) {
        return result.failureReport;
    }
    return forScript ? result.stopReport : ReportLine{};
}

}  // namespace quillfern
