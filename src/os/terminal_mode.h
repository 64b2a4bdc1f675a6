// The terminal's state while the program runs: single keys without echo on
// the input side, and on the output side whatever the display changed that
// a shell would inherit (a hidden cursor, colours).
//
// One TerminalMode is alive at a time; it registers itself so that the
// signal handlers can leave and re-enter the mode when the program is
// suspended and continued. A second one made while the first is alive does
// nothing.
#pragma once

#include <termios.h>

namespace quillfern {

// The raw-key settings derived from a terminal's own: no echo, no line
// buffering, Enter kept as byte 13, flow-control keys read as keys, reads
// return as soon as one byte is there. Signal keys (Ctrl-C, Ctrl-Z) still
// raise their signals and output processing is untouched.
termios rawKeyMode(const termios& original);

// Whether the terminal's foreground process group is another than this
// process's: the job runs in the background of a shell. False for a
// descriptor that is not the process's controlling terminal.
bool inBackgroundOf(int terminalFd);

class TerminalMode {
public:
    // Either fd may be -1 or not a terminal; that side is then left alone.
    TerminalMode(int inputFd, int outputFd);
    ~TerminalMode();
    TerminalMode(const TerminalMode&) = delete;
    TerminalMode& operator=(const TerminalMode&) = delete;

    // True when the input is a terminal now in raw-key mode. Made in the
    // background, the mode waits for a continue in the foreground.
    bool rawInput() const;

    // Called from signal handlers, so async-signal-safe. leaveForSuspend
    // gives the terminal back as it was found, with the cursor shown and
    // the colours reset; reenterAfterContinue applies the raw-key mode
    // again (unless the program was continued in the background) and hides
    // the cursor again if the display had hidden it.
    static void leaveForSuspend();
    static void reenterAfterContinue();
    // How often the process was continued (reenterAfterContinue ran):
    // tells a stop that happened from one that never came.
    static int continueCount();

    // Kept by the display so a continue can restore the cursor as it was.
    static void setCursorHidden(bool hidden);
    // True once after the program was continued: what the terminal shows
    // may have been overwritten while it was stopped, and the colours were
    // reset, so the display should draw everything again.
    static bool takeRepaintRequest();

private:
    bool registered_ = false;
};

}  // namespace quillfern
