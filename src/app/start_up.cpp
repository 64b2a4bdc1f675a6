#include "app/start_up.h"

#include "core/disk_services.h"
#include "core/platform.h"
#include "core/swap_job.h"
#include "dos_screens/banner.h"

namespace quillfern {

void resetJob(Platform& platform, SwapJob& job) {
    job = SwapJob{};
    // The disk services report every later search into this record.
    platform.disk.setFindArea(job.input.findRecord);
}

void startUp(Platform& platform, SwapJob& job) {
    resetJob(platform, job);
    printBanner(platform.console);
}

}  // namespace quillfern
