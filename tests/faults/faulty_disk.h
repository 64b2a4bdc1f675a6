// Disks that misbehave for real, built from the faulty file system of
// tests/faults/fuse_faulty: an ext4 file system on a loop device whose
// image fails every write to the blocks that were free when it was made,
// and a single file whose reader is held in the middle of a read.
// Both need root, /dev/fuse and the built fuse_faulty; the ext4 one also
// loop devices and e2fsprogs. Where something is missing, ready() is
// false and why() says what.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/process_runner.h"

namespace quillfern::testing {

using FileList = std::vector<std::pair<std::string, std::string>>;  // name, bytes

// An ext4 file system of a few megabytes, mounted at root(), holding
// `files` in its top directory. Its metadata can be written; every block
// that was free when the files were placed fails with EIO when written,
// so the data of every file made later never reaches the disk.
class FailingExt4 {
public:
    FailingExt4(const std::string& workDirectory, const FileList& files);
    ~FailingExt4();
    FailingExt4(const FailingExt4&) = delete;
    FailingExt4& operator=(const FailingExt4&) = delete;

    bool ready() const { return ready_; }
    const std::string& why() const { return why_; }
    const std::string& root() const { return ext4Mount_; }

    // Writes everything back and drops the page cache, so that what is
    // read next comes from the disk; false when that was refused.
    bool syncAndDropCaches();

private:
    bool prepareImage(const FileList& files);
    bool serveImage();
    bool attachAndMount();

    std::string work_;
    std::string image_;
    std::string fuseMount_;
    std::string ext4Mount_;
    std::string loopDevice_;
    long long failFrom_ = 0;
    long long failTo_ = 0;
    std::unique_ptr<ChildProcess> server_;
    bool fuseMounted_ = false;
    bool ext4Mounted_ = false;
    bool ready_ = false;
    std::string why_;
};

// One file, `name`, in the directory mountPoint() that stands for the
// backing file `backing`: its first read of a byte at `holdFrom` or beyond
// waits until release(), so a test can change the backing file while a
// reader stands in the middle of it. Its size and times are always those
// the backing file has now.
class HeldReadFile {
public:
    HeldReadFile(const std::string& backing, const std::string& mountPoint, const std::string& name,
                 long long holdFrom);
    ~HeldReadFile();
    HeldReadFile(const HeldReadFile&) = delete;
    HeldReadFile& operator=(const HeldReadFile&) = delete;

    bool ready() const { return ready_; }
    const std::string& why() const { return why_; }
    // Until a reader is held; false when `limit` passed first.
    bool awaitHeldReader(std::chrono::milliseconds limit) const;
    void release();

private:
    std::string backing_;
    std::string mountPoint_;
    std::unique_ptr<ChildProcess> server_;
    bool mounted_ = false;
    bool ready_ = false;
    std::string why_;
};

}  // namespace quillfern::testing
