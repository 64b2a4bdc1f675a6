// The patterns and the chunks of sample data go in transfers that start
// at one unit and grow, and each unit is still reported on its own, in
// order, after its write. A transfer of several units that fails in any
// way keeps the units before the failure and moves the rest alone, each
// in trap windows of its own: the handler hears only of a unit that
// fails alone, so every screen, beep, repeat and line a script reads is
// that of the same run made one unit at a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "dos_screens/progress.h"
#include "dos_screens/screen_rows.h"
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

constexpr std::size_t kHeader = 1084;
constexpr std::size_t kPattern = 1024;
constexpr std::size_t kChunk = 32767;
constexpr int kPatterns = 12;
// Twelve full chunks and a shorter last one.
constexpr std::size_t kLastChunk = 700;
constexpr std::size_t kSampleBytes = 12 * kChunk + kLastChunk;
constexpr std::uint64_t kSamplesAt = kHeader + kPattern * kPatterns;

// The screen at each drawing the run asked for (a progress report, a
// beep's flush, a question): the status row, row 25 and the beeps so far.
struct Drawn {
    std::string status;
    std::string row25;
    std::size_t beeps;
    bool operator==(const Drawn&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Drawn& drawn) {
    return out << "[" << drawn.status << " | " << drawn.row25 << " | " << drawn.beeps << "]";
}

struct GrowingRun {
    TempDir dir;
    TestRig rig;
    modbuild::ModuleRecipe recipe = modbuild::standardRecipe(kPatterns, kSampleBytes);
    std::vector<std::uint8_t> module = modbuild::buildModule(recipe);
    std::vector<Drawn> drawn;
    RunResult result;

    // `oneAtATime`: every call seems to take a second, too slow for a
    // transfer of more than one unit.
    explicit GrowingRun(bool oneAtATime = false) {
        dir.writeFile("SONG.MOD", module);
        rig.memory.setBytes(std::uint32_t(64) << 20);
        if (oneAtATime) {
            rig.clock.advanceEachReading(std::chrono::seconds(1));
        }
        rig.display.onPresent = [this](const Console& console) {
            drawn.push_back({console.rowText(kProgressStatusRow), trimmedRow(console, kMessageRow),
                             rig.tones.signals().size()});
        };
    }
    void go(const Words& words) {
        CurrentDirectoryScope scope(dir.path());
        result = rig.run(words);
    }
    std::vector<std::size_t> sizesOf(DiskOperation op) const { return rig.disk.byteCountsOf(op); }
};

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

// Every cell of the two consoles alike, text and colours, but for the
// runs' own directories.
void expectSameScreens(const GrowingRun& run, const GrowingRun& alone) {
    for (int row = 1; row <= kScreenRows; ++row) {
        EXPECT_EQ(withoutDirectory(run.rig.console.rowText(row), run.dir.path()),
                  withoutDirectory(alone.rig.console.rowText(row), alone.dir.path()))
            << "row " << row;
        for (int col = 1; col <= 80; ++col) {
            ASSERT_EQ(run.rig.console.cell(row, col).colours,
                      alone.rig.console.cell(row, col).colours)
                << "row " << row << " column " << col;
        }
    }
}

std::vector<std::size_t> sizes(std::initializer_list<std::size_t> units, std::size_t unit) {
    std::vector<std::size_t> bytes;
    for (std::size_t count : units) {
        bytes.push_back(count * unit);
    }
    return bytes;
}

TEST(GrowingTransfers, EachStageStartsWithOneUnitAndDoublesOnStorageTooFastToTime) {
    GrowingRun run;
    run.go({"song", "out", "1", "2"});
    ASSERT_EQ(run.result.exitStatus, 0);
    // Patterns 1, 2, 4 and the 5 left; the header first.
    std::vector<std::size_t> patterns = sizes({1, 2, 4, 5}, kPattern);
    patterns.insert(patterns.begin(), kHeader);
    EXPECT_EQ(run.sizesOf(DiskOperation::ReadBlock), patterns);
    EXPECT_EQ(run.sizesOf(DiskOperation::WriteBlock), patterns);
    for (const DiskCall& call : run.rig.disk.calls()) {
        if (call.stepSize != 0) {
            EXPECT_EQ(call.stepSize, call.op == DiskOperation::CopyBlock ? kChunk : kPattern);
        }
    }
    // Chunks 1, 2, 4, then the 5 full ones left with the last.
    std::vector<std::size_t> chunks = sizes({1, 2, 4}, kChunk);
    chunks.push_back(5 * kChunk + kLastChunk);
    EXPECT_EQ(run.sizesOf(DiskOperation::CopyBlock), chunks);
    EXPECT_TRUE(run.dir.readFile("OUT.MOD") == text(testing::swappedModule(run.recipe, 1, 2)));

    // Every unit reported on its own, in order, as one at a time does.
    GrowingRun alone(true);
    alone.go({"song", "out", "1", "2"});
    ASSERT_EQ(alone.result.exitStatus, 0);
    std::vector<std::size_t> single(kPatterns, kPattern);
    single.insert(single.begin(), kHeader);
    EXPECT_EQ(alone.sizesOf(DiskOperation::WriteBlock), single);
    EXPECT_EQ(alone.sizesOf(DiskOperation::CopyBlock).size(), 13u);
    EXPECT_EQ(run.drawn, alone.drawn);
    expectSameScreens(run, alone);
}

// Where the failing unit lies, for patterns and for chunks: the first
// (always alone), the first and a middle one of a transfer of several,
// and the last.
struct Place {
    const char* name;
    std::uint64_t offset;
};

// How the unit fails, and what the run then shows.
struct Failure {
    const char* name;
    FileErrorCode code;
    int aloneTimes;  // 0: only a transfer of several fails, once
    BatchFault how;
};

TEST(GrowingTransfers, AFailureInATransferOfSeveralIsThatOfTheUnitMovedAlone) {
    const Place patternPlaces[] = {
        {"pattern 0", kHeader + 10},
        {"pattern 3, first of a transfer", kHeader + 3 * kPattern},
        {"pattern 5, inside a transfer", kHeader + 5 * kPattern + 500},
        {"pattern 11, the last", kHeader + 11 * kPattern + 1023},
    };
    const Place chunkPlaces[] = {
        {"chunk 0", kSamplesAt},
        {"chunk 3, first of a transfer", kSamplesAt + 3 * kChunk},
        {"chunk 5, inside a transfer", kSamplesAt + 5 * kChunk + 7},
        {"the last, shorter chunk", kSamplesAt + 12 * kChunk + 600},
    };
    const Failure failures[] = {
        {"Disk Full, part of the way", file_error::kDiskFull, 1, BatchFault::PartWay},
        {"Disk Full, the call refused", file_error::kDiskFull, 1, BatchFault::Refused},
        {"Permission Denied", file_error::kPermissionDenied, 1, BatchFault::PartWay},
        {"Device I/O Error, retried once", file_error::kDeviceIo, 1, BatchFault::PartWay},
        {"Device I/O Error, refused, retried twice", file_error::kDeviceIo, 2, BatchFault::Refused},
        {"Disk media error to the third failure", file_error::kMediaError, 3, BatchFault::PartWay},
        {"Too Many Files to the third failure", file_error::kTooManyFiles, 3, BatchFault::Refused},
        {"once in a transfer of several, never alone", file_error::kDeviceIo, 0,
         BatchFault::PartWay},
        {"refused once, never alone", file_error::kDiskFull, 0, BatchFault::Refused},
    };
    struct Stage {
        DiskOperation op;
        const Place* places;
    };
    const Stage stages[] = {
        {DiskOperation::ReadBlock, patternPlaces},
        {DiskOperation::WriteBlock, patternPlaces},
        {DiskOperation::CopyBlock, chunkPlaces},
    };
    GrowingRun clean;
    clean.go({"song", "out", "1", "2"});
    ASSERT_EQ(clean.result.exitStatus, 0);
    for (const Stage& stage : stages) {
        for (int p = 0; p < 4; ++p) {
            const Place& place = stage.places[p];
            for (const Failure& failure : failures) {
                SCOPED_TRACE(std::string(operationName(stage.op)) + ", " + place.name + ", " +
                             failure.name);
                const UnitFault fault{stage.op,           place.offset, failure.code,
                                      failure.aloneTimes, -1,           failure.how};
                GrowingRun run;
                run.rig.disk.failUnit(fault);
                run.go({"song", "out", "1", "2"});
                GrowingRun alone(true);
                alone.rig.disk.failUnit(fault);
                alone.go({"song", "out", "1", "2"});

                // The one run moved several units at a time, the other none.
                const auto several = [&](const GrowingRun& r) {
                    const std::vector<DiskCall>& calls = r.rig.disk.calls();
                    return std::any_of(calls.begin(), calls.end(), [&](const DiskCall& call) {
                        return call.op == stage.op && call.stepSize != 0 &&
                               call.byteCount > call.stepSize;
                    });
                };
                // (Unit 0, which goes alone, may end the run before any.)
                EXPECT_TRUE(p == 0 || several(run));
                EXPECT_FALSE(several(alone));
                EXPECT_EQ(run.drawn, alone.drawn);
                expectSameScreens(run, alone);
                EXPECT_EQ(run.rig.tones.signals(), alone.rig.tones.signals());
                EXPECT_EQ(run.result.exitStatus, alone.result.exitStatus);
                EXPECT_EQ(testing::reportText(run.result.stopReport),
                          testing::reportText(alone.result.stopReport));
                EXPECT_EQ(run.dir.exists("OUT.MOD"), alone.dir.exists("OUT.MOD"));
                EXPECT_TRUE(testing::workFilesIn(run.dir.path()).empty());
                EXPECT_TRUE(run.dir.readFile("SONG.MOD") == text(run.module));
                if (failure.aloneTimes == 0) {
                    // A fault that no unit alone meets leaves the run whole.
                    EXPECT_EQ(run.result.exitStatus, 0);
                    EXPECT_EQ(trimmedRow(run.rig.console, kMessageRow), "");
                    EXPECT_EQ(run.drawn, clean.drawn);
                }
                if (run.result.exitStatus == 0) {
                    EXPECT_TRUE(run.dir.readFile("OUT.MOD") == clean.dir.readFile("OUT.MOD"));
                }
            }
        }
    }
}

// The handler's first words come after the units before the failing one
// were reported, never while the screen still shows an earlier state:
// with Disk Full refused for the whole write of patterns 1 and 2 and for
// pattern 2 alone, the run ends at pattern 1.
TEST(GrowingTransfers, AWholeWriteRefusedEndsAtTheLastPatternThatCouldBeWritten) {
    GrowingRun run;
    run.rig.disk.failUnit({DiskOperation::WriteBlock, kHeader + 2 * kPattern, file_error::kDiskFull,
                           1, -1, BatchFault::Refused});
    run.go({"song", "out", "1", "2"});
    EXPECT_EQ(run.result.exitStatus, 1);
    const int shown = progressFigures(ProgressStage::PatternDone, kHeader + 2 * kPattern,
                                      static_cast<std::int64_t>(run.module.size()))
                          .shown;
    EXPECT_TRUE(
        run.rig.console.rowText(kProgressStatusRow)
            .substr(20)
            .starts_with("Current Pattern : 1     " + std::to_string(shown) + " % Completed"))
        << run.rig.console.rowText(kProgressStatusRow);
    EXPECT_EQ(trimmedRow(run.rig.console, kMessageRow), testing::kDiskFullLine);
    // The write of patterns 1 and 2, then 1 alone and 2 alone.
    EXPECT_EQ(run.sizesOf(DiskOperation::WriteBlock),
              (std::vector<std::size_t>{kHeader, kPattern, 2 * kPattern, kPattern, kPattern}));
    EXPECT_EQ(testing::reportText(run.result.stopReport), "quillfern: OUT.MOD: Disk Full.");
    EXPECT_FALSE(run.dir.exists("OUT.MOD"));
}

// After a failed transfer the next one starts again at one unit.
TEST(GrowingTransfers, AfterAFailedTransferTheNextStartsAgainAtOneUnit) {
    GrowingRun run;
    // Once in the transfer of patterns 3 to 6, at pattern 4.
    run.rig.disk.failUnit({DiskOperation::ReadBlock, kHeader + 4 * kPattern + 1,
                           file_error::kDeviceIo, 0, 1, BatchFault::PartWay});
    run.go({"song", "out", "1", "2"});
    ASSERT_EQ(run.result.exitStatus, 0);
    // 1, 2, then 4 of which 3 arrived and the rest alone, then 1, 2, 2.
    std::vector<std::size_t> reads = sizes({1, 2, 4, 1, 1, 1, 1, 2, 2}, kPattern);
    reads.insert(reads.begin(), kHeader);
    EXPECT_EQ(run.sizesOf(DiskOperation::ReadBlock), reads);
    std::vector<std::size_t> writes = sizes({1, 2, 1, 1, 1, 1, 1, 2, 2}, kPattern);
    writes.insert(writes.begin(), kHeader);
    EXPECT_EQ(run.sizesOf(DiskOperation::WriteBlock), writes);
    EXPECT_TRUE(run.dir.readFile("OUT.MOD") == text(testing::swappedModule(run.recipe, 1, 2)));
}

// A quiet run draws neither the work screen nor the progress into the
// console; the handler's message still stands on row 25 for the stderr
// line, and the output is the same.
TEST(GrowingTransfers, AQuietRunDrawsNoWorkScreenButKeepsTheHandlersMessage) {
    GrowingRun quiet;
    quiet.go({"-q", "song", "out", "1", "2"});
    ASSERT_EQ(quiet.result.exitStatus, 0);
    for (const std::string& status : quiet.rig.display.statusRows()) {
        EXPECT_EQ(status.find("% Completed"), std::string::npos) << status;
    }
    EXPECT_EQ(testing::rowWith(quiet.rig.console, "Source :"), 0);
    EXPECT_EQ(testing::rowWith(quiet.rig.console, "% Completed"), 0);
    GrowingRun shown;
    shown.go({"song", "out", "1", "2"});
    EXPECT_TRUE(quiet.dir.readFile("OUT.MOD") == shown.dir.readFile("OUT.MOD"));

    GrowingRun failing;
    failing.rig.disk.failUnit(
        {DiskOperation::WriteBlock, kHeader + 3 * kPattern, file_error::kDiskFull, 1});
    failing.go({"-q", "song", "out", "1", "2"});
    EXPECT_EQ(failing.result.exitStatus, 1);
    EXPECT_EQ(trimmedRow(failing.rig.console, kMessageRow), testing::kDiskFullLine);
    EXPECT_EQ(testing::reportText(failing.result.stopReport), "quillfern: OUT.MOD: Disk Full.");
    EXPECT_FALSE(failing.dir.exists("OUT.MOD"));

    GrowingRun noMemory;
    noMemory.rig.memory.setBytes(0);
    noMemory.go({"-q", "song", "out", "1", "2"});
    EXPECT_EQ(noMemory.result.exitStatus, 1);
    EXPECT_EQ(testing::reportText(noMemory.result.stopReport),
              "quillfern: Insufficient Memory. Clear off more Conventional memory and try again.");
    EXPECT_FALSE(noMemory.dir.exists("OUT.MOD"));
}

}  // namespace
}  // namespace quillfern
