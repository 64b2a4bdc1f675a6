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

constexpr long long kImageBytes = 16ll << 20;

bool exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

// The full path of a system tool, or "" when it is not installed.
std::string tool(const std::string& name) {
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
        return "a FUSE mount and a loop device need root";
    }
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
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
            if (n == 1) {
                last = first;
            }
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

// Starts fuse_faulty and waits until `served` appears under its mount.
std::unique_ptr<ChildProcess> startServer(std::vector<std::string> args, const std::string& served,
                                          std::string& why) {
    ProcessRequest request;
    request.program = QUILLFERN_FUSE_FAULTY;
    request.args = std::move(args);
    request.inputFromDevNull = true;
    request.timeout = 600s;
    auto server = std::make_unique<ChildProcess>(request);
    for (int i = 0; i < 500 && server->started() && !server->ended(); ++i) {
        if (exists(served)) {
            return server;
        }
        std::this_thread::sleep_for(10ms);
    }
    why = "fuse_faulty did not come up: " + server->wait().err;
    return nullptr;
}

// Unmounts a FUSE mount and waits for its server to end, ending it by its
// id when it does not go by itself.
void stopServer(std::unique_ptr<ChildProcess>& server, const std::string& mountPoint,
                bool mounted) {
    if (mounted && ::umount2(mountPoint.c_str(), 0) != 0) {
        ::umount2(mountPoint.c_str(), MNT_DETACH);
    }
    if (!server) {
        return;
    }
    for (int i = 0; i < 300 && !server->ended(); ++i) {
        std::this_thread::sleep_for(10ms);
    }
    if (!server->ended()) {
        server->kill(SIGTERM);
    }
    server->wait();
    server.reset();
}

}  // namespace

FailingExt4::FailingExt4(const std::string& workDirectory, const FileList& files)
    : work_(workDirectory),
      image_(workDirectory + "/disk.img"),
      fuseMount_(workDirectory + "/served"),
      ext4Mount_(workDirectory + "/ext4") {
    why_ = missingPrerequisite();
    if (why_.empty() && !exists("/dev/loop-control")) {
        why_ = "no loop devices here (/dev/loop-control is missing)";
    }
    ready_ = why_.empty() && prepareImage(files) && serveImage() && attachAndMount();
}

// The image is made and filled before anything fails, so the blocks still
// free afterwards are exactly where later data will go.
bool FailingExt4::prepareImage(const FileList& files) {
    std::filesystem::create_directories(fuseMount_);
    std::filesystem::create_directories(ext4Mount_);
    { std::ofstream image(image_, std::ios::binary); }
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
        std::ofstream(local, std::ios::binary) << bytes;
        if (!runTool("debugfs", {"-w", "-R", "write " + local + " " + name, image_}, out, why_)) {
            return false;
        }
        std::filesystem::remove(local);
    }
    if (!runTool("dumpe2fs", {image_}, out, why_)) {
        return false;
    }
    if (!largestFreeStretch(out, failFrom_, failTo_)) {
        why_ = "dumpe2fs reported no free blocks";
        return false;
    }
    return true;
}

bool FailingExt4::serveImage() {
    server_ = startServer({image_, fuseMount_, "--fail-writes",
                           std::to_string(failFrom_) + ":" + std::to_string(failTo_)},
                          fuseMount_ + "/image", why_);
    fuseMounted_ = server_ != nullptr;
    return fuseMounted_;
}

bool FailingExt4::attachAndMount() {
    std::string out;
    if (!runTool("losetup", {"-f", "--show", fuseMount_ + "/image"}, out, why_)) {
        return false;
    }
    loopDevice_ = out.substr(0, out.find('\n'));
    if (::mount(loopDevice_.c_str(), ext4Mount_.c_str(), "ext4", 0, nullptr) != 0) {
        why_ = "mounting ext4 from " + loopDevice_ + " was refused: " + std::strerror(errno);
        return false;
    }
    ext4Mounted_ = true;
    return true;
}

bool FailingExt4::syncAndDropCaches() {
    ::sync();
    std::ofstream drop("/proc/sys/vm/drop_caches");
    drop << "3\n";
    drop.flush();
    return drop.good();
}

FailingExt4::~FailingExt4() {
    if (ext4Mounted_ && ::umount2(ext4Mount_.c_str(), 0) != 0) {
        ::umount2(ext4Mount_.c_str(), MNT_DETACH);
    }
    if (!loopDevice_.empty()) {
        std::string out;
        std::string why;
        runTool("losetup", {"-d", loopDevice_}, out, why);
    }
    stopServer(server_, fuseMount_, fuseMounted_);
}

HeldReadFile::HeldReadFile(const std::string& backing, const std::string& mountPoint,
                           const std::string& name, long long holdFrom)
    : backing_(backing), mountPoint_(mountPoint) {
    why_ = missingPrerequisite();
    if (!why_.empty()) {
        return;
    }
    std::filesystem::create_directories(mountPoint);
    server_ = startServer(
        {backing, mountPoint, "--name", name, "--hold-reads-from", std::to_string(holdFrom)},
        mountPoint + "/" + name, why_);
    mounted_ = server_ != nullptr;
    ready_ = mounted_;
}

bool HeldReadFile::awaitHeldReader(std::chrono::milliseconds limit) const {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!exists(backing_ + ".held")) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

void HeldReadFile::release() { std::ofstream(backing_ + ".go") << ""; }

HeldReadFile::~HeldReadFile() {
    release();
    stopServer(server_, mountPoint_, mounted_);
}

}  // namespace quillfern::testing
