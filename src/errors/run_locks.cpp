/*
 * Turns the result of a disk lock call into how the run goes on: an error code ends it through
 * unexpectedFailure, a lock held elsewhere through anotherRunEnding, and otherwise it continues.
 * lockInput needs the input already open; lockReplacedFile needs job.output.target.replaces
 * settled, since that picks the file to lock.
 */
#include "errors/run_locks.h"

#include "core/disk_services.h"
#include "core/platform.h"
#include "core/swap_job.h"
#include "dos_screens/beeps_and_answers.h"
#include "dos_screens/printing.h"
#include "errors/unexpected_failure.h"
#include "files/output_target.h"
#include "screen/console.h"

namespace quillfern {

Outcome anotherRunEnding(Platform& platform, SwapJob& job, const std::string& shownName,
                         const std::string& userPath) {
    Console& console = platform.console;
    console.print("Another run is working on ");
    console.printName(shownName);
    printEndOfProgram(console, ".");
    // The reason leaves the name out, because stopPath carries it separately.
    job.report.stopReason = "Another run is working on it.";
    job.report.stopPath = userPath;
    errorBeep(platform);
    return Outcome::Stopped;
}

namespace {

// Locks the open input as `kind` asks.
Outcome lockInputAs(Platform& platform, SwapJob& job, LockKind kind) {
    bool otherRun = false;
    // A refusal by another run arrives in otherRun with the code still kNone, so both must be
    // checked.
    if (FileErrorCode code = platform.disk.lockFile(job.input.file, kind, otherRun);
        code != file_error::kNone) {
        return unexpectedFailure(job.report, "locking it", job.input.forUser, code);
    }
    return otherRun ? anotherRunEnding(platform, job, job.input.onDisk, job.input.forUser)
                    : Outcome::Continue;
}

}  // namespace

Outcome lockInput(Platform& platform, SwapJob& job) {
    return lockInputAs(platform, job, LockKind::Shared);
}

Outcome lockReplacedFile(Platform& platform, SwapJob& job) {
    if (job.output.target.replaces == Replaces::Input) {
        return lockInputAs(platform, job, LockKind::Exclusive);
    }
    // An output that replaces nothing has no existing file to lock.
    if (job.output.target.replaces != Replaces::OtherFile) {
        return Outcome::Continue;
    }
    const std::string userPath = userPathOf(job.output.target, job.output.target.finalPath);
    bool otherRun = false;
    // Locked by path, since job.input.file is open on a different file.
    if (FileErrorCode code =
            platform.disk.lockFileNamed(job.output.target.finalPath, LockKind::Exclusive, otherRun);
        code != file_error::kNone) {
        return unexpectedFailure(job.report, "locking it", userPath, code);
    }
    return otherRun ? anotherRunEnding(platform, job, job.output.name, userPath)
                    : Outcome::Continue;
}

}  // namespace quillfern
