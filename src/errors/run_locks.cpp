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
    job.stopReason = "Another run is working on it.";
    job.stopPath = userPath;
    errorBeep(platform);
    return Outcome::Stopped;
}

namespace {

// Locks the open input as `kind` asks.
Outcome lockInputAs(Platform& platform, SwapJob& job, LockKind kind) {
    bool otherRun = false;
    if (FileErrorCode code = platform.disk.lockFile(job.sourceFile, kind, otherRun);
        code != file_error::kNone) {
        return unexpectedFailure(job, "locking it", job.sourceForUser, code);
    }
    return otherRun ? anotherRunEnding(platform, job, job.sourceOnDisk, job.sourceForUser)
                    : Outcome::Continue;
}

}  // namespace

Outcome lockInput(Platform& platform, SwapJob& job) {
    return lockInputAs(platform, job, LockKind::Shared);
}

Outcome lockReplacedFile(Platform& platform, SwapJob& job) {
    if (job.output.replaces == Replaces::Input) {
        return lockInputAs(platform, job, LockKind::Exclusive);
    }
    if (job.output.replaces != Replaces::OtherFile) {
        return Outcome::Continue;
    }
    const std::string userPath = userPathOf(job.output, job.output.finalPath);
    bool otherRun = false;
    if (FileErrorCode code =
            platform.disk.lockFileNamed(job.output.finalPath, LockKind::Exclusive, otherRun);
        code != file_error::kNone) {
        return unexpectedFailure(job, "locking it", userPath, code);
    }
    return otherRun ? anotherRunEnding(platform, job, job.destPath, userPath) : Outcome::Continue;
}

}  // namespace quillfern
