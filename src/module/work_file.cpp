#include "module/work_file.h"

#include <string>

#include "core/platform.h"
#include "core/swap_job.h"
#include "errors/trap_window.h"
#include "core/disk_services.h"
#include "files/file_names.h"
#include "files/final_path.h"

namespace quillfern {

namespace {

constexpr int kWorkNameVariants = 100;

// "Qlf Fern.MOD", then "Qlf Fern 1.MOD", "Qlf Fern 2.MOD" ...
std::string workName(std::string_view name, int variant) {
    if (variant == 0) {
        return std::string(name);
    }
    const std::size_t dot = name.rfind('.');
    return std::string(name.substr(0, dot)) + " " + std::to_string(variant) +
           std::string(name.substr(dot));
}

}  // namespace

Outcome createWorkFile(Platform& platform, SwapJob& job) {
    DiskServices& disk = platform.disk;
    const std::string directory = directoryPart(finalPath(disk, job));
    const std::string_view name = job.destPath == kInputWorkName ? kInputWorkName : kOtherWorkName;
    job.destFile = disk.freeFileNumber();
    // A name that is taken, by a file or a link, is never touched: the next
    // variant is tried instead.
    for (int variant = 0; variant < kWorkNameVariants; ++variant) {
        const std::string path = directory + workName(name, variant);
        bool taken = false;
        const Outcome o = trapped(platform, job, DiscardOutput::No, [&] {
            const FileErrorCode code = disk.createExclusive(path, job.destFile);
            taken = code == file_error::kFileExists;
            return taken ? file_error::kNone : code;
        });
        if (o != Outcome::Continue) {
            return o;
        }
        if (!taken) {
            job.outputFile = path;
            return Outcome::Continue;
        }
    }
    return trapped(platform, job, DiscardOutput::No, [] { return file_error::kFileExists; });
}

Outcome putOutputInPlace(Platform& platform, SwapJob& job) {
    DiskServices& disk = platform.disk;
    const std::string target = finalPath(disk, job);
    const bool replacing = replacesExistingFile(job);
    const DiscardOutput yes = DiscardOutput::Yes;
    // A failed sync or close of the work file is final: a repeat would
    // succeed with the data lost.
    Outcome o = trappedOnce(platform, job, yes, [&] { return disk.syncFile(job.destFile); });
    if (o == Outcome::Continue) {
        o = trapped(platform, job, yes, [&] {
            return replacing ? disk.copyPermissions(target, job.destFile)
                             : disk.applyDefaultPermissions(job.destFile);
        });
    }
    if (o == Outcome::Continue) {
        o = trapped(platform, job, yes, [&] { return disk.closeFile(job.sourceFile); });
    }
    if (o == Outcome::Continue) {
        o = trappedOnce(platform, job, yes, [&] { return disk.closeFile(job.destFile); });
    }
    // The old file stays whole until the new one takes its place in one
    // rename; should that fail, the work file goes and the old one remains.
    if (o == Outcome::Continue) {
        o = trapped(platform, job, yes, [&] {
            return replacing ? disk.replaceFile(job.outputFile, target)
                             : disk.renameFile(job.outputFile, target);
        });
    }
    if (o == Outcome::Continue) {
        job.outputFile.clear();
    }
    return o;
}

}  // namespace quillfern
