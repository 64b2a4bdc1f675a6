// Name rules shared by the input and the output: the default extension,
// directory parts, the work names.
#pragma once

#include <string>
#include <string_view>

namespace quillfern {

// The work file that replaces the input itself.
inline constexpr std::string_view kInputWorkName = "Qlf Fern.MOD";
// The work file that replaces another existing file.
inline constexpr std::string_view kOtherWorkName = "Qlf Fern.NST";

// Appends ".MOD" unless ".MOD" or ".NST" occurs anywhere in the name.
std::string withDefaultExtension(std::string name);
// Everything up to and including the last '/', or "" when there is none.
std::string directoryPart(std::string_view path);
// Everything after the last '/': the name itself.
std::string_view namePart(std::string_view path);
// `path` without `prefix` (a directory with its closing '/') when it lies
// in that directory; else as it is.
std::string relativeTo(const std::string& path, const std::string& prefix);
bool hasWildcard(std::string_view path);

}  // namespace quillfern
