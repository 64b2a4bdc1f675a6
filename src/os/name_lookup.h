// Finding existing names on a case-sensitive file system for a program
// whose arguments arrive upper-cased: every directory and file of a path
// is looked up without regard to ASCII case, an exact match first, else
// the first case-insensitive match in byte order.
//
// A lookup that finds that a name names nothing is an answer; one that
// fails in any other way (a device error, a directory that may not be
// read or searched) is never taken for an absence: its code travels up.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/disk_services.h"

namespace quillfern {

// Equal when only the case of ASCII letters differs.
// The directory as the system calls want it: "" is the current one.
std::string directoryForCalls(std::string_view directory);

bool equalsIgnoringCase(std::string_view a, std::string_view b);

// Shell-style matching without regard to ASCII case: '*' stands for any
// run of bytes (a leading '.' included), '?' for any one byte; every other
// byte stands for itself.
bool matchesWildcard(std::string_view pattern, std::string_view name);

// The names in `directory` ("" is the current one) in byte order, without
// "." and "..": none when it names nothing; the code of a directory that
// cannot be read.
FileErrorCode directoryEntries(const std::string& directory, std::vector<std::string>& names);

struct ResolvedName {
    // 76 when a directory of the path is missing or not a directory, 64
    // when a component is too long: the path names nothing. Any other code
    // is a lookup that failed, such as 75 for a directory closed to search.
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
// the rest, from the first missing part, as given. `lastFound`: whether
// the last component names an entry, in any case.
FileErrorCode spelledAsOnDisk(std::string_view path, std::string& spelled, bool& lastFound);

// Resolves the directories and the last component of an existing name.
ResolvedName resolveName(std::string_view path);

// Resolves the directories only; the last component stays as spelled, for
// a name that must be created exactly so.
ResolvedName resolveNewName(std::string_view path);

// The path as given, without any case-insensitive lookup: for names the
// program made.
ResolvedName exactName(std::string_view path);

// The regular files (through symbolic links) that the last component of
// `pattern` names in its directory, in byte order, with their attributes.
// A pattern without wildcards names its exact match if that is a regular
// file, else the first case-insensitive match that is. Nothing is opened.
// A pattern in a directory that names nothing matches nothing.
FileErrorCode findMatches(std::string_view pattern, std::vector<FindRecord>& matches);

}  // namespace quillfern
