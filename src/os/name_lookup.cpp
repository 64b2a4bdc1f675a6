#include "os/name_lookup.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "files/file_names.h"
#include "os/file_error_map.h"
#include "os/interrupted_calls.h"

namespace quillfern {

std::string directoryForCalls(std::string_view directory) {
    return directory.empty() ? std::string(".") : std::string(directory);
}

namespace {

char foldCase(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// stat (through links) or lstat of `path`: 0, or the errno of the failure.
int statError(const std::string& path, struct stat& info, bool throughLinks) {
    return errnoOf([&] {
        return (throughLinks ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info)) == 0;
    });
}

// The type bits of what `path` names, through its links; 0 when it names
// nothing.
FileErrorCode typeOf(const std::string& path, mode_t& type, bool throughLinks = true) {
    struct stat info {};
    const int error = statError(path, info, throughLinks);
    type = error == 0 ? (info.st_mode & S_IFMT) : 0;
    return error == 0 ? file_error::kNone : lookupFailureFromErrno(error);
}

// The first directory in `parent` whose name matches `component` without
// regard to case, into `spelled`; "" when there is none.
FileErrorCode findDirectoryIgnoringCase(const std::string& parent, std::string_view component,
                                        std::string& spelled) {
    spelled.clear();
    std::vector<std::string> entries;
    if (FileErrorCode code = directoryEntries(parent, entries); code != file_error::kNone) {
        return code;
    }
    for (const std::string& entry : entries) {
        if (!equalsIgnoringCase(entry, component)) {
            continue;
        }
        mode_t type = 0;
        if (FileErrorCode code = typeOf(parent + entry, type); code != file_error::kNone) {
            return code;
        }
        if (type == S_IFDIR) {
            spelled = entry;
            return file_error::kNone;
        }
    }
    return file_error::kNone;
}

// One directory component inside the already resolved `parent`. A
// component that names nothing is 76 whatever the case search found, or
// 64 when it is too long to be a name.
FileErrorCode resolveComponent(const std::string& parent, std::string_view component,
                               std::string& spelled) {
    struct stat info {};
    const int exactError = statError(parent + std::string(component), info, true);
    if (exactError == 0 && S_ISDIR(info.st_mode)) {
        spelled = component;
        return file_error::kNone;
    }
    if (exactError != 0 && !errnoNamesNothing(exactError)) {
        return lookupErrorFromErrno(exactError);
    }
    const FileErrorCode missing =
        exactError == ENAMETOOLONG ? file_error::kBadFileName : file_error::kPathNotFound;
    if (component == "." || component == "..") {
        return missing;
    }
    if (FileErrorCode code = findDirectoryIgnoringCase(parent, component, spelled);
        code != file_error::kNone) {
        return code;
    }
    return spelled.empty() ? missing : file_error::kNone;
}

// Write access decides the read-only attribute: refused write access is
// an answer, any other failure is not.
FileErrorCode attributeOf(const std::string& path, std::string_view name, std::uint8_t& value) {
    value = attribute::kArchive;
    const int error = errnoOf([&] { return ::access(path.c_str(), W_OK) == 0; });
    if (error == EACCES || error == EROFS || error == EPERM || error == ETXTBSY) {
        value |= attribute::kReadOnly;
    } else if (error != 0) {
        return lookupErrorFromErrno(error);
    }
    if (name.starts_with('.')) {
        value |= attribute::kHidden;
    }
    return file_error::kNone;
}

// The components of `directory` joined as the lookup below joins the ones
// it finds exactly as spelled: "" or ending with '/', empty ones left out.
std::string joinedComponents(std::string_view directory) {
    std::string joined = directory.starts_with('/') ? "/" : "";
    std::size_t start = 0;
    while (start < directory.size()) {
        std::size_t end = directory.find('/', start);
        if (end == directory.npos) {
            end = directory.size();
        }
        if (end > start) {
            joined.append(directory.substr(start, end - start)).push_back('/');
        }
        start = end + 1;
    }
    return joined;
}

// Whether every component of `joined` is a directory exactly as spelled:
// then the lookup below would take each as it stands, and one call tells.
// `error` is the errno of a failure that is no absence, which the lookup
// would meet as well.
bool isDirectoryAsSpelled(const std::string& joined, int& error) {
    error = 0;
    if (joined.empty() || joined == "/") {
        return true;
    }
    struct stat info {};
    error = statError(joined, info, true);
    if (errnoNamesNothing(error)) {
        error = 0;
    }
    return error == 0 && S_ISDIR(info.st_mode);
}

// Resolves the components of `directory` in order into `resolved` ("" or
// ending with '/') until one cannot be found: that one's code, with the
// part of `directory` from it on in `unresolved`.
FileErrorCode resolveLeadingDirectories(std::string_view directory, std::string& resolved,
                                        std::string_view& unresolved) {
    unresolved = {};
    // Most paths are spelled as on disk: one look at the whole of it.
    resolved = joinedComponents(directory);
    int error = 0;
    if (isDirectoryAsSpelled(resolved, error)) {
        return file_error::kNone;
    }
    if (error != 0) {
        unresolved = directory;
        return lookupErrorFromErrno(error);
    }
    resolved = directory.starts_with('/') ? "/" : "";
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
// that matches it without regard to case takes its place; `found` says
// whether there is one. "." and ".." are taken as they are.
FileErrorCode findEntryIgnoringCase(const std::string& directory, std::string& name, bool& found) {
    found = false;
    if (name.empty() || name == "." || name == "..") {
        return file_error::kNone;
    }
    std::vector<std::string> entries;
    if (FileErrorCode code = directoryEntries(directory, entries); code != file_error::kNone) {
        return code;
    }
    for (const std::string& entry : entries) {
        if (equalsIgnoringCase(entry, name)) {
            name = entry;
            found = true;
            break;
        }
    }
    return file_error::kNone;
}

// Whether the last component of `name` exists as spelled (any kind of
// entry, dangling links included).
void lookUpExactEntry(ResolvedName& name) {
    if (name.code != file_error::kNone || name.name.empty()) {
        return;
    }
    mode_t type = 0;
    name.code = typeOf(name.path(), type, false);
    name.exists = type != 0;
}

// The regular file the exact last component names, if it is one. A
// wildcard search `passesOverLoops`: a link that leads round in a circle
// is then one more entry that is no regular file.
FileErrorCode exactRegularFile(const std::string& directory, std::string_view last,
                               std::vector<FindRecord>& matches, bool& found,
                               bool passesOverLoops = false) {
    const std::string path = directory + std::string(last);
    found = false;
    struct stat info {};
    const int error = statError(path, info, true);
    if (error == ELOOP && passesOverLoops) {
        return file_error::kNone;
    }
    if (error != 0 || !S_ISREG(info.st_mode)) {
        return lookupFailureFromErrno(error);
    }
    std::uint8_t value = 0;
    if (FileErrorCode code = attributeOf(path, last, value); code != file_error::kNone) {
        return code;
    }
    matches.push_back({value, std::string(last)});
    found = true;
    return file_error::kNone;
}

// Every regular file among the entries of `directory` that `last` names:
// by its wildcards, or the first that matches it without regard to case.
FileErrorCode regularFilesNamed(const std::string& directory, std::string_view last,
                                std::vector<FindRecord>& matches) {
    const bool wildcards = hasWildcard(last);
    std::vector<std::string> entries;
    if (FileErrorCode code = directoryEntries(directory, entries); code != file_error::kNone) {
        return code;
    }
    for (const std::string& entry : entries) {
        const bool named =
            wildcards ? matchesWildcard(last, entry) : equalsIgnoringCase(last, entry);
        if (!named) {
            continue;
        }
        bool found = false;
        if (FileErrorCode code = exactRegularFile(directory, entry, matches, found, wildcards);
            code != file_error::kNone) {
            return code;
        }
        if (found && !wildcards) {
            break;
        }
    }
    return file_error::kNone;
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

FileErrorCode directoryEntries(const std::string& directory, std::vector<std::string>& names) {
    names.clear();
    DIR* opened = nullptr;
    const int error = errnoOf([&] {
        opened = ::opendir(directoryForCalls(directory).c_str());
        return opened != nullptr;
    });
    if (error != 0) {
        return lookupFailureFromErrno(error);
    }
    const std::unique_ptr<DIR, int (*)(DIR*)> handle(opened, &::closedir);
    for (;;) {
        // readdir tells the end from a failure only by errno.
        errno = 0;
        const dirent* entry = ::readdir(handle.get());
        if (entry == nullptr) {
            if (errno == EINTR) {
                continue;
            }
            if (errno != 0) {
                return lookupErrorFromErrno(errno);
            }
            break;
        }
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") {
            names.emplace_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    return file_error::kNone;
}

FileErrorCode resolveDirectory(std::string_view directory, std::string& resolved) {
    std::string_view unresolved;
    return resolveLeadingDirectories(directory, resolved, unresolved);
}

namespace {

// After the exact entry: a name that has none is looked for in any case.
void lookUpIgnoringCase(ResolvedName& name) {
    if (name.code == file_error::kNone && !name.exists) {
        name.code = findEntryIgnoringCase(name.directory, name.name, name.exists);
    }
}

}  // namespace

ResolvedName resolveNewName(std::string_view path) {
    ResolvedName result;
    result.name = namePart(path);
    result.code = resolveDirectory(directoryPart(path), result.directory);
    lookUpExactEntry(result);
    return result;
}

FileErrorCode spelledAsOnDisk(std::string_view path, std::string& spelled, bool& lastFound) {
    lastFound = false;
    const std::string directory = directoryPart(path);
    const std::string_view last = namePart(path);
    std::string_view unresolved;
    // Nothing below a directory that names nothing can exist.
    if (FileErrorCode code = resolveLeadingDirectories(directory, spelled, unresolved);
        code != file_error::kNone) {
        spelled += std::string(unresolved) + std::string(last);
        return namesNothing(code) ? file_error::kNone : code;
    }
    ResolvedName name{file_error::kNone, spelled, std::string(last)};
    lookUpExactEntry(name);
    lookUpIgnoringCase(name);
    spelled = name.path();
    lastFound = name.code == file_error::kNone && name.exists;
    return name.code;
}

ResolvedName exactName(std::string_view path) {
    ResolvedName result;
    result.directory = directoryPart(path);
    result.name = namePart(path);
    lookUpExactEntry(result);
    return result;
}

ResolvedName resolveName(std::string_view path) {
    ResolvedName result = resolveNewName(path);
    lookUpIgnoringCase(result);
    return result;
}

FileErrorCode findMatches(std::string_view pattern, std::vector<FindRecord>& matches) {
    matches.clear();
    const std::string typedDirectory = directoryPart(pattern);
    const std::string_view last = namePart(pattern);
    std::string directory;
    if (last.empty()) {
        return file_error::kNone;
    }
    // A regular file of exactly that path is the match, whatever the
    // lookup of its directories would find: they are as spelled.
    const bool exact = !hasWildcard(last);
    if (exact) {
        bool found = false;
        if (FileErrorCode code = exactRegularFile(typedDirectory, last, matches, found);
            code != file_error::kNone || found) {
            return code;
        }
    }
    if (FileErrorCode code = resolveDirectory(typedDirectory, directory);
        code != file_error::kNone) {
        return namesNothing(code) ? file_error::kNone : code;
    }
    // The exact name in the directories found, unless that was the path
    // just looked at.
    if (exact && directory != joinedComponents(typedDirectory)) {
        bool found = false;
        if (FileErrorCode code = exactRegularFile(directory, last, matches, found);
            code != file_error::kNone || found) {
            return code;
        }
    }
    return regularFilesNamed(directory, last, matches);
}

}  // namespace quillfern
