// Inputs beyond 4 GiB, where every length, offset and per cent must be
// carried in 64 bits: a sparse module of more than 4 GiB swapped whole,
// and the free-space check weighing lengths and free space past 4 GiB.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "core/display.h"
#include "dos_screens/screen_rows.h"
#include "screen/console.h"
#include "support/fault_helpers.h"
#include "support/posix_services.h"
#include "support/process_runner.h"
#include "support/screen_text.h"
#include "support/temp_dir.h"
#include "support/test_rig.h"

namespace quillfern {
namespace {

using testing::TempDir;
using testing::text;
using testing::TmpfsMount;

constexpr std::uint64_t kKiB = 1024;
constexpr std::uint64_t kMiB = 1024 * kKiB;
constexpr std::uint64_t kGiB = 1024 * kMiB;

struct Marker {
    std::uint64_t offset;
    std::string bytes;
};

// The module's bytes at the start of a file of `length` bytes whose rest
// is a hole, with a few known bytes written into it.
bool writeSparseModule(const std::string& path, const std::string& module, std::uint64_t length,
                       const std::vector<Marker>& markers) {
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (fd.get() < 0 || ::ftruncate(fd.get(), static_cast<off_t>(length)) != 0) {
        return false;
    }
    if (::pwrite(fd.get(), module.data(), module.size(), 0) != ssize_t(module.size())) {
        return false;
    }
    for (const Marker& m : markers) {
        if (::pwrite(fd.get(), m.bytes.data(), m.bytes.size(), off_t(m.offset)) !=
            ssize_t(m.bytes.size())) {
            return false;
        }
    }
    return fd.close() == 0;
}

std::string bytesAt(const std::string& path, std::uint64_t offset, std::size_t count) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    std::string bytes(count, '\0');
    const ssize_t n = fd.get() < 0 ? -1 : ::pread(fd.get(), bytes.data(), count, off_t(offset));
    bytes.resize(n < 0 ? 0 : std::size_t(n));
    return bytes;
}

std::uint64_t sizeOf(const std::string& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return error ? 0 : size;
}

// The per cent on the status line at every picture the run presents: it
// must rise to exactly 100 and never fall on the way.
class PercentRecorder : public Display {
public:
    void present(const Console& console) override {
        // The status line: 40 columns from column 21, between the frame's
        // own "0%" and "100%".
        const std::string status = console.rowText(kProgressStatusRow).substr(20, 40);
        const std::size_t percent = status.find('%');
        if (percent == std::string::npos || percent < 2) {
            return;
        }
        // The number is the one just before the '%', past its blank.
        const std::size_t digitsEnd = status.find_last_not_of(' ', percent - 1);
        const std::size_t before = status.find_last_not_of("0123456789", digitsEnd);
        const int value =
            std::atoi(status.c_str() + (before == std::string::npos ? 0 : before + 1));
        if (value < last_ && !fell_) {
            fell_ = true;
            fall_ = lastStatus_ + " then " + status;
        }
        last_ = value;
        lastStatus_ = status;
    }
    int last() const { return last_; }
    bool fell() const { return fell_; }
    const std::string& lastStatus() const { return lastStatus_; }
    // The two status lines where the per cent first fell.
    const std::string& fall() const { return fall_; }

private:
    int last_ = -1;
    bool fell_ = false;
    std::string lastStatus_;
    std::string fall_;
};

struct InProcessRun {
    testing::TestRig rig;
    PercentRecorder display;
    InProcessRun() { rig.use(display); }
};

TEST(LargeInputs, SparseModuleBeyondFourGigabytesIsSwappedWhole) {
    // Not a multiple of the copy's chunk, so the last chunk is a short one.
    const std::uint64_t length = 4 * kGiB + 3 * kMiB + 123;
    TempDir dir;
    const std::optional<std::uint64_t> free = testing::freeBytes(dir.path());
    if (!free || *free < length + kGiB) {
        GTEST_SKIP() << "the output needs " << (length + kGiB) / kMiB << " MiB free in "
                     << dir.path() << " (set TMPDIR to a roomier place)";
    }
    const modbuild::ModuleRecipe recipe = modbuild::standardRecipe(8, 1000);
    const std::string module = text(modbuild::buildModule(recipe));
    const std::string swapped = text(testing::swappedModule(recipe, 2, 3));
    // Either side of the 2 GiB and the 4 GiB boundaries, where a 32-bit
    // offset or length would wrap, and the very last bytes.
    const std::vector<Marker> markers = {
        {2 * kGiB - 3, "two-GiB"}, {4 * kGiB - 4, "four-GiB"}, {length - 9, "last-byte"}};
    ASSERT_TRUE(writeSparseModule(dir.at("SONG.MOD"), module, length, markers));

    InProcessRun run;
    RunResult result;
    {
        testing::CurrentDirectoryScope scope(dir.path());
        result = run.rig.run({"SONG", "OUT", "2", "3"});
    }
    const std::string out = dir.at("OUT.MOD");
    EXPECT_EQ(result.exitStatus, 0);
    // The closing line's line end scrolled the work screen up one row.
    EXPECT_NE(
        testing::trimmedRow(run.rig.console, kProgressStatusRow - 1).find(testing::kCompletedText),
        std::string::npos);
    EXPECT_EQ(run.display.last(), 100) << run.display.lastStatus();
    EXPECT_FALSE(run.display.fell()) << run.display.fall();
    EXPECT_EQ(testing::checkCells(run.rig.console, kProgressBarRow - 1, 6, std::string(70, '\xFE'),
                                  14, 7),
              "");
    ASSERT_EQ(sizeOf(out), length);
    EXPECT_TRUE(bytesAt(out, 0, swapped.size()) == swapped) << "header, patterns or samples";
    for (const Marker& m : markers) {
        EXPECT_EQ(bytesAt(out, m.offset, m.bytes.size()), m.bytes) << "at " << m.offset;
    }
    for (std::uint64_t hole : {kGiB, 3 * kGiB, 4 * kGiB + kMiB, length - 9 - 4096}) {
        EXPECT_TRUE(bytesAt(out, hole, 4096) == std::string(4096, '\0')) << "at " << hole;
    }
    EXPECT_TRUE(bytesAt(dir.at("SONG.MOD"), 0, module.size()) == module);
    EXPECT_EQ(testing::workFilesIn(dir.path()), std::vector<std::string>{});
}

// A directory stands where the output would, so a run the check lets
// through ends at the output's final name right after it: whether it did
// is seen without writing gigabytes. Inputs are sparse; outputs never
// begin.
TEST(LargeInputs, FreeSpaceCheckWeighsLengthsBeyondFourGigabytes) {
    struct Case {
        const char* what;
        std::uint64_t tmpfsSize;  // 0: the output goes beside the input, on the disk
        std::uint64_t length;
        bool plusFree;  // the length is the free space plus `length`
        bool passes;
    };
    const Case cases[] = {
        {"5 GiB input on a disk with room", 0, 5 * kGiB, false, true},
        {"free space past 4 GiB, small input", 4 * kGiB + 8 * kMiB, 9 * kMiB, false, true},
        {"input just past 4 GiB, little free", 1 * kMiB, 4 * kGiB + 100, false, false},
        {"input exactly the free space past 4 GiB", 4 * kGiB + 8 * kMiB, 0, true, true},
        {"input one byte over the free space past 4 GiB", 4 * kGiB + 8 * kMiB, 1, true, false},
    };
    const std::string module = text(modbuild::buildModule(modbuild::standardRecipe(2, 100)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        std::string outputDir = dir.path();
        std::optional<TmpfsMount> mount;
        if (c.tmpfsSize != 0) {
            mount.emplace(dir.at("MNT"), c.tmpfsSize);
            if (!mount->mounted()) {
                GTEST_SKIP() << mount->why();
            }
            outputDir = mount->path();
        }
        const std::uint64_t free = testing::freeBytes(outputDir).value_or(0);
        const std::uint64_t length = c.plusFree ? free + c.length : c.length;
        if (c.tmpfsSize == 0 && free < length) {
            GTEST_SKIP() << "needs " << length / kMiB << " MiB free in " << dir.path();
        }
        ASSERT_TRUE(writeSparseModule(dir.at("SONG.MOD"), module, length, {}));
        // A directory where the output would stand stops a run that passed
        // the check at the output's final name, before anything is written.
        ASSERT_TRUE(std::filesystem::create_directory(outputDir + "/OUT.MOD"));
        testing::ProcessRequest request;
        request.directory = dir.path();
        request.args = {"song", c.tmpfsSize == 0 ? "out" : "mnt/out", "1", "2"};
        const testing::ProcessResult result = testing::runProcess(request);
        EXPECT_EQ(result.exitStatus, 1) << result.out;
        EXPECT_EQ(testing::hasLine(result.out, testing::kNoRoomLine), !c.passes) << result.out;
        EXPECT_EQ(result.out.find(testing::kAccessErrorLine) != std::string::npos, c.passes)
            << result.out;
        EXPECT_TRUE(std::filesystem::is_directory(outputDir + "/OUT.MOD"));
        EXPECT_EQ(testing::workFilesIn(outputDir), std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace quillfern
