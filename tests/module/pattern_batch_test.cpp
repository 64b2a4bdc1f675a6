// The patterns go through one read and one write: each is still reported
// on its own, in order, after the write, and a fault that falls on any one
// of them gives the screens and the result that pattern alone gave when
// each had a read and a write of its own. From the pattern the fault fell
// on, the run goes on one pattern at a time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dos_screens/progress.h"
#include "modbuild/module_builder.h"
#include "support/bytes_text.h"
#include "support/fault_helpers.h"
#include "support/report_text.h"
#include "support/screen_text.h"
#include "support/temp_dir.h"
#include "support/test_rig.h"

namespace quillfern {
namespace {

using testing::CurrentDirectoryScope;
using testing::TempDir;
using testing::TestRig;
using testing::text;
using testing::trimmedRow;
using Words = std::vector<std::string>;

constexpr int kPatterns = 5;
constexpr std::size_t kHeader = 1084;
constexpr std::size_t kPattern = 1024;

// A pattern's status line as the screen showed it, whether the handler's
// message stood on row 25 by then, and how many disk calls came before.
struct PatternReport {
    std::string status;
    bool afterMessage;
    std::size_t callsBefore;
};

struct BatchRun {
    TempDir dir;
    TestRig rig;
    modbuild::ModuleRecipe recipe = modbuild::standardRecipe(kPatterns, 40000);
    std::vector<std::uint8_t> module = modbuild::buildModule(recipe);
    std::vector<PatternReport> reports;
    RunResult result;

    BatchRun() {
        dir.writeFile("SONG.MOD", module);
        rig.display.onPresent = [this](const Console& console) {
            const std::string status = console.rowText(18).substr(20);
            if (status.starts_with("Current Pattern")) {
                reports.push_back(
                    {status, !trimmedRow(console, 25).empty(), rig.disk.calls().size()});
            }
        };
    }
    void go(const Words& words) {
        CurrentDirectoryScope scope(dir.path());
        result = rig.run(words);
    }
    // The sizes of the calls of `op`, in order.
    std::vector<std::size_t> sizesOf(DiskOperation op) const { return rig.disk.byteCountsOf(op); }
    std::int64_t length() const { return static_cast<std::int64_t>(module.size()); }
};

// The status line after pattern `number` was written.
std::string patternLine(int number, std::int64_t length) {
    const auto done = static_cast<std::int64_t>(kHeader + kPattern * std::size_t(number + 1));
    const int shown = progressFigures(ProgressStage::PatternDone, done, length).shown;
    return "Current Pattern : " + std::to_string(number) + "     " + std::to_string(shown) +
           " % Completed";
}

// One present of a pattern's status line, and whether the message was on
// row 25 by then.
struct Expected {
    int pattern;
    bool afterMessage;
};

void expectReports(const std::vector<PatternReport>& reports, const std::vector<Expected>& expected,
                   std::int64_t length) {
    ASSERT_EQ(reports.size(), expected.size());
    for (std::size_t i = 0; i < reports.size(); ++i) {
        EXPECT_TRUE(reports[i].status.starts_with(patternLine(expected[i].pattern, length)))
            << "present " << i << ": " << reports[i].status;
        EXPECT_EQ(reports[i].afterMessage, expected[i].afterMessage) << "present " << i;
    }
}

// Patterns `first` to `end` - 1 reported in order, each once.
std::vector<Expected> inOrder(int first, int end, bool afterMessage) {
    std::vector<Expected> expected;
    for (int pattern = first; pattern < end; ++pattern) {
        expected.push_back({pattern, afterMessage});
    }
    return expected;
}

// `text` with the first `directory` in it, cut to the screen's field,
// replaced by "$DIR".
std::string withoutDirectory(std::string text, const std::string& directory) {
    for (std::size_t length = directory.size(); length > 0; --length) {
        if (const std::size_t at = text.find(directory.substr(0, length)); at != text.npos) {
            return text.replace(at, length, "$DIR");
        }
    }
    return text;
}

std::vector<std::size_t> repeated(std::size_t size, int times) {
    return std::vector<std::size_t>(std::size_t(std::max(times, 0)), size);
}

std::vector<std::size_t> joined(std::vector<std::size_t> first,
                                const std::vector<std::size_t>& then) {
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

TEST(PatternBatch, AllPatternsGoInOneReadAndOneWriteAndAreReportedInOrderAfterIt) {
    BatchRun run;
    run.go({"song", "out", "1", "2"});
    ASSERT_EQ(run.result.exitStatus, 0);
    const std::size_t all = kPattern * kPatterns;
    EXPECT_EQ(run.sizesOf(DiskOperation::ReadBlock), (std::vector<std::size_t>{kHeader, all}));
    EXPECT_EQ(run.sizesOf(DiskOperation::WriteBlock), (std::vector<std::size_t>{kHeader, all}));
    for (const DiskCall& call : run.rig.disk.calls()) {
        if ((call.op == DiskOperation::ReadBlock || call.op == DiskOperation::WriteBlock) &&
            call.byteCount == all) {
            EXPECT_EQ(call.stepSize, kPattern);
        }
    }
    expectReports(run.reports, inOrder(0, kPatterns, false), run.length());
    // Every report follows the write of all of them.
    std::size_t patternWrite = 0;
    const std::vector<DiskCall> calls = run.rig.disk.calls();
    for (std::size_t i = 0; i < calls.size(); ++i) {
        if (calls[i].op == DiskOperation::WriteBlock && calls[i].byteCount == all) {
            patternWrite = i + 1;
        }
    }
    for (const PatternReport& report : run.reports) {
        EXPECT_EQ(report.callsBefore, patternWrite) << report.status;
    }
    EXPECT_TRUE(run.dir.readFile("OUT.MOD") == text(testing::swappedModule(run.recipe, 1, 2)));
}

// For each pattern of the batch, a read or a write that fails on it: the
// patterns before it are reported before the handler speaks, the handler
// tells of that pattern, and its repeat and every pattern after it each
// take a call of their own. A run that goes on ends with the screen of a
// run without a fault, but for row 25; one that ends shows the state of
// the pattern before and leaves nothing behind.
TEST(PatternBatch, AFaultAtAnyPatternGivesTheScreensAndTheResultOfThatPatternAlone) {
    struct Case {
        DiskOperation op;
        FileErrorCode code;
        int times;  // consecutive failures of that pattern's call
        bool ends;
        std::string row25;
        std::string stopReport;  // the stderr line of a run that ends
    };
    const std::string retry = "Unexpected error: Device I/O Error. Program retry.";
    const Case cases[] = {
        {DiskOperation::ReadBlock, 57, 1, false, retry, ""},
        {DiskOperation::WriteBlock, 57, 2, false, retry, ""},
        {DiskOperation::ReadBlock, 72, 3, true,
         "Unexpected error: Disk media error. Program terminated.",
         "quillfern: SONG.MOD: Disk media error."},
        {DiskOperation::WriteBlock, 67, 3, true,
         "Unexpected error: Too Many Files. Program terminated.",
         "quillfern: OUT.MOD: Too Many Files."},
        {DiskOperation::WriteBlock, 61, 1, true, "Unexpected error: Disk Full. Program terminated.",
         "quillfern: OUT.MOD: Disk Full."},
        {DiskOperation::ReadBlock, 70, 1, true,
         "Unexpected error: Permission Denied. Program terminated.",
         "quillfern: SONG.MOD: Permission Denied."},
    };
    BatchRun clean;
    clean.go({"song", "out", "1", "2"});
    ASSERT_EQ(clean.result.exitStatus, 0);
    for (const Case& c : cases) {
        for (int failing = 0; failing < kPatterns; ++failing) {
            SCOPED_TRACE(std::string(operationName(c.op)) + " " + std::to_string(c.code) + " x" +
                         std::to_string(c.times) + " at pattern " + std::to_string(failing));
            BatchRun run;
            // The header's read and write come first.
            run.rig.disk.failOn(c.op, c.code, 1 + failing, c.times);
            run.go({"song", "out", "1", "2"});

            // Each beep of the handler shows the screen as it stands,
            // the report of the pattern before; the message follows the
            // first beep.
            std::vector<Expected> expected = inOrder(0, failing, false);
            for (int beep = 0; beep < c.times && failing > 0; ++beep) {
                expected.push_back({failing - 1, beep > 0});
            }
            if (!c.ends) {
                const std::vector<Expected> rest = inOrder(failing, kPatterns, true);
                expected.insert(expected.end(), rest.begin(), rest.end());
            }
            expectReports(run.reports, expected, run.length());
            EXPECT_EQ(trimmedRow(run.rig.console, 25), c.row25);
            EXPECT_EQ(run.rig.tones.signals().size(), std::size_t(c.times) + (c.ends ? 0 : 1));

            // The batch, then the failing pattern's repeats and the rest
            // one at a time.
            const bool readFails = c.op == DiskOperation::ReadBlock;
            const int singles = c.ends ? c.times - 1 : c.times - 1 + kPatterns - failing;
            const std::vector<std::size_t> batch{kHeader, kPattern * kPatterns};
            const std::vector<std::size_t> failed = joined(batch, repeated(kPattern, singles));
            const std::vector<std::size_t> written =
                joined(joined({kHeader}, repeated(kPattern * std::size_t(failing), failing > 0)),
                       repeated(kPattern, c.ends ? 0 : kPatterns - failing));
            EXPECT_EQ(run.sizesOf(DiskOperation::ReadBlock), readFails ? failed : batch);
            EXPECT_EQ(run.sizesOf(DiskOperation::WriteBlock), readFails ? written : failed);

            if (!c.ends) {
                EXPECT_EQ(run.result.exitStatus, 0);
                EXPECT_TRUE(run.dir.readFile("OUT.MOD") == clean.dir.readFile("OUT.MOD"));
                // Each run has a directory of its own, of the same length.
                for (int row = 1; row < 25; ++row) {
                    EXPECT_EQ(withoutDirectory(run.rig.console.rowText(row), run.dir.path()),
                              withoutDirectory(clean.rig.console.rowText(row), clean.dir.path()))
                        << "row " << row;
                    for (int col = 1; col <= 80; ++col) {
                        ASSERT_EQ(run.rig.console.cell(row, col).colours,
                                  clean.rig.console.cell(row, col).colours)
                            << "row " << row << " column " << col;
                    }
                }
                continue;
            }
            EXPECT_EQ(run.result.exitStatus, 1);
            EXPECT_EQ(testing::reportText(run.result.stopReport), c.stopReport);
            // The status line and the bar stand as the last report left them.
            const std::string last = failing == 0 ? clean.rig.display.statusRows()[0].substr(20)
                                                  : run.reports.back().status;
            EXPECT_EQ(run.rig.console.rowText(18).substr(20), last);
            EXPECT_FALSE(run.dir.exists("OUT.MOD"));
            EXPECT_TRUE(testing::workFilesIn(run.dir.path()).empty());
            EXPECT_TRUE(run.dir.readFile("SONG.MOD") == text(run.module));
        }
    }
}

// A quiet run draws neither the work screen nor the progress into the
// console; the handler's message still stands on row 25 for the stderr
// line, and the output is the same.
TEST(PatternBatch, AQuietRunDrawsNoWorkScreenButKeepsTheHandlersMessage) {
    BatchRun quiet;
    quiet.go({"-q", "song", "out", "1", "2"});
    ASSERT_EQ(quiet.result.exitStatus, 0);
    EXPECT_TRUE(quiet.reports.empty());
    for (const std::string& status : quiet.rig.display.statusRows()) {
        EXPECT_EQ(status.find("% Completed"), std::string::npos) << status;
    }
    EXPECT_EQ(testing::rowWith(quiet.rig.console, "Source :"), 0);
    EXPECT_EQ(testing::rowWith(quiet.rig.console, "% Completed"), 0);
    BatchRun shown;
    shown.go({"song", "out", "1", "2"});
    EXPECT_TRUE(quiet.dir.readFile("OUT.MOD") == shown.dir.readFile("OUT.MOD"));

    BatchRun failing;
    failing.rig.disk.failOn(DiskOperation::WriteBlock, file_error::kDiskFull, 3);
    failing.go({"-q", "song", "out", "1", "2"});
    EXPECT_EQ(failing.result.exitStatus, 1);
    EXPECT_EQ(trimmedRow(failing.rig.console, 25),
              "Unexpected error: Disk Full. Program terminated.");
    EXPECT_EQ(testing::reportText(failing.result.stopReport), "quillfern: OUT.MOD: Disk Full.");
    EXPECT_FALSE(failing.dir.exists("OUT.MOD"));

    BatchRun noMemory;
    noMemory.rig.memory.setBytes(0);
    noMemory.go({"-q", "song", "out", "1", "2"});
    EXPECT_EQ(noMemory.result.exitStatus, 1);
    EXPECT_EQ(testing::reportText(noMemory.result.stopReport),
              "quillfern: Insufficient Memory. Clear off more Conventional memory and try again.");
    EXPECT_FALSE(noMemory.dir.exists("OUT.MOD"));
}

}  // namespace
}  // namespace quillfern
