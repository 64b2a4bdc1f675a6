// How a step of the run hands over: the run goes on, is to end through the
// closing sequence, or has already been ended.
#pragma once

namespace quillfern {

enum class Outcome {
    Continue,           // the next step runs
    Completed,          // the swap completed; closing sequence
    CompletedUnsynced,  // completed, but its new name may not survive a crash; closing sequence
    HelpShown,          // the usage screen was asked for; closing sequence
    CommandLineWrong,   // the command line could not be used; closing sequence
    Stopped,            // a check, a refusal or an abort stopped the run; closing sequence
    EndedByHandler,     // the file-error handler ended the run; no closing line
    Interrupted,        // a signal asked the run to stop; no closing line
    Unexpected,         // a failure outside every trap window; reported on stderr
};

// Whether the run ends through the closing sequence.
constexpr bool endsWithClosingSequence(Outcome outcome) {
    return outcome == Outcome::Completed || outcome == Outcome::CompletedUnsynced ||
           outcome == Outcome::HelpShown || outcome == Outcome::CommandLineWrong ||
           outcome == Outcome::Stopped;
}

namespace exit_status {
constexpr int kSuccess = 0;
constexpr int kStopped = 1;
constexpr int kCommandLine = 2;
constexpr int kUnexpected = 3;
constexpr int kSignalBase = 128;
}  // namespace exit_status

// The process exit status of a run that ended with `outcome`; `signal` is
// the number of the signal that interrupted it, if any.
constexpr int exitStatusOf(Outcome outcome, int signal) {
    switch (outcome) {
        case Outcome::Continue:
        case Outcome::Completed:
        case Outcome::HelpShown:
            return exit_status::kSuccess;
        case Outcome::CommandLineWrong:
            return exit_status::kCommandLine;
        case Outcome::CompletedUnsynced:
        case Outcome::Stopped:
        case Outcome::EndedByHandler:
            return exit_status::kStopped;
        case Outcome::Interrupted:
            return exit_status::kSignalBase + signal;
        case Outcome::Unexpected:
            return exit_status::kUnexpected;
    }
    return exit_status::kUnexpected;
}

}  // namespace quillfern
