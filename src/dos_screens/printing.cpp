/*
 * Small helpers over the console's print, line end and colour calls, stacked so that
 * stopWithMessage ends through printEndOfProgram and that through printLine.
 */
#include "dos_screens/printing.h"

#include <utility>

#include "core/swap_job.h"
#include "screen/console.h"

namespace quillfern {

void printLine(Console& console, std::string_view text) {
    console.print(text);
    console.endLine();
}

void printIn(Console& console, int fg, int bg, std::string_view text) {
    console.setColours(fg, bg);
    console.print(text);
}

void printEndOfProgram(Console& console, std::string_view message) {
    printLine(console, message);
    console.endLine();
    printLine(console, "End of program.");
}

void stopWithMessage(Console& console, RunReport& report, std::string message) {
    report.stopReason = std::move(message);
    report.stopPath.clear();
    // The message has been moved into the report, so the text is printed from there.
    printEndOfProgram(console, report.stopReason);
}

}  // namespace quillfern
