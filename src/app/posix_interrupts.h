// The process's signal dispositions for a run, installed by main() for the
// run's whole length.
//
// SIGINT, SIGTERM and SIGHUP only record that the run is to stop; they are
// installed without SA_RESTART so that a blocking wait returns with EINTR
// and can look. SIGTSTP gives the terminal back before the process stops
// and SIGCONT takes it again (see TerminalMode). SIGXFSZ and SIGPIPE are
// ignored so that a file-size limit or a closed pipe shows up as a failing
// write, which the program reports, instead of ending the process.
//
// A signal the program was started with ignored (nohup, a background job
// of a script) stays ignored. One PosixInterrupts is alive at a time.
#pragma once

#include <array>
#include <csignal>
#include <cstddef>

#include "core/interrupt_signals.h"
#include "core/platform.h"

namespace quillfern {

// The interrupts, SIGTSTP, SIGCONT, SIGXFSZ and SIGPIPE.
inline constexpr std::size_t kHandledSignalCount = 7;

class PosixInterrupts : public Interrupts {
public:
    PosixInterrupts();
    ~PosixInterrupts() override;
    PosixInterrupts(const PosixInterrupts&) = delete;
    PosixInterrupts& operator=(const PosixInterrupts&) = delete;

    // The first interrupt signal that arrived since construction, or 0.
    int pendingSignal() override;

private:
    struct Previous {
        int signal;
        struct sigaction action;
    };
    std::array<Previous, kHandledSignalCount> previous_{};
};

}  // namespace quillfern
