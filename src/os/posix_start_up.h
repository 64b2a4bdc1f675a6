// What the process sets up before anything else runs: the standard
// descriptors and the memory the program falls back on when an allocation
// fails.
#pragma once

namespace quillfern {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that
// no file the program opens later takes its place (an input module read as
// the keyboard, a work file written as the screen). False when one of them
// could not be given.
bool openClosedStandardDescriptors();

// Sets memory aside and installs a new-handler that gives it back when an
// allocation fails and then throws std::bad_alloc. The exception and the
// run's ending after it (its message, the work file's removal, the
// terminal given back) then have room, so the failure ends the run its
// own way instead of in std::terminate. False when not even the reserve
// can be had.
bool reserveMemoryForFailures();

}  // namespace quillfern
