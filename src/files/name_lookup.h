// Finding existing names on a case-sensitive file system for a program
// whose arguments arrive upper-cased: every directory and file of a path
// is looked up without regard to ASCII case, an exact match first, else
// the first case-insensitive match in byte order.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/disk_services.h"

namespace quillfern {

// Equal when only the case of ASCII letters differs.
bool equalsIgnoringCase(std::string_view a, std::string_view b);

// Shell-style matching without regard to ASCII case: '*' stands for any
// run of bytes (a leading '.' included), '?' for any one byte; every other
// byte stands for itself.
bool matchesWildcard(std::string_view pattern, std::string_view name);

// The names in `directory` ("" is the current one) in byte order, without
// "." and "..". Empty when the directory cannot be read.
std::vector<std::string> directoryEntries(const std::string& directory);

struct ResolvedName {
    // 76 when a directory of the path is missing or not a directory, 64
    // when a component is too long, 75 when one cannot be searched.
    FileErrorCode code = file_error::kNone;
    // The path's directories as spelled on disk: "" or ending with '/'.
    std::string directory;
    // The existing entry's own name, else the last component as given.
    std::string name;
    // Whether `name` was found (any kind of entry, dangling links included).
    bool exists = false;

    std::string path() const { return directory + name; }
};

// Resolves every component of a directory path ("", "MODS/", "/A/B" ...).
// A symbolic link to a directory counts as a directory; "." and ".." are
// taken as they are. `resolved` is "" or ends with '/'.
FileErrorCode resolveDirectory(std::string_view directory, std::string& resolved);

// Every existing directory and the last component spelled as on disk;
// the rest, from the first missing part, as given.
std::string spelledAsOnDisk(std::string_view path);

// Resolves the directories and the last component of an existing name.
ResolvedName resolveName(std::string_view path);

// Resolves the directories only; the last component stays as spelled, for
// a name that must be created exactly so.
ResolvedName resolveNewName(std::string_view path);

// The path as given, without any lookup: for names the program made.
ResolvedName exactName(std::string_view path);

// The regular files (through symbolic links) that the last component of
// `pattern` names in its directory, in byte order, with their attributes.
// A pattern without wildcards names its exact match if that is a regular
// file, else the first case-insensitive match that is. Nothing is opened.
std::vector<FindRecord> findMatches(std::string_view pattern);

}  // namespace quillfern
