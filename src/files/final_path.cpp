/*
 * Works out which file the output ends up as, taking a work name in destPath as the sign that
 * another file is replaced.
 */
#include "files/final_path.h"

#include "core/swap_job.h"
#include "core/disk_services.h"
#include "files/file_names.h"

namespace quillfern {

bool replacesExistingFile(const SwapJob& job) {
    return job.destPath == kInputWorkName || job.destPath == kOtherWorkName;
}

std::string finalPath(DiskServices& disk, const SwapJob& job) {
    if (!replacesExistingFile(job)) {
        return job.destPath;
    }
    const std::string& replaced =
        job.destPath == kInputWorkName ? job.sourcePath : job.replaceTarget;
    std::string real;
    // When the lookup fails, the code is dropped and the unresolved name is returned.
    return disk.realPath(replaced, real) == file_error::kNone ? real : replaced;
}

}  // namespace quillfern
