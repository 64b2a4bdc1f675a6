// The program killed with SIGKILL at any point of a run, which nothing can
// catch: afterwards the file under the final name is either the one that
// stood there before, untouched, or the complete and correct result, and
// the input is never damaged. A work file may be left behind, since
// nothing can remove it after a SIGKILL; it never takes a final name.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <optional>
#include <random>
#include <thread>

#include "faults/faulty_disk.h"
#include "support/fault_helpers.h"
#include "support/module_compare.h"
#include "support/process_runner.h"
#include "support/temp_dir.h"

namespace quillfern {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::ChildProcess;
using testing::ProcessRequest;
using testing::ProcessResult;
using testing::TempDir;
using testing::text;

constexpr std::size_t kHeader = 1084;
constexpr int kPatterns = 128;
constexpr std::size_t kPatternsEnd = kHeader + kPatterns * 1024;

// Where a run was when it was killed, told by what it left.
enum class Stage { BeforeWorkFile, Patterns, Samples, WorkFileComplete, AfterRename };
constexpr std::array kStageNames = {"before the work file", "during the patterns",
                                    "during the samples", "work file complete, not yet renamed",
                                    "after the rename"};
constexpr std::size_t kStageCount = kStageNames.size();

// One way of running: where the result goes and what stood there before.
struct Scenario {
    const char* what;
    std::vector<std::string> args;
    std::string keys;
    std::string finalName;  // in the run's directory
    std::string workName;
    bool finalExistsBefore;
};

// The modules of the runs, and what a killed run may leave in `directory`.
struct KillBench {
    std::string module;
    std::string swapped;
    std::string othersBytes;  // what stands under the final name before, when anything does

    KillBench() {
        const modbuild::ModuleRecipe recipe = modbuild::standardRecipe(kPatterns, 4000000);
        module = text(modbuild::buildModule(recipe));
        swapped = text(testing::swappedModule(recipe, 2, 3));
        othersBytes = text(modbuild::standardModule(2, 1000));
    }

    // Every run starts from the same files, and from no leftover work file.
    void reset(const std::string& directory, const Scenario& s) const {
        std::filesystem::remove_all(directory);
        std::filesystem::create_directories(directory);
        ASSERT_TRUE(testing::writeText(directory + "/SONG.MOD", module));
        if (s.finalExistsBefore && s.finalName != "SONG.MOD") {
            ASSERT_TRUE(testing::writeText(directory + "/" + s.finalName, othersBytes));
        }
    }

    std::string before(const Scenario& s) const {
        return s.finalName == "SONG.MOD" ? module : (s.finalExistsBefore ? othersBytes : "");
    }

    // The stage the leftovers tell of; an empty optional (and a failure)
    // when the final name holds anything but the old file or the result.
    std::optional<Stage> judge(const std::string& directory, const Scenario& s) const {
        const std::string finalPath = directory + "/" + s.finalName;
        struct stat info {};
        const bool finalThere = ::lstat(finalPath.c_str(), &info) == 0;
        const std::string now = finalThere ? testing::fileText(finalPath) : "";
        if (s.finalName != "SONG.MOD") {
            EXPECT_TRUE(testing::fileText(directory + "/SONG.MOD") == module)
                << "the input changed";
        }
        struct stat work {};
        const bool workThere = ::lstat((directory + "/" + s.workName).c_str(), &work) == 0;
        const auto workSize = static_cast<std::size_t>(work.st_size);
        if (finalThere && now == swapped) {
            EXPECT_FALSE(workThere) << "a work file beside the finished result";
            return Stage::AfterRename;
        }
        if (finalThere != s.finalExistsBefore || now != before(s)) {
            ADD_FAILURE() << "the final name holds " << now.size()
                          << " bytes that are neither the old file nor the result";
            return std::nullopt;
        }
        if (!workThere) {
            return Stage::BeforeWorkFile;
        }
        if (workSize <= kPatternsEnd) {
            return Stage::Patterns;
        }
        return workSize < module.size() ? Stage::Samples : Stage::WorkFileComplete;
    }
};

const Scenario kScenarios[] = {
    {"new output", {"song", "out", "2", "3"}, "", "OUT.MOD", "Qlf Fern.NST", false},
    {"input replaced in place", {"song", "2", "3"}, "\r", "SONG.MOD", "Qlf Fern.MOD", true},
    {"other file replaced", {"song", "out", "2", "3"}, "y", "OUT.MOD", "Qlf Fern.NST", true},
};

ProcessRequest requestIn(const std::string& directory, const Scenario& s) {
    ProcessRequest request;
    request.directory = directory;
    request.args = s.args;
    request.input = s.keys;
    return request;
}

void runKilledAfter(const ProcessRequest& request, std::chrono::microseconds delay) {
    ChildProcess child(request);
    ASSERT_TRUE(child.started());
    std::this_thread::sleep_for(delay);
    child.kill(SIGKILL);
    child.wait();
}

// Kills at random moments over the whole run and a little beyond: wherever
// they land, the final name holds the old file or the result. Which stages
// they hit is down to the machine, so it is only recorded; every stage is
// reached for certain by the held runs below.
TEST(KilledRuns, AtRandomMomentsTheFinalNameHoldsTheOldFileOrTheWholeResult) {
    const std::uint32_t seed = std::random_device{}();
    SCOPED_TRACE("random delays from seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const KillBench bench;
    const TempDir dir;
    for (const Scenario& s : kScenarios) {
        SCOPED_TRACE(s.what);
        std::array<int, kStageCount> seen{};
        const auto note = [&](std::optional<Stage> stage) {
            if (stage) {
                ++seen[static_cast<std::size_t>(*stage)];
            }
        };
        // A run left alone gives the result and the length of a whole run.
        bench.reset(dir.path(), s);
        const ProcessRequest request = requestIn(dir.path(), s);
        const Clock::time_point start = Clock::now();
        const ProcessResult whole = testing::runProcess(request);
        const auto runTime =
            std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
        ASSERT_EQ(whole.exitStatus, 0) << whole.out;
        EXPECT_EQ(bench.judge(dir.path(), s), Stage::AfterRename);

        std::uniform_int_distribution<long> delay(0, runTime.count() * 6 / 5);
        for (int i = 0; i < 40; ++i) {
            bench.reset(dir.path(), s);
            runKilledAfter(request, std::chrono::microseconds(delay(random)));
            note(bench.judge(dir.path(), s));
        }
        // A kill at once mostly lands before the program has even started.
        for (int i = 0; i < 3; ++i) {
            bench.reset(dir.path(), s);
            runKilledAfter(request, std::chrono::microseconds(0));
            note(bench.judge(dir.path(), s));
        }
        std::string counts;
        for (std::size_t stage = 0; stage < kStageCount; ++stage) {
            counts += std::string(kStageNames[stage]) + ": " + std::to_string(seen[stage]) + "; ";
        }
        RecordProperty(std::string("stages, ") + s.what, counts);
    }
}

// The call each stage is held at: the first read of the input (the header,
// before the work file is made), the work file's write of pattern 64, its
// write a megabyte into the samples, and the input's close, which comes
// after the work file is complete and synced and before it is renamed.
struct HeldStage {
    Stage stage;
    testing::Hold hold;
};

std::vector<HeldStage> heldStages(const Scenario& s) {
    return {
        {Stage::BeforeWorkFile, testing::Hold::readOf("SONG.MOD", 0)},
        {Stage::Patterns, testing::Hold::writeOf(s.workName, kHeader + 64 * 1024)},
        {Stage::Samples, testing::Hold::writeOf(s.workName, kPatternsEnd + (1 << 20))},
        {Stage::WorkFileComplete, testing::Hold::closeOf("SONG.MOD")},
    };
}

// Each run is held by the file system it works in at a call of its stage,
// killed there and only then let go: it can neither have got further nor
// have been too quick to be caught.
TEST(KilledRuns, AtEveryStageTheFinalNameHoldsTheOldFileOrTheWholeResult) {
    const KillBench bench;
    for (const Scenario& s : kScenarios) {
        SCOPED_TRACE(s.what);
        for (const HeldStage& held : heldStages(s)) {
            SCOPED_TRACE(kStageNames[static_cast<std::size_t>(held.stage)]);
            const TempDir dir;
            bench.reset(dir.at("backing"), s);
            testing::HeldDirectory served(dir.at("backing"), dir.at("run"), held.hold);
            if (!served.ready()) {
                GTEST_SKIP() << served.why();
            }
            ChildProcess child(requestIn(served.mountPoint(), s));
            ASSERT_TRUE(served.awaitHold([&] { return child.ended(); }))
                << "the run was never held: " << child.wait().out;
            child.kill(SIGKILL);
            served.release();
            EXPECT_EQ(child.wait().signal, SIGKILL) << served.heldCall();
            EXPECT_EQ(bench.judge(served.mountPoint(), s), held.stage) << served.heldCall();
        }
        // And a run left alone puts its result in place.
        const TempDir dir;
        bench.reset(dir.path(), s);
        EXPECT_EQ(testing::runProcess(requestIn(dir.path(), s)).exitStatus, 0);
        EXPECT_EQ(bench.judge(dir.path(), s), Stage::AfterRename);
    }
}

}  // namespace
}  // namespace quillfern
