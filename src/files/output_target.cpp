#include "files/output_target.h"

#include "files/file_names.h"

namespace quillfern {

namespace {

// The directory as spelled on disk, links followed, with a closing '/';
// as given when it cannot be resolved, so that the work file's creation
// reports why.
std::string resolvedDirectory(DiskServices& disk, const std::string& directory) {
    std::string real;
    if (directory.empty() || disk.realPath(directory, real) != file_error::kNone) {
        return directory;
    }
    return real.ends_with('/') ? real : real + '/';
}

}  // namespace

OutputTarget outputTargetFor(DiskServices& disk, Replaces replaces, std::string shownName,
                             const std::string& lookupPath) {
    OutputTarget target;
    target.replaces = replaces;
    std::string real;
    if (replaces != Replaces::Nothing && disk.realPath(lookupPath, real) == file_error::kNone) {
        target.finalPath = real;
        target.workDirectory = directoryPart(real);
    } else {
        // The work file and the final name are made exactly where the
        // directory stands now; the name itself is created as spelled.
        target.workDirectory = resolvedDirectory(disk, directoryPart(lookupPath));
        target.finalPath = target.workDirectory + shownName.substr(directoryPart(shownName).size());
    }
    target.shownName = std::move(shownName);
    return target;
}

std::string workFilePath(const OutputTarget& target, int variant) {
    const std::string_view name =
        target.replaces == Replaces::Input ? kInputWorkName : kOtherWorkName;
    if (variant == 0) {
        return target.workDirectory + std::string(name);
    }
    const std::size_t dot = name.rfind('.');
    return target.workDirectory + std::string(name.substr(0, dot)) + " " + std::to_string(variant) +
           std::string(name.substr(dot));
}

FileErrorCode givePermissions(DiskServices& disk, const OutputTarget& target, FileNumber work) {
    return target.replaces == Replaces::Nothing ? disk.applyDefaultPermissions(work)
                                                : disk.copyPermissions(target.finalPath, work);
}

FileErrorCode moveIntoPlace(DiskServices& disk, const OutputTarget& target) {
    return target.replaces == Replaces::Nothing
               ? disk.renameFile(target.workFile, target.finalPath)
               : disk.replaceFile(target.workFile, target.finalPath);
}

void removeWorkFile(DiskServices& disk, OutputTarget& target) {
    if (!target.workFile.empty() && disk.entryExists(target.workFile)) {
        disk.deleteFile(target.workFile);
    }
    target.workFile.clear();
}

}  // namespace quillfern
