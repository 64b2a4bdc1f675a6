#include "files/name_lookup.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <new>

#include "files/file_error_map.h"

namespace quillfern {

namespace {

char foldCase(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The directory as the system calls want it: "" is the current one.
std::string directoryForCalls(const std::string& directory) {
    return directory.empty() ? std::string(".") : directory;
}

bool isDirectory(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool isRegularFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool hasWildcards(std::string_view name) { return name.find_first_of("*?") != name.npos; }

// Splits after the last '/': the directory part keeps its '/'.
std::pair<std::string_view, std::string_view> splitPath(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    if (slash == path.npos) {
        return {std::string_view(), path};
    }
    return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

// Why a directory component could not be found, from the exact lookup's
// errno: a missing or wrong directory is 76 whatever the case search
// found, but a name too long or a directory closed to search is said so.
FileErrorCode missingDirectoryCode(int exactError) {
    switch (exactError) {
        case ENAMETOOLONG:
        case EACCES:
            return fileErrorFromErrno(exactError);
        default:
            return file_error::kPathNotFound;
    }
}

// One directory component inside the already resolved `parent`.
FileErrorCode resolveComponent(const std::string& parent, std::string_view component,
                               std::string& spelled) {
    const std::string exact = parent + std::string(component);
    struct stat info {};
    if (::stat(exact.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        spelled = component;
        return file_error::kNone;
    }
    const int exactError = errno;
    if (component == "." || component == "..") {
        return missingDirectoryCode(exactError);
    }
    for (const std::string& entry : directoryEntries(parent)) {
        if (equalsIgnoringCase(entry, component) && isDirectory(parent + entry)) {
            spelled = entry;
            return file_error::kNone;
        }
    }
    return missingDirectoryCode(exactError);
}

std::uint8_t attributeOf(const std::string& path, std::string_view name) {
    std::uint8_t value = attribute::kArchive;
    if (::access(path.c_str(), W_OK) != 0) {
        value |= attribute::kReadOnly;
    }
    if (name.starts_with('.')) {
        value |= attribute::kHidden;
    }
    return value;
}

// Resolves the components of `directory` in order into `resolved` ("" or
// ending with '/') until one cannot be found: that one's code, with the
// part of `directory` from it on in `unresolved`.
FileErrorCode resolveLeadingDirectories(std::string_view directory, std::string& resolved,
                                        std::string_view& unresolved) {
    resolved = directory.starts_with('/') ? "/" : "";
    unresolved = {};
    std::size_t start = 0;
    while (start < directory.size()) {
        std::size_t end = directory.find('/', start);
        if (end == directory.npos) {
            end = directory.size();
        }
        const std::string_view component = directory.substr(start, end - start);
        if (!component.empty()) {
            std::string spelled;
            if (FileErrorCode code = resolveComponent(resolved, component, spelled);
                code != file_error::kNone) {
                unresolved = directory.substr(start);
                return code;
            }
            resolved += spelled + "/";
        }
        start = end + 1;
    }
    return file_error::kNone;
}

// Where `name` is not an entry of `directory` as spelled, the first entry
// that matches it without regard to case takes its place. False when
// there is none. "." and ".." are taken as they are.
bool findEntryIgnoringCase(const std::string& directory, std::string& name) {
    if (name.empty() || name == "." || name == "..") {
        return false;
    }
    for (const std::string& entry : directoryEntries(directory)) {
        if (equalsIgnoringCase(entry, name)) {
            name = entry;
            return true;
        }
    }
    return false;
}

}  // namespace

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return foldCase(x) == foldCase(y);
           });
}

bool matchesWildcard(std::string_view pattern, std::string_view name) {
    std::size_t p = 0;
    std::size_t n = 0;
    // Where the last '*' stood and how much of the name it has taken: a
    // mismatch later lets that '*' take one byte more and tries again.
    std::size_t starAt = pattern.npos;
    std::size_t starTook = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starAt = p++;
            starTook = n;
        } else if (p < pattern.size() &&
                   (pattern[p] == '?' || foldCase(pattern[p]) == foldCase(name[n]))) {
            ++p;
            ++n;
        } else if (starAt != pattern.npos) {
            p = starAt + 1;
            n = ++starTook;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

std::vector<std::string> directoryEntries(const std::string& directory) {
    std::vector<std::string> names;
    std::unique_ptr<DIR, int (*)(DIR*)> handle(::opendir(directoryForCalls(directory).c_str()),
                                               &::closedir);
    if (!handle) {
        // Out of memory is not an empty directory: it ends the run as any
        // other allocation that fails.
        if (errno == ENOMEM) {
            throw std::bad_alloc();
        }
        return names;
    }
    while (const dirent* entry = ::readdir(handle.get())) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") {
            names.emplace_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

FileErrorCode resolveDirectory(std::string_view directory, std::string& resolved) {
    std::string_view unresolved;
    return resolveLeadingDirectories(directory, resolved, unresolved);
}

ResolvedName resolveNewName(std::string_view path) {
    ResolvedName result;
    const auto [directory, last] = splitPath(path);
    result.name = last;
    result.code = resolveDirectory(directory, result.directory);
    if (result.code == file_error::kNone && !last.empty()) {
        struct stat info {};
        result.exists = ::lstat(result.path().c_str(), &info) == 0;
    }
    return result;
}

std::string spelledAsOnDisk(std::string_view path) {
    const auto [directory, last] = splitPath(path);
    std::string spelled;
    std::string_view unresolved;
    // Nothing below a missing directory can exist.
    if (resolveLeadingDirectories(directory, spelled, unresolved) != file_error::kNone) {
        return spelled + std::string(unresolved) + std::string(last);
    }
    std::string name(last);
    struct stat info {};
    if (!name.empty() && ::lstat((spelled + name).c_str(), &info) != 0) {
        findEntryIgnoringCase(spelled, name);
    }
    return spelled + name;
}

ResolvedName exactName(std::string_view path) {
    ResolvedName result;
    const auto [directory, last] = splitPath(path);
    result.directory = directory;
    result.name = last;
    struct stat info {};
    result.exists = !last.empty() && ::lstat(result.path().c_str(), &info) == 0;
    return result;
}

ResolvedName resolveName(std::string_view path) {
    ResolvedName result = resolveNewName(path);
    if (result.code == file_error::kNone && !result.exists) {
        result.exists = findEntryIgnoringCase(result.directory, result.name);
    }
    return result;
}

std::vector<FindRecord> findMatches(std::string_view pattern) {
    std::vector<FindRecord> matches;
    const auto [directoryPart, last] = splitPath(pattern);
    std::string directory;
    if (last.empty() || resolveDirectory(directoryPart, directory) != file_error::kNone) {
        return matches;
    }
    const bool wildcards = hasWildcards(last);
    if (!wildcards && isRegularFile(directory + std::string(last))) {
        matches.push_back({attributeOf(directory + std::string(last), last), std::string(last)});
        return matches;
    }
    for (const std::string& entry : directoryEntries(directory)) {
        const bool named =
            wildcards ? matchesWildcard(last, entry) : equalsIgnoringCase(last, entry);
        const std::string path = directory + entry;
        if (named && isRegularFile(path)) {
            matches.push_back({attributeOf(path, entry), entry});
            if (!wildcards) {
                break;
            }
        }
    }
    return matches;
}

}  // namespace quillfern
