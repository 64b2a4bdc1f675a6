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
#include <functional>
#include <optional>
#include <random>
#include <thread>

#include "faults/fault_helpers.h"
#include "support/module_compare.h"
#include "support/process_runner.h"
#include "support/temp_dir.h"

namespace quillfern {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::asText;
using testing::ChildProcess;
using testing::ProcessRequest;
using testing::ProcessResult;
using testing::TempDir;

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

struct KillBench {
    TempDir dir;
    std::string module;
    std::string swapped;
    std::string othersBytes;  // what stands under the final name before, when anything does

    KillBench() {
        const modbuild::ModuleRecipe recipe = modbuild::standardRecipe(kPatterns, 4000000);
        module = asText(modbuild::buildModule(recipe));
        swapped = asText(testing::swappedModule(recipe, 2, 3));
        othersBytes = asText(modbuild::standardModule(2, 1000));
    }

    std::string path(const std::string& name) const { return dir.at(name); }

    // Every run starts from the same files, and from no leftover work file.
    void reset(const Scenario& s) {
        std::filesystem::remove_all(dir.path());
        std::filesystem::create_directories(dir.path());
        ASSERT_TRUE(testing::writeText(path("SONG.MOD"), module));
        if (s.finalExistsBefore && s.finalName != "SONG.MOD") {
            ASSERT_TRUE(testing::writeText(path(s.finalName), othersBytes));
        }
    }

    std::string before(const Scenario& s) const {
        return s.finalName == "SONG.MOD" ? module : (s.finalExistsBefore ? othersBytes : "");
    }

    // The stage the leftovers tell of; an empty optional (and a failure)
    // when the final name holds anything but the old file or the result.
    std::optional<Stage> judge(const Scenario& s) const {
        const bool finalThere = dir.exists(s.finalName);
        const std::string now = finalThere ? testing::fileText(path(s.finalName)) : "";
        if (s.finalName != "SONG.MOD") {
            EXPECT_TRUE(testing::fileText(path("SONG.MOD")) == module) << "the input changed";
        }
        struct stat work {};
        const bool workThere = ::lstat(path(s.workName).c_str(), &work) == 0;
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

// A kill at a moment told by the work file's growth: the parent watches
// its size and kills as soon as `ready` holds, or lets the run end.
template <typename Ready>
void killWhen(ChildProcess& child, const std::string& workPath, Ready ready) {
    const Clock::time_point until = Clock::now() + 5s;
    while (Clock::now() < until) {
        struct stat info {};
        if (::lstat(workPath.c_str(), &info) == 0 &&
            ready(static_cast<std::size_t>(info.st_size))) {
            child.kill(SIGKILL);
            return;
        }
        if (child.ended()) {
            return;
        }
    }
}

void runKilledAfter(const Scenario& s, std::chrono::microseconds delay, KillBench& bench) {
    ProcessRequest request;
    request.directory = bench.dir.path();
    request.args = s.args;
    request.input = s.keys;
    ChildProcess child(request);
    ASSERT_TRUE(child.started());
    std::this_thread::sleep_for(delay);
    child.kill(SIGKILL);
    child.wait();
}

TEST(KilledRuns, FinalNameHoldsTheOldFileOrTheWholeResult) {
    const Scenario scenarios[] = {
        {"new output", {"song", "out", "2", "3"}, "", "OUT.MOD", "Qlf Fern.NST", false},
        {"input replaced in place", {"song", "2", "3"}, "\r", "SONG.MOD", "Qlf Fern.MOD", true},
        {"other file replaced", {"song", "out", "2", "3"}, "y", "OUT.MOD", "Qlf Fern.NST", true},
    };
    const std::uint32_t seed = std::random_device{}();
    SCOPED_TRACE("random delays from seed " + std::to_string(seed));
    std::mt19937 random(seed);
    KillBench bench;
    for (const Scenario& s : scenarios) {
        SCOPED_TRACE(s.what);
        std::array<int, kStageCount> seen{};
        const auto note = [&](std::optional<Stage> stage) {
            if (stage) {
                ++seen[static_cast<std::size_t>(*stage)];
            }
        };
        // A run left alone gives the result and the length of a whole run.
        bench.reset(s);
        const Clock::time_point start = Clock::now();
        ProcessRequest request;
        request.directory = bench.dir.path();
        request.args = s.args;
        request.input = s.keys;
        const ProcessResult whole = testing::runProcess(request);
        const auto runTime =
            std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
        ASSERT_EQ(whole.exitStatus, 0) << whole.out;
        note(bench.judge(s));

        // Kills at random moments over the whole run and a little beyond.
        std::uniform_int_distribution<long> delay(0, runTime.count() * 6 / 5);
        for (int i = 0; i < 40; ++i) {
            bench.reset(s);
            runKilledAfter(s, std::chrono::microseconds(delay(random)), bench);
            note(bench.judge(s));
        }
        // A kill at once lands before the program has even started.
        for (int i = 0; i < 3; ++i) {
            bench.reset(s);
            runKilledAfter(s, std::chrono::microseconds(0), bench);
            note(bench.judge(s));
        }
        // Stages too short for random moments to find reliably are aimed
        // at by watching the work file grow.
        const std::string workPath = bench.path(s.workName);
        const std::size_t total = bench.module.size();
        const std::function<bool(std::size_t)> aims[] = {
            [](std::size_t size) { return size > kHeader && size < kPatternsEnd - 1024; },
            [&](std::size_t size) { return size > kPatternsEnd + 65536 && size < total - 65536; },
            [&](std::size_t size) { return size == total; },
        };
        for (const auto& aim : aims) {
            for (int attempt = 0; attempt < 5; ++attempt) {
                bench.reset(s);
                ChildProcess child(request);
                killWhen(child, workPath, aim);
                child.wait();
                note(bench.judge(s));
            }
        }
        for (std::size_t stage = 0; stage < kStageCount; ++stage) {
            EXPECT_GT(seen[stage], 0) << "no run was killed " << kStageNames[stage];
        }
        std::string counts;
        for (std::size_t stage = 0; stage < kStageCount; ++stage) {
            counts += std::string(kStageNames[stage]) + ": " + std::to_string(seen[stage]) + "; ";
        }
        RecordProperty(std::string("stages, ") + s.what, counts);
    }
}

}  // namespace
}  // namespace quillfern
