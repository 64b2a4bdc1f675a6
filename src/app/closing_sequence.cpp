#include "app/closing_sequence.h"

#include "screen/printing.h"
#include "core/platform.h"
#include "core/swap_job.h"
#include "errors/trap_window.h"
#include "core/disk_services.h"
#include "screen/console.h"

namespace quillfern {

namespace {

void printClosingLine(Console& console) {
    printIn(console, 7, 0, "  Thank you for using ");
    printIn(console, 9, 0, "Quillfern");
    printIn(console, 7, 0, ", another ");
    printIn(console, 15, 0, "Thistlewick");
    printIn(console, 7, 0, " production. ");
    console.endLine();
}

}  // namespace

Outcome closingSequence(Platform& platform, SwapJob& job) {
    DiskServices& disk = platform.disk;
    for (FileNumber number : {job.sourceFile, job.destFile}) {
        if (Outcome o =
                trapped(platform, job, DiscardOutput::Yes, [&] { return disk.closeFile(number); });
            o != Outcome::Continue) {
            return o;
        }
    }
    disk.closeAll();
    job = SwapJob{};
    platform.disk.setFindArea(job.findRecord);

    Console& console = platform.console;
    console.endLine();
    // Whatever came before, the closing line is printed on row 24; its line
    // end scrolls it up to row 23.
    console.moveTo(24, std::nullopt);
    printClosingLine(console);
    return Outcome::Continue;
}

}  // namespace quillfern
