// The framed work screen: title block, source and destination, the song,
// the tracks and an empty progress bar, drawn once per run.
#pragma once

#include <vector>

#include "screen/name_reader.h"

namespace quillfern {

struct Platform;
struct SwapJob;
class Console;

constexpr int kFieldWidth = 57;

// A name's cells fitted to the 57-column field, blanks after a shorter
// one: the source is cut to its first 57 cells; a longer destination
// keeps its end, where the file's own name is. Each cell is one character,
// so no character is ever cut in two.
std::vector<NameCell> sourceField(std::vector<NameCell> cells);
std::vector<NameCell> destinationField(std::vector<NameCell> cells);

// Prints the 22 lines; they come to rest on rows 2 to 23 and leave the
// colour 8 on 0.
void drawWorkScreen(Console& console, const SwapJob& job);

}  // namespace quillfern
