// Disks that misbehave for real, built from the faulty file system of
// tests/faults/fuse_faulty: an ext4 file system on a loop device whose
// image fails every write to the blocks that were free when it was made,
// and a directory whose files are served with one call held until the
// test lets it go.
// Both need root, /dev/fuse and the built fuse_faulty; the ext4 one also
// loop devices and e2fsprogs. Where something is missing, ready() is
// false and why() says what.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/process_runner.h"

namespace quillfern::testing {

using FileList = std::vector<std::pair<std::string, std::string>>;  // name, bytes

// fuse_faulty serving the directory `backing` at `mountPoint` for the
// object's life, with the options in `rules`.
class FaultyMount {
public:
    FaultyMount(const std::string& backing, const std::string& mountPoint,
                std::vector<std::string> rules);
    ~FaultyMount();
    FaultyMount(const FaultyMount&) = delete;
    FaultyMount& operator=(const FaultyMount&) = delete;

    bool ready() const { return mounted_; }
    const std::string& why() const { return why_; }

private:
    std::string mountPoint_;
    std::unique_ptr<ChildProcess> server_;
    bool mounted_ = false;
    std::string why_;
};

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
    bool attachAndMount();

    std::string work_;
    std::string image_;
    std::string ext4Mount_;
    std::string loopDevice_;
    long long failFrom_ = 0;
    long long failTo_ = 0;
    std::unique_ptr<FaultyMount> served_;
    bool ext4Mounted_ = false;
    bool ready_ = false;
    std::string why_;
};

// The one call of a run that a HeldDirectory holds: the first read of the
// file `name` that reaches byte `at`, the first write to it that does, or
// the first close of that file. A read made by the kernel's own copy
// (sendfile, copy_file_range) is held a read-ahead window early; writes
// and plain reads are held exactly as made (see fuse_faulty).
struct Hold {
    enum class Kind { Read, Write, Close };
    Kind kind;
    std::string name;
    long long at = 0;

    static Hold readOf(std::string name, long long at) { return {Kind::Read, std::move(name), at}; }
    static Hold writeOf(std::string name, long long at) {
        return {Kind::Write, std::move(name), at};
    }
    static Hold closeOf(std::string name) { return {Kind::Close, std::move(name), 0}; }
};

// The directory mountPoint() shows the files of backing() as they are now,
// both made here, and holds the call that `hold` names until release().
// A run held in a write or a close that takes a signal goes on at once, as
// a process waiting for a slow disk would, so a signal sent to it lands
// right there; a run held in a read waits on through any signal but
// SIGKILL, until release().
class HeldDirectory {
public:
    // `more` are further options of fuse_faulty (--read-pieces ...).
    HeldDirectory(const std::string& backing, const std::string& mountPoint, Hold hold,
                  std::vector<std::string> more = {});
    ~HeldDirectory();
    HeldDirectory(const HeldDirectory&) = delete;
    HeldDirectory& operator=(const HeldDirectory&) = delete;

    bool ready() const { return served_ && served_->ready(); }
    std::string why() const { return served_ ? served_->why() : why_; }
    const std::string& backing() const { return backing_; }
    const std::string& mountPoint() const { return mountPoint_; }

    // Until the call is held; false when `ended` says the caller is gone
    // first, or after a minute.
    bool awaitHold(const std::function<bool()>& ended) const;
    // Which call is held ("read of SONG.MOD at 1048576"), for messages.
    std::string heldCall() const;
    void release() const;

private:
    std::string backing_;
    std::string mountPoint_;
    std::string control_;
    std::unique_ptr<FaultyMount> served_;
    std::string why_;
};

// A small ext2 file system whose inodes are 128 bytes, so that it keeps
// its times in whole seconds, on a loop device mounted at root() for the
// object's life. Needs root, loop devices and e2fsprogs; where one is
// missing, ready() is false and why() says what.
class CoarseTimesDisk {
public:
    explicit CoarseTimesDisk(const std::string& workDirectory);
    ~CoarseTimesDisk();
    CoarseTimesDisk(const CoarseTimesDisk&) = delete;
    CoarseTimesDisk& operator=(const CoarseTimesDisk&) = delete;

    bool ready() const { return ready_; }
    const std::string& why() const { return why_; }
    const std::string& root() const { return mount_; }

private:
    std::string image_;
    std::string mount_;
    std::string loopDevice_;
    bool mounted_ = false;
    bool ready_ = false;
    std::string why_;
};

}  // namespace quillfern::testing
