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
// stands on disk. The work file goes beside the final path.
OutputTarget outputTargetFor(DiskServices& disk, Replaces replaces, std::string shownName,
                             const std::string& lookupPath);

// The work file's name in the work directory: "Qlf Fern.MOD" beside the
// input it replaces, "Qlf Fern.NST" otherwise; a `variant` above 0 gives
// "Qlf Fern 1.MOD", "Qlf Fern 2.MOD" ... for when the name is taken.
std::string workFilePath(const OutputTarget& target, int variant);

// The replaced file's permissions, or the defaults for a new file.
FileErrorCode givePermissions(DiskServices& disk, const OutputTarget& target, FileNumber work);

// The finished work file renamed over the final path in one step.
FileErrorCode moveIntoPlace(DiskServices& disk, const OutputTarget& target);

// Removes the work file by its exact name, if it still exists, and forgets
// it. Nothing else is ever removed.
void removeWorkFile(DiskServices& disk, OutputTarget& target);

}  // namespace quillfern
