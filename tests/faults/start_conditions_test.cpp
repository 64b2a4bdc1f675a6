// Whole runs started the way a careless caller or a tight system starts
// them: with standard descriptors closed, and under address-space limits
// (ulimit -v) from too small to start to ample. No file the program opens
// ever stands in for a closed descriptor, and no limit ends a run in
// std::terminate: it completes, ends with the out-of-memory message
// (status 1) or with one line on stderr (status 3), and leaves no work
// file and no partial output behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <new>
#include <stdexcept>

#include "core/display.h"
#include "support/fault_helpers.h"
#include "support/process_runner.h"
#include "support/screen_text.h"
#include "support/temp_dir.h"
#include "support/test_rig.h"

namespace quillfern {
namespace {

using testing::ProcessRequest;
using testing::ProcessResult;
using testing::TempDir;
using testing::text;

using testing::kOutOfMemoryLine;

// A Startrekker module whose bytes after the header all read as the answer
// "3": a question that read the module as its keyboard would take it.
modbuild::ModuleRecipe answeringStartrekkerRecipe() {
    modbuild::ModuleRecipe recipe = modbuild::taggedRecipe("FLT4", 2, 3000);
    recipe.patterns.resize(2);
    for (modbuild::Pattern& pattern : recipe.patterns) {
        pattern.fill('3');
    }
    return recipe;
}

TEST(StartConditions, ClosedStandardDescriptorsAreNeverTakenByTheProgramsFiles) {
    struct Case {
        const char* what;
        std::vector<int> closed;
        bool startrekker;
        int status;  // the output is the swap exactly when it is 0
    };
    const Case cases[] = {
        // End of input answers Esc three times: the run stops.
        {"no keyboard for the Startrekker question", {0}, true, 1},
        {"no keyboard, nothing to answer", {0}, false, 0},
        {"no screen", {1}, false, 0},
        {"no error output", {2}, false, 0},
        {"none of the three", {0, 1, 2}, false, 0},
        {"none of the three, with the question", {0, 1, 2}, true, 1},
    };
    const modbuild::ModuleRecipe trekker = answeringStartrekkerRecipe();
    const modbuild::ModuleRecipe plain = modbuild::standardRecipe(4, 5000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const modbuild::ModuleRecipe& recipe = c.startrekker ? trekker : plain;
        const std::string module = text(modbuild::buildModule(recipe));
        dir.writeFile("SONG.MOD", module);
        ProcessRequest request;
        request.directory = dir.path();
        request.args = {"song", "out", "2", "3"};
        request.closedDescriptors = c.closed;
        const ProcessResult result = testing::runProcess(request);
        ASSERT_TRUE(result.started) << result.error;
        EXPECT_EQ(result.signal, 0);
        EXPECT_EQ(result.exitStatus, c.status) << result.out << result.err;
        if (c.status == 0) {
            EXPECT_TRUE(dir.readFile("OUT.MOD") == text(testing::swappedModule(recipe, 2, 3)));
        } else {
            EXPECT_FALSE(dir.exists("OUT.MOD")) << "the module answered its own question";
        }
        EXPECT_EQ(testing::workFilesIn(dir.path()), std::vector<std::string>{});
        EXPECT_TRUE(dir.readFile("SONG.MOD") == module) << "the input changed";
    }
}

// What a run under a limit may leave: the completed swap, or no output at
// all; never a work file, never a changed input.
void expectSoundEnding(const ProcessResult& result, const TempDir& dir, const std::string& module,
                       const std::string& swapped, const std::string& outputName) {
    ASSERT_TRUE(result.started) << result.error;
    EXPECT_EQ(result.signal, 0) << "ended by signal " << result.signal << "\n" << result.err;
    EXPECT_EQ(testing::workFilesIn(dir.path()), std::vector<std::string>{});
    const std::string output = dir.exists(outputName) ? dir.readFile(outputName) : "";
    switch (result.exitStatus) {
        case 0:
            EXPECT_TRUE(output == swapped) << "a completed run without the swap";
            break;
        case 1:
            EXPECT_TRUE(testing::hasLine(result.out, kOutOfMemoryLine)) << result.out;
            break;
        case 3:
            EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
            EXPECT_TRUE(result.err.starts_with("quillfern: ")) << result.err;
            break;
        case 127:
            // The dynamic loader could not map the libraries or set up the
            // first thread: the program never ran.
            EXPECT_FALSE(result.err.starts_with("quillfern: ")) << result.err;
            break;
        default:
            ADD_FAILURE() << "exit status " << result.exitStatus << "\n" << result.err;
    }
    if (result.exitStatus != 0 && outputName != "SONG.MOD") {
        EXPECT_FALSE(dir.exists(outputName)) << "an incomplete output stays";
    }
    if (outputName != "SONG.MOD" || result.exitStatus != 0) {
        EXPECT_TRUE(dir.readFile("SONG.MOD") == module) << "the input changed";
    }
}

struct LimitScenario {
    const char* what;
    std::vector<std::string> args;
    std::string keys;
    std::string outputName;
};

ProcessResult runUnderLimit(const LimitScenario& s, const TempDir& dir, const std::string& module,
                            std::uint64_t kib) {
    dir.writeFile("SONG.MOD", module);
    ProcessRequest request;
    request.directory = dir.path();
    request.args = s.args;
    request.input = s.keys;
    request.addressSpaceLimit = kib * 1024;
    return testing::runProcess(request);
}

// The limits to try: finely from just below the least the loader needs
// (found by halving) through the narrow band where the program starts
// with almost nothing left, then coarsely up to ample.
std::vector<std::uint64_t> limitsToTry(const LimitScenario& s, const std::string& module) {
    TempDir dir;
    std::uint64_t low = 1024;    // KiB; the loader fails here
    std::uint64_t high = 65536;  // KiB; the program runs here
    while (high - low > 4) {
        const std::uint64_t middle = (low + high) / 2;
        (runUnderLimit(s, dir, module, middle).exitStatus == 127 ? low : high) = middle;
    }
    std::vector<std::uint64_t> limits;
    for (std::uint64_t kib = high - 64; kib < high + 1024; kib += 4) {
        limits.push_back(kib);
    }
    for (std::uint64_t kib = high + 1024; kib <= high + 16384; kib += 256) {
        limits.push_back(kib);
    }
    return limits;
}

TEST(StartConditions, AddressSpaceLimitsEndEveryRunItsOwnWay) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "a sanitizer build reserves more address space than any limit tried";
#endif
    const modbuild::ModuleRecipe recipe = modbuild::standardRecipe(16, 200000);
    const std::string module = text(modbuild::buildModule(recipe));
    const std::string swapped = text(testing::swappedModule(recipe, 2, 3));
    const LimitScenario scenarios[] = {
        {"new output", {"song", "out", "2", "3"}, "", "OUT.MOD"},
        {"input replaced", {"song", "2", "3"}, "\n", "SONG.MOD"},
    };
    for (const LimitScenario& s : scenarios) {
        SCOPED_TRACE(s.what);
        int completed = 0;
        int ranShort = 0;
        for (std::uint64_t kib : limitsToTry(s, module)) {
            SCOPED_TRACE("limit " + std::to_string(kib) + " KiB");
            TempDir dir;
            const ProcessResult result = runUnderLimit(s, dir, module, kib);
            expectSoundEnding(result, dir, module, swapped, s.outputName);
            completed += result.exitStatus == 0 ? 1 : 0;
            ranShort += result.exitStatus == 1 || result.exitStatus == 3 ? 1 : 0;
        }
        EXPECT_GT(completed, 0) << "no limit was ample";
        EXPECT_GT(ranShort, 0) << "no limit stopped the program itself";
    }
}

// An allocation that fails anywhere in the run's steps (here: wherever the
// screen is brought up to date, which every step does) ends the run with
// the out-of-memory message, through the run's own ending.
class FailingDisplay : public Display {
public:
    explicit FailingDisplay(int failAt) : failAt_(failAt) {}
    void present(const Console&) override {
        if (++presents_ == failAt_) {
            throw std::bad_alloc();
        }
    }
    int presents() const { return presents_; }

private:
    int failAt_;
    int presents_ = 0;
};

TEST(StartConditions, AnAllocationFailingInAnyStepEndsWithTheOutOfMemoryMessage) {
    TempDir dir;
    const modbuild::ModuleRecipe recipe = modbuild::standardRecipe(4, 70000);
    const std::string module = text(modbuild::buildModule(recipe));
    const std::string swapped = text(testing::swappedModule(recipe, 2, 3));
    testing::CurrentDirectoryScope inDir(dir.path());
    const auto runFailingAt = [&](int failAt, int& presents) {
        dir.writeFile("SONG.MOD", module);
        testing::TestRig rig;
        FailingDisplay display(failAt);
        rig.use(display);
        const RunResult result = rig.run({"song", "out", "2", "3"});
        presents = display.presents();
        return std::make_pair(result, rig.console);
    };
    int total = 0;
    ASSERT_EQ(runFailingAt(0, total).first.exitStatus, 0);
    ASSERT_GT(total, 2);
    std::filesystem::remove(dir.at("OUT.MOD"));
    for (int failAt = 1; failAt <= total; ++failAt) {
        SCOPED_TRACE("failing at update " + std::to_string(failAt));
        int presents = 0;
        const auto [result, console] = runFailingAt(failAt, presents);
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_NE(testing::rowWith(console, kOutOfMemoryLine), 0) << "no out-of-memory message";
        if (dir.exists("OUT.MOD")) {
            // The failure came after the output was put in place.
            EXPECT_TRUE(dir.readFile("OUT.MOD") == swapped) << "an incomplete output stays";
            std::filesystem::remove(dir.at("OUT.MOD"));
        }
        EXPECT_EQ(testing::workFilesIn(dir.path()), std::vector<std::string>{});
        EXPECT_TRUE(dir.readFile("SONG.MOD") == module);
    }
}

}  // namespace
}  // namespace quillfern
