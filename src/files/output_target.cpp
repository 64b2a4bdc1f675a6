#include "files/output_target.h"

#include "files/file_names.h"

namespace quillfern {

namespace {

// The directory as spelled on disk, links followed, with a closing '/';
// as given when it names nothing, so that the work file's creation
// reports why.
FileErrorCode resolvedDirectory(DiskServices& disk, const std::string& directory,
                                std::string& resolved) {
    resolved = directory;
    std::string real;
    if (directory.empty()) {
        return file_error::kNone;
    }
    const FileErrorCode code = disk.realPath(directory, real);
    if (code == file_error::kNone) {
        resolved = real.ends_with('/') ? real : real + '/';
    }
    return code == file_error::kFileNotFound ? file_error::kNone : code;
}

// See OutputTarget::userDirectory. `typedDirectory` is the directory part
// of the user's word: relative, absolute, or "" for none; an absolute one
// the user did not type (the current directory's, put before a name
// typed without one) counts as none. `typedIsWork`: the work directory
// was resolved from that very directory, so it is the one the user
// reaches by it.
FileErrorCode userDirectoryOf(DiskServices& disk, OutputTarget& target,
                              const std::string& typedDirectory, bool typedAbsolute,
                              bool typedIsWork, const std::string& currentDirPrefix) {
    target.userDirectory =
        typedAbsolute ? target.workDirectory : relativeTo(target.workDirectory, currentDirPrefix);
    if (typedDirectory.empty() || (typedDirectory.starts_with('/') && !typedAbsolute)) {
        return file_error::kNone;
    }
    if (!typedIsWork) {
        std::string resolved;
        if (FileErrorCode code = resolvedDirectory(disk, typedDirectory, resolved);
            code != file_error::kNone || resolved != target.workDirectory) {
            return code;
        }
    }
    return disk.spelledOnDisk(typedDirectory, target.userDirectory);
}

// Where the finished output replaces a file: the file its links lead to.
// False when the name names nothing (any more).
FileErrorCode replacedFile(DiskServices& disk, const std::string& lookupPath, bool& found,
                           std::string& real) {
    const FileErrorCode code = disk.realPath(lookupPath, real);
    found = code == file_error::kNone;
    return code == file_error::kFileNotFound ? file_error::kNone : code;
}

// A replaced file that names nothing any more (gone, or behind a link
// that leads nowhere) is made as a new one under the name it was found
// by: whatever stands there now, a link among them, is never replaced.
FileErrorCode nameFoundBy(DiskServices& disk, const std::string& lookupPath, std::string& name) {
    std::string spelled;
    if (FileErrorCode code = disk.spelledOnDisk(lookupPath, spelled); code != file_error::kNone) {
        return code;
    }
    name = namePart(spelled);
    return file_error::kNone;
}

}  // namespace

FileErrorCode outputTargetFor(DiskServices& disk, Replaces replaces, std::string shownName,
                              const std::string& lookupPath, const std::string& currentDirPrefix,
                              OutputTarget& target, bool typedAbsolute) {
    target = OutputTarget{};
    target.replaces = replaces;
    std::string real;
    bool found = false;
    if (replaces != Replaces::Nothing) {
        if (FileErrorCode code = replacedFile(disk, lookupPath, found, real);
            code != file_error::kNone) {
            return code;
        }
    }
    std::string name(namePart(shownName));
    if (found) {
        target.finalPath = real;
        target.workDirectory = directoryPart(real);
    } else {
        // The work file and the final name are made exactly where the
        // directory stands now; the name itself is created as spelled.
        if (FileErrorCode code =
                resolvedDirectory(disk, directoryPart(lookupPath), target.workDirectory);
            code != file_error::kNone) {
            return code;
        }
        if (replaces != Replaces::Nothing) {
            if (FileErrorCode code = nameFoundBy(disk, lookupPath, name);
                code != file_error::kNone) {
                return code;
            }
            target.replaces = Replaces::Nothing;
        }
        target.finalPath = target.workDirectory + name;
    }
    target.shownName = std::move(shownName);
    return userDirectoryOf(disk, target, directoryPart(lookupPath), typedAbsolute, !found,
                           currentDirPrefix);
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

std::string userPathOf(const OutputTarget& target, const std::string& path) {
    return target.userDirectory + std::string(namePart(path));
}

PathNow userPathNow(DiskServices& disk, const OutputTarget& target, const std::string& path) {
    std::string now;
    if (disk.whereNow(target.workDirectory, now) != file_error::kNone) {
        return {userPathOf(target, path), true, true};
    }
    if (now == target.workDirectory) {
        return {userPathOf(target, path)};
    }
    return {now + std::string(namePart(path)), true};
}

FileErrorCode givePermissions(DiskServices& disk, const OutputTarget& target, FileNumber work,
                              std::string& groupLost) {
    return target.replaces == Replaces::Nothing
               ? disk.applyDefaultPermissions(work)
               : disk.copyPermissions(target.finalPath, work, groupLost);
}

FileErrorCode moveIntoPlace(DiskServices& disk, const OutputTarget& target, std::string& workLeft) {
    return target.replaces == Replaces::Nothing
               ? disk.renameFile(target.workFile, target.finalPath, workLeft)
               : disk.replaceFile(target.workFile, target.finalPath);
}

bool removeWorkFile(DiskServices& disk, OutputTarget& target, std::string& reason) {
    FileErrorCode code = file_error::kNone;
    if (!target.workFile.empty()) {
        code = disk.deleteFile(target.workFile, reason);
    }
    target.workFile.clear();
    // One that is gone already needs no removing.
    return code == file_error::kNone || namesNothing(code);
}

}  // namespace quillfern
