/*
 * Runs command-line tools, mounts and a FUSE server process to give tests disks that fail, stall
 * or keep coarse times. Each constructor goes through its steps in order and stops at the first
 * failure, leaving the reason in why_ instead of throwing it; its destructor undoes only the steps
 * that were reached. FaultyMount is the base: FailingExt4 puts a loop-mounted ext4 image on top of
 * one, and HeldDirectory steers one through marker files in a control directory. CoarseTimesDisk
 * mounts its image without it. Layers must come down in the reverse order of their set-up.
 */
#include "faults/faulty_disk.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace quillfern::testing {

namespace {

using namespace std::chrono_literals;

// 16777216 bytes, which is 4096 blocks of 4096 bytes in the ext4 image; the ext2 image has the
// same size.
constexpr long long kImageBytes = 16ll << 20;

bool exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

// The full path of a system tool, or "" when it is not installed.
std::string tool(const std::string& name) {
    // The sbin directories are named outright, so the lookup does not depend on the caller's PATH.
    // The first executable match wins.
    for (const char* directory : {"/usr/sbin/", "/sbin/", "/usr/bin/", "/bin/"}) {
        const std::string path = directory + name;
        if (::access(path.c_str(), X_OK) == 0) {
            return path;
        }
    }
    return "";
}

// Runs a tool to its end; its stdout in `out`, and on failure a line for
// why() in `why`.
bool runTool(const std::string& name, std::vector<std::string> args, std::string& out,
             std::string& why) {
    ProcessRequest request;
    request.program = tool(name);
    if (request.program.empty()) {
        why = name + " is not installed (scripts/setup.sh --tests)";
        return false;
    }
    request.args = std::move(args);
    request.inputFromDevNull = true;
    const ProcessResult result = runProcess(request);
    // Set before the status is checked, so a failed tool also replaces what `out` held. `why` is
    // left alone on success.
    out = result.out;
    if (!result.started || result.exitStatus != 0) {
        why = name + " failed: " + result.error + result.err;
        return false;
    }
    return true;
}

// What the faulty file system needs of this machine, or why it cannot be.
std::string missingPrerequisite() {
    if (!runningAsRoot()) {
        return "a FUSE mount needs root";
    }
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
        // errno is read right after access(), before another call can change it.
        return std::string("/dev/fuse cannot be used: ") + std::strerror(errno);
    }
    if (std::string(QUILLFERN_FUSE_FAULTY).empty()) {
        return "fuse_faulty was not built: libfuse3-dev is missing (scripts/setup.sh --tests)";
    }
    return "";
}

// The largest stretch of free blocks that dumpe2fs reports, in bytes.
bool largestFreeStretch(const std::string& report, long long& from, long long& to) {
    long long blockSize = 0;
    long long best = 0;
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("Block size:")) {
            blockSize = std::stoll(line.substr(line.find(':') + 1));
        }
        // Group lines are indented: "  Free blocks: 1340-4095, 4100-4200".
        const std::string key = "  Free blocks: ";
        if (!line.starts_with(key)) {
            continue;
        }
        std::istringstream ranges(line.substr(key.size()));
        for (std::string range; std::getline(ranges, range, ',');) {
            long long first = 0;
            long long last = 0;
            const int n = std::sscanf(range.c_str(), " %lld-%lld", &first, &last);
            // A lone block is printed without a dash, so only one number is read and the range is
            // one block long. A blank piece reads none and is passed over.
            if (n == 1) {
                last = first;
            }
            // The comparison is strict, so of two equally long stretches the earlier one is kept.
            if (n >= 1 && last - first + 1 > best) {
                best = last - first + 1;
                from = first;
                to = last + 1;
            }
        }
    }
    from *= blockSize;
    to *= blockSize;
    return blockSize > 0 && best > 0;
}

// Whether a file system other than its parent's is mounted at `path`.
bool mountedAt(const std::string& path) {
    struct stat here {};
    struct stat parent {};
    return ::stat(path.c_str(), &here) == 0 && ::stat((path + "/..").c_str(), &parent) == 0 &&
           here.st_dev != parent.st_dev;
}

}  // namespace

FaultyMount::FaultyMount(const std::string& backing, const std::string& mountPoint,
                         std::vector<std::string> rules)
    : mountPoint_(mountPoint) {
    why_ = missingPrerequisite();
    // Returning here leaves server_ null and mounted_ false, so the destructor has nothing to
    // undo.
    if (!why_.empty()) {
        return;
    }
    std::filesystem::create_directories(mountPoint);
    ProcessRequest request;
    request.program = QUILLFERN_FUSE_FAULTY;
    request.args = {backing, mountPoint};
    request.args.insert(request.args.end(), rules.begin(), rules.end());
    request.inputFromDevNull = true;
    request.timeout = 600s;
    server_ = std::make_unique<ChildProcess>(request);
    // However slow the machine, the mount comes or the server ends.
    const auto until = std::chrono::steady_clock::now() + 60s;
    while (server_->started() && !server_->ended() && std::chrono::steady_clock::now() < until) {
        // The server process running does not mean that the mount is up yet, so the mount point
        // itself is polled.
        if (mountedAt(mountPoint)) {
            mounted_ = true;
            return;
        }
        std::this_thread::sleep_for(2ms);
    }
    if (!server_->ended()) {
        server_->kill(SIGTERM);
    }
    // The server has to be over before its error output can be put into why_.
    const ProcessResult result = server_->wait();
    why_ = "fuse_faulty did not come up: " + result.error + result.err;
    server_.reset();
}

// Unmounts and waits for the server to end, ending it by its id when it
// does not go by itself.
FaultyMount::~FaultyMount() {
    // A plain unmount is refused while something still uses the mount; the lazy one then detaches
    // it from the tree at once.
    if (mounted_ && ::umount2(mountPoint_.c_str(), 0) != 0) {
        ::umount2(mountPoint_.c_str(), MNT_DETACH);
    }
    if (!server_) {
        return;
    }
    // Up to 300 waits of 10 ms, about three seconds, before the server is signalled.
    for (int i = 0; i < 300 && !server_->ended(); ++i) {
        std::this_thread::sleep_for(10ms);
    }
    if (!server_->ended()) {
        server_->kill(SIGTERM);
    }
    server_->wait();
}

// The image sits alone in its own directory because that whole directory is served through FUSE.
// It is prepared by its direct path, and only then served and attached, so the failing rule cannot
// hit the set-up writes.
FailingExt4::FailingExt4(const std::string& workDirectory, const FileList& files)
    : work_(workDirectory),
      image_(workDirectory + "/image/disk.img"),
      ext4Mount_(workDirectory + "/ext4") {
    why_ = missingPrerequisite();
    if (why_.empty() && !exists("/dev/loop-control")) {
        why_ = "no loop devices here (/dev/loop-control is missing)";
    }
    // prepareImage() runs only while why_ is empty, and fills it in itself when it fails.
    if (!why_.empty() || !prepareImage(files)) {
        return;
    }
    // For a free stretch of blocks 1340 to 4095 the rule reads "disk.img:5488640:16777216".
    served_ = std::make_unique<FaultyMount>(
        work_ + "/image", work_ + "/served",
        std::vector<std::string>{"--fail-writes", "disk.img:" + std::to_string(failFrom_) + ":" +
                                                      std::to_string(failTo_)});
    if (!served_->ready()) {
        why_ = served_->why();
        return;
    }
    ready_ = attachAndMount();
}

// The image is made and filled before anything fails, so the blocks still
// free afterwards are exactly where later data will go.
bool FailingExt4::prepareImage(const FileList& files) {
    std::filesystem::create_directories(work_ + "/image");
    std::filesystem::create_directories(ext4Mount_);
    { std::ofstream image(image_, std::ios::binary); }
    // Resizing needs an existing file, hence the empty one made just before. The added bytes read
    // as zeros and take up no disk space until written.
    std::filesystem::resize_file(image_, kImageBytes);
    std::string out;
    // Inode tables and the journal are written in full now, not lazily
    // by the kernel later into what would be the failing stretch.
    if (!runTool("mkfs.ext4",
                 {"-q", "-F", "-b", "4096", "-E", "lazy_itable_init=0,lazy_journal_init=0", image_},
                 out, why_)) {
        return false;
    }
    for (const auto& [name, bytes] : files) {
        const std::string local = work_ + "/placing";
        // The temporary stream closes at the end of this statement, so the bytes are in the file
        // before debugfs opens it.
        std::ofstream(local, std::ios::binary) << bytes;
        // debugfs writes into the unmounted image, so no loop device is needed yet. The request is
        // a single string that it splits at blanks, so neither the path nor the name may contain
        // one.
        if (!runTool("debugfs", {"-w", "-R", "write " + local + " " + name, image_}, out, why_)) {
            return false;
        }
        std::filesystem::remove(local);
    }
    // Asked only after the files are placed, so that their blocks no longer count as free.
    if (!runTool("dumpe2fs", {image_}, out, why_)) {
        return false;
    }
    // Only the longest stretch becomes the failing range; shorter free ranges lie outside it.
    if (!largestFreeStretch(out, failFrom_, failTo_)) {
        why_ = "dumpe2fs reported no free blocks";
        return false;
    }
    return true;
}

bool FailingExt4::attachAndMount() {
    std::string out;
    // The loop device is attached to the served path, not to image_, since only writes passing
    // through the FUSE server can be failed.
    if (!runTool("losetup", {"-f", "--show", work_ + "/served/disk.img"}, out, why_)) {
        return false;
    }
    // losetup prints the device it picked and a newline, which must not end up in the path. The
    // name is stored before mounting, so the destructor detaches the device even if the mount is
    // refused.
    loopDevice_ = out.substr(0, out.find('\n'));
    if (::mount(loopDevice_.c_str(), ext4Mount_.c_str(), "ext4", 0, nullptr) != 0) {
        why_ = "mounting ext4 from " + loopDevice_ + " was refused: " + std::strerror(errno);
        return false;
    }
    ext4Mounted_ = true;
    return true;
}

// The sync comes first because the kernel drops only clean pages. It reports no write-back errors,
// so the result tells only whether the drop request was accepted. Both steps act on the whole
// machine, not just this disk.
bool FailingExt4::syncAndDropCaches() {
    ::sync();
    std::ofstream drop("/proc/sys/vm/drop_caches");
    drop << "3\n";
    // Pushes the request to the kernel now, so that a refusal shows in the stream's state before
    // it is tested.
    drop.flush();
    return drop.good();
}

// The mount keeps the loop device busy, and the loop device keeps the served image open, so ext4
// goes first, then the device, then the FUSE server.
FailingExt4::~FailingExt4() {
    if (ext4Mounted_ && ::umount2(ext4Mount_.c_str(), 0) != 0) {
        ::umount2(ext4Mount_.c_str(), MNT_DETACH);
    }
    if (!loopDevice_.empty()) {
        std::string out;
        std::string why;
        runTool("losetup", {"-d", loopDevice_}, out, why);
    }
    served_.reset();
}

// The control directory lies beside the backing one, "songs.control" for "songs", so its marker
// files do not show up among the served files.
HeldDirectory::HeldDirectory(const std::string& backing, const std::string& mountPoint, Hold hold,
                             std::vector<std::string> more)
    : backing_(backing), mountPoint_(mountPoint), control_(backing + ".control") {
    std::error_code error;
    std::filesystem::create_directories(backing, error);
    std::filesystem::create_directories(control_, error);
    if (error) {
        why_ = "making " + control_ + ": " + error.message();
        return;
    }
    std::vector<std::string> rules{"--control", control_};
    // Gives for example "SONG.MOD:1048576". A close has no position, so its rule takes the name
    // alone.
    const std::string at = hold.name + ":" + std::to_string(hold.at);
    switch (hold.kind) {
        case Hold::Kind::Read:
            rules.insert(rules.end(), {"--hold-read", at});
            break;
        case Hold::Kind::Write:
            rules.insert(rules.end(), {"--hold-write", at});
            break;
        case Hold::Kind::Close:
            rules.insert(rules.end(), {"--hold-flush", hold.name});
            break;
    }
    rules.insert(rules.end(), more.begin(), more.end());
    served_ = std::make_unique<FaultyMount>(backing, mountPoint, rules);
}

// Polls for the marker file "held" every millisecond. `ended` is called repeatedly on the waiting
// thread, so it should return quickly.
bool HeldDirectory::awaitHold(const std::function<bool()>& ended) const {
    const auto until = std::chrono::steady_clock::now() + 60s;
    while (!exists(control_ + "/held")) {
        if (ended() || std::chrono::steady_clock::now() > until) {
            // The marker may have come just before the end.
            return exists(control_ + "/held");
        }
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

std::string HeldDirectory::heldCall() const {
    std::ifstream marker(control_ + "/held");
    std::string line;
    std::getline(marker, line);
    // A missing or empty marker leaves the line empty, so this can be called at any time.
    return line.empty() ? "no call held" : line;
}

// Opening the stream is what creates the marker "go"; nothing is written to it. Calling this again
// just leaves an empty file there.
void HeldDirectory::release() const { std::ofstream(control_ + "/go") << ""; }

HeldDirectory::~HeldDirectory() {
    // Comes before the unmount so that a call the test never released is not still held while the
    // server is being shut down.
    release();
    served_.reset();
}

CoarseTimesDisk::CoarseTimesDisk(const std::string& workDirectory)
    : image_(workDirectory + "/ext2.img"), mount_(workDirectory + "/ext2") {
    if (!runningAsRoot()) {
        why_ = "mounting a loop device needs root";
        return;
    }
    if (!exists("/dev/loop-control")) {
        why_ = "no loop devices here (/dev/loop-control is missing)";
        return;
    }
    std::filesystem::create_directories(mount_);
    { std::ofstream image(image_, std::ios::binary); }
    std::filesystem::resize_file(image_, kImageBytes);
    std::string out;
    // Each tool overwrites `out`, so after both have succeeded it holds the device name from
    // losetup. If mkfs fails, losetup is not run.
    if (!runTool("mkfs.ext2", {"-q", "-F", "-I", "128", image_}, out, why_) ||
        !runTool("losetup", {"-f", "--show", image_}, out, why_)) {
        return;
    }
    loopDevice_ = out.substr(0, out.find('\n'));
    if (::mount(loopDevice_.c_str(), mount_.c_str(), "ext2", 0, nullptr) != 0) {
        why_ = "mounting ext2 from " + loopDevice_ + " was refused: " + std::strerror(errno);
        return;
    }
    mounted_ = true;
    ready_ = true;
}

CoarseTimesDisk::~CoarseTimesDisk() {
    if (mounted_ && ::umount2(mount_.c_str(), 0) != 0) {
        ::umount2(mount_.c_str(), MNT_DETACH);
    }
    // Depends on the device alone, not on mounted_, so a device whose mount was refused is
    // detached too.
    if (!loopDevice_.empty()) {
        std::string out;
        std::string why;
        runTool("losetup", {"-d", loopDevice_}, out, why);
    }
}

}  // namespace quillfern::testing
