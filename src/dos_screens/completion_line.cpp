/*
 * Overprints the progress status with the final message.
 */
#include "dos_screens/completion_line.h"

#include "dos_screens/progress.h"
#include "screen/console.h"

namespace quillfern {

void showCompletionLine(Console& console) {
    console.setColours(1, 7);
    console.moveTo(kProgressStatusRow, kProgressStatusColumn);
    // Eight blanks on each side pad 24 characters to 40, covering older text.
    console.print("        Track Swapping Completed        ");
    console.endLine();
}

}  // namespace quillfern
