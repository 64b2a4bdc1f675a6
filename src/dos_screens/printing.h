// Printing helpers shared by the steps that end a run with a message.
#pragma once

#include <string>
#include <string_view>

namespace quillfern {

class Console;
struct RunReport;

// Prints `text` and ends the line.
void printLine(Console& console, std::string_view text);
// Prints `text` in the given colours, without a line end.
void printIn(Console& console, int fg, int bg, std::string_view text);
// The common ending of a stopped run: the message, an empty line and
// "End of program.", each ending its line.
void printEndOfProgram(Console& console, std::string_view message);
// The same, with the message kept as the reason the run stopped, for the
// line a script reads on stderr.
void stopWithMessage(Console& console, RunReport& report, std::string message);

}  // namespace quillfern
