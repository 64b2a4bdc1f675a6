// Whole runs of the built program where the kernel itself reports the
// fault: an ext4 disk whose data blocks fail when written back, so that
// only the sync of the output can see the loss, and an input that another
// process changes while the program stands in the middle of copying it.
// After every failed run the old file is as it was on the disk itself
// (the page cache dropped), and no output or work file stands anywhere.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "faults/faulty_disk.h"
#include "support/fault_helpers.h"
#include "support/module_compare.h"
#include "support/process_runner.h"
#include "support/temp_dir.h"

namespace quillfern {
namespace {

using namespace std::chrono_literals;
using testing::directoryEntries;
using testing::lastLine;
using testing::ProcessRequest;
using testing::ProcessResult;
using testing::TempDir;
using testing::text;
using testing::workFilesIn;

using Names = std::vector<std::string>;

constexpr std::string_view kDeviceErrorEndLine =
    "Unexpected error: Device I/O Error. Program terminated.";

// `path` is the file the script is told of, as the user named it, and
// `reason` the system's reason for the error.
void expectEndedOnDeviceError(const ProcessResult& result, const std::string& path,
                              const std::string& reason) {
    ASSERT_TRUE(result.started) << result.error;
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitStatus, 1) << result.out << result.err;
    EXPECT_EQ(lastLine(result.out), kDeviceErrorEndLine) << result.out << result.err;
    EXPECT_FALSE(testing::hasLine(result.out, testing::kClosingLine));
    // With its output to a file, a script learns of it on stderr too.
    EXPECT_EQ(result.err, "quillfern: " + path + ": Device I/O Error. (" + reason + ")\n");
}

TEST(RealFaults, OutputLostInWriteBackIsNeverPutInPlace) {
    const modbuild::ModuleRecipe recipe = modbuild::standardRecipe(24, 200000);
    const std::string module = text(modbuild::buildModule(recipe));
    struct Case {
        const char* what;
        bool inPlace;
    };
    for (const Case c : {Case{"new output", false}, Case{"in place", true}}) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        testing::FailingExt4 disk(dir.path(), {{"SONG.MOD", module}});
        if (!disk.ready()) {
            GTEST_SKIP() << disk.why();
        }
        const Names before = directoryEntries(disk.root());
        ProcessRequest request;
        request.directory = disk.root();
        request.args = c.inPlace ? Names{"song", "1", "2"} : Names{"song", "out", "1", "2"};
        request.input = c.inPlace ? "\r" : "";
        const ProcessResult result = testing::runProcess(request);
        ASSERT_TRUE(disk.syncAndDropCaches());
        expectEndedOnDeviceError(result, c.inPlace ? "SONG.MOD" : "OUT.MOD", "input/output error");
        EXPECT_TRUE(testing::fileText(disk.root() + "/SONG.MOD") == module)
            << "the old file changed on the disk";
        EXPECT_EQ(directoryEntries(disk.root()), before);
        EXPECT_EQ(workFilesIn(disk.root()), Names{});
    }
}

// A run from `dir` that swaps mods/SONG.MOD into OUT.MOD while the module
// is served from `backing` by a file system that holds the program's first
// read past the middle of the sample data, until released.
struct HeldCopy {
    static constexpr long long kSamplesStart = 1084 + 8 * 1024;
    modbuild::ModuleRecipe recipe = modbuild::standardRecipe(8, 300000);
    std::string module = text(modbuild::buildModule(recipe));
    std::string backing;
    testing::HeldDirectory served;
    bool written = false;

    explicit HeldCopy(const TempDir& dir)
        : backing(dir.at("backing/SONG.MOD")),
          served(dir.at("backing"), dir.at("MODS"),
                 testing::Hold::readOf("SONG.MOD", kSamplesStart + 100000)),
          written(testing::writeText(backing, module)) {}
    bool ready() const { return served.ready() && written; }
    static ProcessRequest request(const TempDir& dir) {
        ProcessRequest r;
        r.directory = dir.path();
        r.args = {"mods/song", "out", "1", "2"};
        return r;
    }
    bool awaitHold(const testing::ChildProcess& child) const {
        return served.awaitHold([&] { return child.ended(); });
    }
};

// The module is served by a file system that holds the program's read in
// the middle of the sample data; the backing file is changed meanwhile.
TEST(RealFaults, InputChangedDuringTheCopyIsNotPutInPlace) {
    enum class Change { None, Shortened, Rewritten };
    struct Case {
        const char* what;
        Change change;
    };
    const Case cases[] = {
        {"left alone", Change::None},
        {"shortened", Change::Shortened},
        {"rewritten, same length", Change::Rewritten},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        HeldCopy held(dir);
        if (!held.ready()) {
            GTEST_SKIP() << held.served.why();
        }
        testing::ChildProcess child(HeldCopy::request(dir));
        ASSERT_TRUE(held.awaitHold(child)) << "the copy never reached the held read";
        if (c.change == Change::Shortened) {
            ASSERT_EQ(::truncate(held.backing.c_str(), HeldCopy::kSamplesStart + 50000), 0);
        } else if (c.change == Change::Rewritten) {
            std::string other = held.module;
            other[HeldCopy::kSamplesStart + 10] ^= 0x55;
            ASSERT_TRUE(testing::writeText(held.backing, other));
            // Another writer's time, plainly apart from the one at open.
            const timespec times[2] = {{0, UTIME_OMIT}, {::time(nullptr) + 5, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, held.backing.c_str(), times, 0), 0);
        }
        held.served.release();
        const ProcessResult result = child.wait();
        if (c.change == Change::None) {
            EXPECT_EQ(result.exitStatus, 0) << result.out << result.err;
            EXPECT_TRUE(dir.readFile("OUT.MOD") == text(testing::swappedModule(held.recipe, 1, 2)));
        } else {
            // The input another process changed, its directory as on disk.
            expectEndedOnDeviceError(result, "MODS/SONG.MOD",
                                     "the input changed while it was read");
            EXPECT_FALSE(dir.exists("OUT.MOD"));
        }
        EXPECT_EQ(workFilesIn(dir.path()), Names{});
    }
}

// The work file is renamed and removed by the name the program gave it:
// when another process takes it away mid-run, a file of the same letters
// in another case is never put in its place.
TEST(RealFaults, AWorkFileTakenAwayIsNeverFoundAgainByCase) {
    TempDir dir;
    HeldCopy held(dir);
    if (!held.ready()) {
        GTEST_SKIP() << held.served.why();
    }
    testing::ChildProcess child(HeldCopy::request(dir));
    ASSERT_TRUE(held.awaitHold(child)) << "the copy never reached the held read";
    ASSERT_EQ(::unlink(dir.at("Qlf Fern.NST").c_str()), 0);
    ASSERT_TRUE(testing::writeText(dir.at("qlf fern.nst"), "the user's own"));
    held.served.release();
    const ProcessResult result = child.wait();
    EXPECT_EQ(result.exitStatus, 1) << result.out << result.err;
    EXPECT_FALSE(dir.exists("OUT.MOD"));
    EXPECT_EQ(dir.readFile("qlf fern.nst"), "the user's own");
    EXPECT_EQ(workFilesIn(dir.path()), Names{});
}

}  // namespace
}  // namespace quillfern
