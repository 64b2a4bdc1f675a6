#include "app/start_up.h"

#include "screen/printing.h"
#include "core/platform.h"
#include "core/swap_job.h"
#include "core/disk_services.h"
#include "screen/console.h"

namespace quillfern {

namespace {

void printBanner(Console& console) {
    console.endLine();
    printIn(console, 9, 0, "Quillfern  ");
    printIn(console, 14, 0, "Harbenlode  ");
    printIn(console, 9, 0, "Version 1.00  ");
    printIn(console, 7, 0, "22nd June 1993");
    console.endLine();
    printIn(console, 7, 0, "Exchanges two tracks of a ");
    printIn(console, 15, 0, "four-track MOD or NST module");
    printIn(console, 7, 0, ", sample data untouched.");
    console.endLine();
    console.endLine();
}

}  // namespace

void startUp(Platform& platform, SwapJob& job) {
    job = SwapJob{};
    // The disk services report every later search into this record.
    platform.disk.setFindArea(job.findRecord);
    printBanner(platform.console);
}

}  // namespace quillfern
