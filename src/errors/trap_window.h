// Trap windows: a file operation run inside one goes to the file-error
// handler when it fails, which repeats it or ends the run.
//
//     if (Outcome o = trapped(platform, job, DiscardOutput::Yes, About::Output, [&] {
//             return disk.writeBlock(job.output.file, block); });
//         o != Outcome::Continue) {
//         return o;
//     }
#pragma once

#include <utility>

#include "core/disk_services.h"
#include "core/display.h"
#include "core/outcome.h"
#include "core/platform.h"
#include "errors/file_error_handler.h"

namespace quillfern {

// Runs `operation` (returning a FileErrorCode) on the file `about` inside
// a trap window with the given mark, the held-back progress drawn before
// it as the pace allows. Continue when it succeeded, at once or on a repeat;
// EndedByHandler when the handler ended the run; Interrupted when a signal
// asked the run to stop before the operation began.
// Whether a file operation may begin: no signal has asked the run to stop,
// and the held-back progress is drawn first as the pace allows, since the
// operation may block (a slow stick, a network share) and the screen
// should not stand behind it meanwhile.
inline bool readyForFileCall(Platform& platform) {
    if (platform.interrupts.pendingSignal() != 0) {
        return false;
    }
    platform.display.beforeBlocking(platform.console);
    return true;
}

template <typename Operation>
Outcome trapped(Platform& platform, SwapJob& job, DiscardOutput mark, About about,
                Operation&& operation, Repeat repeat = Repeat::Allowed) {
    for (;;) {
        if (!readyForFileCall(platform)) {
            return Outcome::Interrupted;
        }
        const FileErrorCode code = operation();
        if (code == file_error::kNone) {
            return Outcome::Continue;
        }
        if (handleFileError(platform, job, code, mark, about, repeat) == HandlerVerdict::EndRun) {
            return Outcome::EndedByHandler;
        }
    }
}

// The same for an operation that has failed already with `failure`, as
// the part of a larger one that fell on it: the handler is asked about
// that failure first, and a repeat runs `operation` itself. A `failure`
// of 0 runs `operation` as trapped does.
template <typename Operation>
Outcome trappedAfter(Platform& platform, SwapJob& job, DiscardOutput mark, About about,
                     FileErrorCode failure, Operation&& operation) {
    if (failure != file_error::kNone &&
        handleFileError(platform, job, failure, mark, about) == HandlerVerdict::EndRun) {
        return Outcome::EndedByHandler;
    }
    return trapped(platform, job, mark, about, std::forward<Operation>(operation));
}

// The same for an operation whose failure is final: any code ends the
// run at once (see Repeat::Never).
template <typename Operation>
Outcome trappedOnce(Platform& platform, SwapJob& job, DiscardOutput mark, About about,
                    Operation&& operation) {
    return trapped(platform, job, mark, about, std::forward<Operation>(operation), Repeat::Never);
}

// Runs the operations one after another, each in its own trap window with
// the same mark and file, stopping at the first that does not continue.
template <typename... Operations>
Outcome trappedInOrder(Platform& platform, SwapJob& job, DiscardOutput mark, About about,
                       Operations&&... operations) {
    Outcome o = Outcome::Continue;
    ((o = o == Outcome::Continue ? trapped(platform, job, mark, about, operations) : o), ...);
    return o;
}

}  // namespace quillfern
