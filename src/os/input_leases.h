// Read leases on the inputs: the kernel tells the program, by SIGIO, the
// moment another process opens a leased file for writing or truncates it.
// The break is answered at once, so the writer waits for nothing; the
// input is only marked as changed, and the run refuses its output at the
// end. A SIGIO that is no lease break is an interrupt like any other.
#pragma once

#include <csignal>

namespace quillfern {

// Whether the process catches SIGIO for the lease breaks: without that, a
// break would end the process or be lost, and no lease is asked for.
void setLeaseBreaksCaught(bool caught);

// Asks for a read lease on `fd`, open for reading only, its breaks
// signalled by SIGIO with the descriptor: false when none is granted
// (another process has the file open for writing, the process does not
// own it, the file system knows no leases, or the breaks are not caught).
bool takeReadLease(int fd);

// Whether the lease on `fd` was broken since it was taken.
bool leaseBroken(int fd);

// Gives the lease on `fd` up, before the descriptor is closed.
void giveUpLease(int fd);

// For the SIGIO handler: true when `info` is the break of a lease taken
// here, which is then given up at once and marked. Only calls that may
// run in a signal handler.
bool answerLeaseBreak(const siginfo_t* info);

}  // namespace quillfern
