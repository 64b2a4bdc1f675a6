/*
 * Splits and tests paths purely as text, without touching the disk; directoryPart and namePart cut
 * at the same slash, so their results joined give the path back.
 */
#include "files/file_names.h"

namespace quillfern {

std::string withDefaultExtension(std::string name) {
    // Case counts and directories are searched too: "song.mod" becomes "song.mod.MOD", but
    // "A.MOD/B" stays as it is.
    if (name.find(".MOD") == std::string::npos && name.find(".NST") == std::string::npos) {
        name += ".MOD";
    }
    return name;
}

std::string directoryPart(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string{} : std::string(path.substr(0, slash + 1));
}

std::string_view namePart(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string relativeTo(const std::string& path, const std::string& prefix) {
    return path.starts_with(prefix) ? path.substr(prefix.size()) : path;
}

bool hasWildcard(std::string_view path) {
    return path.find_first_of("*?") != std::string_view::npos;
}

}  // namespace quillfern
