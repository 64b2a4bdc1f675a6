// The signals that end a run: each one is recorded by the interrupt
// handler, the run stops at its next chance, gives the terminal back and
// removes its work file, and the process then ends by that same signal.
// The keyboard wakes from a blocking wait when one arrives.
//
// Not among them: SIGPIPE and SIGXFSZ (ignored, so a failing write is
// reported instead), the stop and continue signals, and the faults (SEGV,
// BUS, ILL, FPE, ABRT, SYS, TRAP), which keep their default actions.
#pragma once

#include <array>
#include <csignal>

namespace quillfern {

// The fixed ones; the real-time signals SIGRTMIN to SIGRTMAX join them,
// which the C library numbers only at run time.
inline constexpr std::array<int, 13> kInterruptSignals{
    SIGHUP,    SIGINT,  SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2,  SIGALRM,
    SIGVTALRM, SIGPROF, SIGXCPU, SIGPOLL, SIGPWR,  SIGSTKFLT};

// Calls `visit` with every interrupt signal, the real-time ones last.
template <typename Visit>
void forEachInterruptSignal(Visit&& visit) {
    for (int signal : kInterruptSignals) {
        visit(signal);
    }
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) {
        visit(signal);
    }
}

// The set of all of them, as sigprocmask and ppoll take it.
inline sigset_t interruptSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    forEachInterruptSignal([&](int signal) { sigaddset(&set, signal); });
    return set;
}

}  // namespace quillfern
