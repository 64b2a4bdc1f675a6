// What every faulted run must leave: success is exactly the clean run's
// result; anything else leaves every file as it was, or (status 1, with a
// line that names the directory or the work name left) the clean run's
// result. No work file stays that no line names, and every line on stderr
// is the program's own.
#include <sys/stat.h>

#include <filesystem>
#include <sstream>

#include "faults/file_faults/sweep.h"
#include "support/fault_helpers.h"

namespace quillfern::sweep {

namespace {

namespace fs = std::filesystem;

Entry entryOf(const fs::path& path) {
    struct stat info {};
    ::lstat(path.c_str(), &info);
    Entry entry;
    entry.mode = info.st_mode & 07777;
    if (S_ISLNK(info.st_mode)) {
        entry.kind = 'l';
        entry.content = fs::read_symlink(path).string();
    } else if (S_ISDIR(info.st_mode)) {
        entry.kind = 'd';
    } else {
        entry.content = testing::fileText(path.string());
    }
    return entry;
}

Words linesOf(const std::string& text) {
    Words lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

bool isWorkFile(const std::string& path) {
    return fs::path(path).filename().string().starts_with("Qlf Fern");
}

// The work files that a line "quillfern: PATH: could not be removed: ..."
// names; the run's directory is where the user stood, so PATH is relative
// to it.
Words workFilesNamed(const Words& lines) {
    Words named;
    const std::string said = ": could not be removed: ";
    for (const std::string& line : lines) {
        const std::size_t at = line.find(said);
        if (line.starts_with("quillfern: ") && at != std::string::npos) {
            named.push_back(line.substr(11, at - 11));
        }
    }
    return named;
}

// A line about the run's directory (or one below it) whose new name may
// not survive a crash, or about a work file left. The run's directory is
// where the user stood: "." names it, a relative path one below it.
bool namesDirectoryOrWorkFile(const Words& lines, const std::string& directory) {
    const std::string lead = "quillfern: ";
    const std::string said = ": the new name may not survive a crash: ";
    for (const std::string& line : lines) {
        const std::size_t at = line.find(said);
        if (line.starts_with(lead) && at != std::string::npos && at > lead.size()) {
            const std::string path = line.substr(lead.size(), at - lead.size());
            if (path == "." || path[0] != '/' || path.starts_with(directory)) {
                return true;
            }
        }
        if (!workFilesNamed({line}).empty()) {
            return true;
        }
    }
    return false;
}

// The files a line "quillfern: PATH: group NAME could not be kept; ..."
// names: the new file rightly lacks its group's permission bits there.
Words groupsLost(const Words& lines) {
    Words named;
    for (const std::string& line : lines) {
        const std::size_t at = line.find(": group ");
        if (line.starts_with("quillfern: ") && at != std::string::npos &&
            line.ends_with(" could not be kept; the group's permissions were cleared")) {
            named.push_back(line.substr(11, at - 11));
        }
    }
    return named;
}

// `snapshot` as it is once the group bits of the files named are cleared.
Snapshot withoutGroupBits(Snapshot snapshot, const Words& named) {
    for (const std::string& path : named) {
        if (const auto it = snapshot.find(path); it != snapshot.end()) {
            it->second.mode &= ~mode_t(S_IRWXG | S_ISGID);
        }
    }
    return snapshot;
}

std::string listing(const Snapshot& snapshot) {
    std::string text;
    for (const auto& [path, entry] : snapshot) {
        text += " " + path + "(" + entry.kind + " " + std::to_string(entry.content.size()) +
                " bytes, mode " + std::to_string(entry.mode) + ")";
    }
    return text;
}

}  // namespace

Snapshot snapshotOf(const std::string& directory) {
    Snapshot snapshot;
    const fs::path root(directory);
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        snapshot[fs::relative(it->path(), root).string()] = entryOf(it->path());
    }
    return snapshot;
}

std::string brokenRule(const Outcome& run, const Snapshot& before, const Snapshot& clean,
                       const std::string& directory) {
    if (run.timedOut) {
        return "the run did not end";
    }
    const Words lines = linesOf(run.err);
    for (const std::string& line : lines) {
        if (!line.starts_with("quillfern: ")) {
            return "a line on stderr that is not the program's: " + line;
        }
    }
    Snapshot rest = run.after;
    for (const std::string& named : workFilesNamed(lines)) {
        rest.erase(named);
    }
    for (const auto& [path, entry] : rest) {
        if (isWorkFile(path)) {
            return "a work file no line names: " + path;
        }
    }
    const Snapshot result = withoutGroupBits(clean, groupsLost(lines));
    if (run.exitStatus == 0) {
        return withoutGroupBits(run.after, groupsLost(lines)) == result
                   ? ""
                   : "status 0 without the clean run's result:" + listing(run.after);
    }
    if (rest == before) {
        return "";
    }
    if (run.exitStatus == 1 && namesDirectoryOrWorkFile(lines, directory) &&
        withoutGroupBits(rest, groupsLost(lines)) == result) {
        return "";
    }
    return "status " + std::to_string(run.exitStatus) +
           " with the files neither as before nor the clean run's result:" + listing(run.after);
}

}  // namespace quillfern::sweep
