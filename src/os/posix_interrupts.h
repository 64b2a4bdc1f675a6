// The process's signal dispositions for a run, installed by main() for the
// run's whole length.
//
// The interrupt signals (core/interrupt_signals.h) only record that the run
// is to stop; they are installed without SA_RESTART so that a blocking wait
// returns with EINTR and can look. The run then ends its own way, giving
// the terminal back and removing its work file, and main() ends the
// process by the recorded signal (endBySignal). SIGTSTP gives the terminal
// back before the process stops and SIGCONT takes it again (see
// TerminalMode). SIGXFSZ and SIGPIPE are ignored so that a file-size limit
// or a closed pipe shows up as a failing write, which the program reports,
// instead of ending the process. The fault signals keep their defaults.
//
// A signal the program was started with ignored (nohup, a background job
// of a script) stays ignored. One PosixInterrupts is alive at a time.
//
// Each disposition takes one call, which also keeps the one it replaces.
// main()'s hold until the process ends and are given back only on the way
// out by a signal (endBySignal); one that holds while it lives gives back
// what it changed when it goes.
#pragma once

#include <csignal>
#include <vector>

#include "core/interrupt_signals.h"
#include "core/platform.h"

namespace quillfern {

class PosixInterrupts : public Interrupts {
public:
    struct Disposition {
        int signal;
        void (*handler)(int);
        int flags;
        bool keepIgnored;
    };

    // How long the dispositions stand: to the end of the process, or as
    // long as the object lives.
    enum class Hold { UntilExit, WhileAlive };

    explicit PosixInterrupts(Hold hold = Hold::WhileAlive);
    ~PosixInterrupts() override;
    PosixInterrupts(const PosixInterrupts&) = delete;
    PosixInterrupts& operator=(const PosixInterrupts&) = delete;

    // The first interrupt signal that arrived since construction, or 0.
    int pendingSignal() override;

    // Ends the process by `signal` with its default action. Returns only
    // where that action does not end it, with the status 128 + signal that
    // stands for it.
    static int endBySignal(int signal);

private:
    struct Previous {
        int signal;
        struct sigaction action;
    };
    void install(const Disposition& wanted);
    // False where `keepIgnored` left an ignored signal ignored.
    bool install(int signal, const struct sigaction& action, bool keepIgnored);

    Hold hold_;
    // What was replaced, kept only where it is to be given back.
    std::vector<Previous> previous_;
};

}  // namespace quillfern
