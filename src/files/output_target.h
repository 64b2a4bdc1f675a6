// The output target and the file operations on it that the finishing and
// discarding sequences run, each returning a code for a trap window.
#pragma once

#include <string>

#include "core/disk_services.h"
#include "core/output_target.h"

namespace quillfern {

// The target for an output shown as `shownName` that replaces what
// `replaces` says, found on disk through `lookupPath` (the typed spelling
// of the same name): a replaced file is resolved through its links; a new
// one is named as shownName spells it, in lookupPath's directory as it
// stands on disk; so is a replaced file that names nothing any more. The
// work file goes beside the final path. A lookup that fails on the way is
// the code; a name that names nothing is none. `typedAbsolute`: the user
// typed the directory of lookupPath whole, and the lines name it so.
FileErrorCode outputTargetFor(DiskServices& disk, Replaces replaces, std::string shownName,
                              const std::string& lookupPath, const std::string& currentDirPrefix,
                              OutputTarget& target, bool typedAbsolute = false);

// The work file's name in the work directory: "Qlf Fern.MOD" beside the
// input it replaces, "Qlf Fern.NST" otherwise; a `variant` above 0 gives
// "Qlf Fern 1.MOD", "Qlf Fern 2.MOD" ... for when the name is taken.
std::string workFilePath(const OutputTarget& target, int variant);

// A file of the work directory (the work file, the final path) as the
// user can reach it.
std::string userPathOf(const OutputTarget& target, const std::string& path);

// The same as it can be found now: where another program has moved the
// work directory, the path the directory has now (`moved`); as the user
// reached it before where that is known nowhere (`lost`).
struct PathNow {
    std::string path;
    bool moved = false;
    bool lost = false;
};
PathNow userPathNow(DiskServices& disk, const OutputTarget& target, const std::string& path);

// The replaced file's permissions, or the defaults for a new file;
// `groupLost` names a group the new file could not keep.
FileErrorCode givePermissions(DiskServices& disk, const OutputTarget& target, FileNumber work,
                              std::string& groupLost);

// The finished work file renamed over the final path in one step;
// `workLeft` says why the work name still stands beside a new name made
// by link and unlink.
FileErrorCode moveIntoPlace(DiskServices& disk, const OutputTarget& target, std::string& workLeft);

// Removes the work file by its exact name, if it still exists, and forgets
// it. Nothing else is ever removed. False when it stays, with the reason.
bool removeWorkFile(DiskServices& disk, OutputTarget& target, std::string& reason);

}  // namespace quillfern
