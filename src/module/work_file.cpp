#include "module/work_file.h"

#include <new>
#include <string>

#include "core/display.h"
#include "core/platform.h"
#include "core/swap_job.h"
#include "dos_screens/beeps_and_answers.h"
#include "dos_screens/completion_line.h"
#include "errors/file_error_handler.h"
#include "errors/run_locks.h"
#include "errors/trap_window.h"
#include "errors/unexpected_failure.h"
#include "files/output_target.h"
#include "screen/console.h"

namespace quillfern {

namespace {

constexpr int kWorkNameVariants = 100;

// Everything the new file carries is set before its sync, so that the
// durable file carries it too. A failed sync or close of the work file is
// final: a repeat would succeed with the data lost. The old file stays
// whole until the new one takes its place in one rename; should that
// fail, the work file goes and the old one remains.
Outcome makeDurable(Platform& platform, SwapJob& job, std::string& groupLost) {
    DiskServices& disk = platform.disk;
    const DiscardOutput yes = DiscardOutput::Yes;
    Outcome o = trapped(platform, job, yes, About::Output, [&] {
        return givePermissions(disk, job.output.target, job.output.file, groupLost);
    });
    // The sync may wait long for a slow stick or a network share: the
    // screen shows the last report, 100 and the full bar, meanwhile, as
    // before every call that may block.
    if (o == Outcome::Continue) {
        o = trappedOnce(platform, job, yes, About::Output,
                        [&] { return disk.syncFile(job.output.file); });
    }
    if (o == Outcome::Continue) {
        o = trapped(platform, job, yes, About::Input,
                    [&] { return disk.closeFile(job.input.file); });
    }
    if (o == Outcome::Continue) {
        o = trappedOnce(platform, job, yes, About::Output,
                        [&] { return disk.closeFile(job.output.file); });
    }
    return o;
}

// What the new file could not carry or leave behind, said after the
// closing line: a work name the rename's unlink could not remove (the
// new name stands all the same), a group that could not be kept.
void noteWhatStayedBehind(DiskServices& disk, SwapJob& job, const std::string& workLeft,
                          const std::string& groupLost) {
    const OutputTarget& target = job.output.target;
    if (!workLeft.empty()) {
        noteWorkFileLeft(disk, job, target.workFile, workLeft);
    }
    if (!groupLost.empty()) {
        job.report.warnings.push_back(
            {userPathOf(target, target.finalPath),
             "group " + groupLost + " could not be kept; the group's permissions were cleared"});
    }
}

// Just before the rename: in place, the input's name must still name the
// file that was read, else the output would take the place of a file it
// was never made from; another file replaced is locked again where its
// name names a new one by now.
Outcome checkWhatIsReplaced(Platform& platform, SwapJob& job) {
    switch (job.output.target.replaces) {
        case Replaces::Input:
            return trappedOnce(platform, job, DiscardOutput::Yes, About::Input, [&] {
                return platform.disk.checkStillNamesInput(job.output.target.finalPath);
            });
        case Replaces::OtherFile:
            return lockReplacedFile(platform, job);
        case Replaces::Nothing:
            break;
    }
    return Outcome::Continue;
}

// Makes the finished work file durable with all it carries, closes both
// files and renames it over its final path.
Outcome putOutputInPlace(Platform& platform, SwapJob& job) {
    std::string groupLost;
    std::string workLeft;
    Outcome o = makeDurable(platform, job, groupLost);
    if (o == Outcome::Continue) {
        o = checkWhatIsReplaced(platform, job);
    }
    if (o == Outcome::Continue) {
        o = trapped(platform, job, DiscardOutput::Yes, About::Output,
                    [&] { return moveIntoPlace(platform.disk, job.output.target, workLeft); });
    }
    if (o == Outcome::Continue) {
        noteWhatStayedBehind(platform.disk, job, workLeft, groupLost);
        job.output.target.workFile.clear();
    }
    return o;
}

// One try at the work file under `path`; `taken` says that the name
// belongs to another entry. A file this try made but could not open fully
// is removed again before anything else happens, so that a repeat makes
// it afresh under the same name.
FileErrorCode createWorkFileAs(DiskServices& disk, SwapJob& job, const std::string& path,
                               bool& taken) {
    bool made = false;
    FileErrorCode code = file_error::kNone;
    // Room for the name first: with no memory left, the run's ending must
    // still learn of a file that the creation made.
    job.output.target.workFile.reserve(path.size());
    try {
        code = disk.createExclusive(path, job.output.file, made);
    } catch (const std::bad_alloc&) {
        if (made) {
            job.output.target.workFile = path;
        }
        throw;
    }
    taken = code == file_error::kFileExists;
    if (made) {
        job.output.target.workFile = path;
    }
    if (made && code != file_error::kNone) {
        removeWorkFileOrSay(disk, job);
    }
    return taken ? file_error::kNone : code;
}

// An input that another process shortened or rewrote while it was copied
// has left an output that is neither the old module nor the swapped one;
// a repeat of the copy could not tell which bytes to trust.
Outcome checkInputUnchanged(Platform& platform, SwapJob& job) {
    return trappedOnce(platform, job, DiscardOutput::Yes, About::Input, [&] {
        return platform.disk.checkUnchanged(job.input.file, job.input.length);
    });
}

// The rename is durable only once the directory that holds the new name
// is synced. By then the output is complete and in place, so a failure
// here does not undo the run: one line on stderr says what a crash could
// still lose.
bool syncNewName(Platform& platform, SwapJob& job, const std::string& directory) {
    std::string reason;
    platform.display.beforeBlocking(platform.console);
    if (platform.disk.syncDirectory(directory, reason) == file_error::kNone) {
        return true;
    }
    // The directory as the user reaches it: "." for the current one.
    std::string shown =
        job.output.target.userDirectory.empty() ? "." : job.output.target.userDirectory;
    if (shown.size() > 1 && shown.ends_with('/')) {
        shown.pop_back();
    }
    job.report.unsynced = {shown, "the new name may not survive a crash: " + reason};
    return false;
}

// The output stands in the directory the work file was made in; where
// another program has moved that directory meanwhile, a line after the
// closing line says where the output is now.
void noteWhereTheOutputIs(DiskServices& disk, SwapJob& job) {
    const PathNow now = userPathNow(disk, job.output.target, job.output.target.finalPath);
    if (now.lost) {
        job.report.warnings.push_back(
            {now.path, "its directory was moved during the run, and where to is not known"});
    } else if (now.moved) {
        job.report.warnings.push_back({now.path,
                                       "the output stands here: its directory was moved "
                                       "during the run"});
    }
}

}  // namespace

Outcome createWorkFile(Platform& platform, SwapJob& job) {
    DiskServices& disk = platform.disk;
    // A final name that can never be had ends the run now, before any work
    // that would only be thrown away at the rename.
    if (Outcome o = trapped(platform, job, DiscardOutput::No, About::Output,
                            [&] {
                                return disk.checkFinalName(
                                    job.output.target.finalPath,
                                    job.output.target.replaces != Replaces::Nothing);
                            });
        o != Outcome::Continue) {
        return o;
    }
    job.output.file = disk.freeFileNumber();
    // A name that is taken, by a file or a link, is never touched: the next
    // variant is tried instead.
    for (int variant = 0; variant < kWorkNameVariants; ++variant) {
        const std::string path = workFilePath(job.output.target, variant);
        bool taken = false;
        const Outcome o = trapped(platform, job, DiscardOutput::No, About::Output,
                                  [&] { return createWorkFileAs(disk, job, path, taken); });
        if (o != Outcome::Continue || !taken) {
            return o;
        }
    }
    return trapped(platform, job, DiscardOutput::No, About::Output,
                   [] { return file_error::kFileExists; });
}

Outcome finishOutput(Platform& platform, SwapJob& job) {
    if (Outcome o = checkInputUnchanged(platform, job); o != Outcome::Continue) {
        return o;
    }
    const std::string directory = job.output.target.workDirectory;
    if (Outcome o = putOutputInPlace(platform, job); o != Outcome::Continue) {
        return o;
    }
    const bool durable = syncNewName(platform, job, directory);
    noteWhereTheOutputIs(platform.disk, job);
    showCompletionLine(platform.console);
    successBeep(platform);
    return durable ? Outcome::Completed : Outcome::CompletedUnsynced;
}

}  // namespace quillfern
