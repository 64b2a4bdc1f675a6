// The framed work screen: title block, source and destination, the song,
// the tracks and an empty progress bar, drawn once per run.
#pragma once

#include <string>

namespace quillfern {

struct Platform;
struct SwapJob;
class Console;

constexpr int kFieldWidth = 57;

// A name fitted to the 57-column field: the source is cut to its first 57
// characters; a longer destination keeps its end, where the name is.
std::string sourceField(const std::string& path);
std::string destinationField(const std::string& path);

// Prints the 22 lines; they come to rest on rows 2 to 23 and leave the
// colour 8 on 0.
void drawWorkScreen(Console& console, const SwapJob& job);

}  // namespace quillfern
