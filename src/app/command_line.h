// The command line: two track numbers 1 to 4 anywhere among the words,
// then the input name and an optional output name.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/outcome.h"

namespace quillfern {

struct Platform;
struct SwapJob;

// Upper-cases the letters a to z and nothing else.
std::string upperCased(std::string text);

// Takes the lowest track number 1 to 4 that stands as a word of its own out
// of `words` (its first occurrence) and returns it; leaves `words` alone
// and returns nothing when there is none. "12", "0" or "1,2" are no tracks.
std::optional<int> takeTrackToken(std::vector<std::string>& words);

// What a script reads on stderr when the usage screen answered a line
// that lacks a track or the input name: what is missing. `words` are
// those left once the tracks found (`tracks`, 0 to 2) were taken out; a
// number among them that the line took for the output's name is named.
std::string usageStopReason(int tracks, const std::vector<std::string>& words);

// What a script reads on stderr when a listing's line has no input name.
inline constexpr const char* kListingInputMissing = "the input name is missing (quillfern --help)";

// Settles trackA < trackB, sourcePath and destPath from the shell's words,
// or shows the usage screen or a command-line message.
Outcome parseCommandLine(Platform& platform, SwapJob& job, const std::vector<std::string>& words);

// The line of a listing (-l): the input names, every word besides the
// track numbers, which stand as on a run's line and are left unused.
// Gives the names in their order, or refuses a line without one in
// stopReason alone, with nothing shown.
Outcome parseListingLine(SwapJob& job, const std::vector<std::string>& words,
                         std::vector<std::string>& names);

// Makes `name` (a word of a listing's line, as typed) the input argument
// of `job`, as a run takes its input name.
void takeInputArgument(SwapJob& job, const std::string& name);

// "Unknown option -x.", an empty line and the usage screen, as a line with
// too many parameters gets them; nothing has been opened.
Outcome refuseUnknownOption(Platform& platform, SwapJob& job, const std::string& option);

}  // namespace quillfern
