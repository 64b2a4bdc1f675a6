/*
 * Opens the input read-only, refuses one without bytes, loads its header block into
 * job.copy.buffer and takes the locks, in two stages. openAndLockSource comes first and leaves the
 * open file's number and length in job.input. lockTargetAndCheckSpace follows once
 * job.output.target is settled, and still needs that file open, since it measures the input
 * through job.input.file. A step that does not return Continue ends its stage at once.
 */
#include "selection/open_source.h"

#include <cstdint>
#include <string>

#include "core/disk_services.h"
#include "core/module_kinds.h"
#include "core/platform.h"
#include "core/swap_job.h"
#include "dos_screens/printing.h"
#include "errors/run_locks.h"
#include "errors/trap_window.h"
#include "errors/unexpected_failure.h"
#include "files/output_target.h"
#include "screen/console.h"
#include "screen/glyphs.h"

namespace quillfern {

namespace {

// A vanished and an empty input both end here. The screen shows the path as spelled on disk, the
// report gets forUser, which is the bare name when no directory was typed.
Outcome notPresent(Platform& platform, SwapJob& job) {
    Console& console = platform.console;
    const std::string notPresent = ' ' + glyph::repeated(3, glyph::kHorizontal) + " Not present.";
    job.report.stopReason = "Not present.";
    job.report.stopPath = job.input.forUser;
    console.print("Error opening ");
    console.printName(job.input.onDisk);
    printLine(console, notPresent);
    return Outcome::Stopped;
}

// The input is opened for reading only: it is never created, emptied or
// deleted, whatever happens to the run. A file that vanished since the
// search is reported like an empty one.
Outcome openInput(Platform& platform, SwapJob& job, bool& vanished) {
    DiskServices& disk = platform.disk;
    job.input.file = disk.freeFileNumber();
    // Not-found is passed to trapped as no error, so that it leaves as the flag and not as a
    // failed open; other codes go through unchanged.
    return trapped(platform, job, DiscardOutput::No, About::Input, [&] {
        const FileErrorCode code = disk.openForReading(job.input.onDisk, job.input.file);
        vanished = code == file_error::kFileNotFound;
        return vanished ? file_error::kNone : code;
    });
}

Outcome checkFreeSpace(Platform& platform, SwapJob& job) {
    DiskServices& disk = platform.disk;
    std::uint64_t freeSpace = 0;
    // A receiving directory that names nothing is left to the output's
    // creation, which fails inside its trap window; one that cannot be
    // measured ends the run.
    if (FileErrorCode code = disk.freeSpace(job.output.target.workDirectory, freeSpace);
        code != file_error::kNone) {
        return code == file_error::kFileNotFound
                   ? Outcome::Continue
                   : unexpectedFailure(job.report, "measuring the free space",
                                       job.output.target.userDirectory + ".", code);
    }
    std::int64_t length = 0;
    if (FileErrorCode code = disk.fileLength(job.input.file, length); code != file_error::kNone) {
        return unexpectedFailure(job.report, "measuring its length", job.input.forUser, code);
    }
    // Equal sizes pass: 3000 bytes fit 3000 free, while 2999 free stop the run. The cast matches
    // the unsigned free space; a negative length would become a huge one and be refused.
    if (static_cast<std::uint64_t>(length) > freeSpace) {
        stopWithMessage(platform.console, job.report,
                        "Insufficient disk space for track swapping.");
        job.report.stopPath = userPathOf(job.output.target, job.output.target.finalPath);
        return Outcome::Stopped;
    }
    return Outcome::Continue;
}

}  // namespace

Outcome openSource(Platform& platform, SwapJob& job) {
    DiskServices& disk = platform.disk;
    // readBlock gets this buffer and no separate count, so it must have the block's size before
    // the read.
    job.copy.buffer.assign(kHeaderBlockSize, ' ');

    bool vanished = false;
    if (Outcome o = openInput(platform, job, vanished); o != Outcome::Continue) {
        return o;
    }
    if (vanished) {
        return notPresent(platform, job);
    }
    if (FileErrorCode code = disk.fileLength(job.input.file, job.input.length);
        code != file_error::kNone) {
        return unexpectedFailure(job.report, "measuring its length", job.input.forUser, code);
    }
    // An empty file stops before the read, which would find no header in it.
    if (job.input.length == 0) {
        return notPresent(platform, job);
    }
    // A shorter input leaves zero bytes at the end of the block.
    if (Outcome o = trapped(platform, job, DiscardOutput::No, About::Input,
                            [&] { return disk.readBlock(job.input.file, job.copy.buffer); });
        o != Outcome::Continue) {
        return o;
    }
    return Outcome::Continue;
}

Outcome openAndLockSource(Platform& platform, SwapJob& job) {
    if (Outcome o = openSource(platform, job); o != Outcome::Continue) {
        return o;
    }
    return lockInput(platform, job);
}

// A lock that fails returns before any space is measured.
Outcome lockTargetAndCheckSpace(Platform& platform, SwapJob& job) {
    if (Outcome o = lockReplacedFile(platform, job); o != Outcome::Continue) {
        return o;
    }
    return checkFreeSpace(platform, job);
}

}  // namespace quillfern
