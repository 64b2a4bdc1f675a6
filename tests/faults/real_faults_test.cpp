// Whole runs of the built program under faults the system really raises: a
// file-size limit, a file system that runs full, too few descriptors, a
// read-only file system and places an unprivileged user may not write.
// Each run must end with its row-25 message and exit status 1, leave the
// input byte for byte as it was, and leave neither output nor work file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <span>

#include "core/tones.h"
#include "dos_screens/progress.h"
#include "dos_screens/screen_rows.h"
#include "faults/faulty_disk.h"
#include "screen/console.h"
#include "support/fault_helpers.h"
#include "support/module_compare.h"
#include "support/process_runner.h"
#include "support/report_text.h"
#include "support/screen_text.h"
#include "support/temp_dir.h"
#include "support/test_rig.h"

namespace quillfern {
namespace {

using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::directoryEntries;
using testing::lastLine;
using testing::ProcessRequest;
using testing::ProcessResult;
using testing::runProcess;
using testing::TempDir;
using testing::text;
using testing::TmpfsMount;
using testing::workFilesIn;

using Names = std::vector<std::string>;

constexpr std::uint64_t kHeader = 1084;
constexpr std::uint64_t kPattern = 1024;

ProcessRequest requestIn(const std::string& directory, Names args, std::string keys = "") {
    ProcessRequest request;
    request.directory = directory;
    request.args = std::move(args);
    request.input = std::move(keys);
    return request;
}

// A failed run's whole account: its status, row 25 and no closing line,
// the input as it was, and in its directory nothing beyond what stood
// there before.
void expectStoppedCleanly(const ProcessResult& result, std::string_view row25, const TempDir& dir,
                          const std::string& input, const Names& before) {
    ASSERT_TRUE(result.started) << result.error;
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitStatus, 1) << result.out << result.err;
    EXPECT_EQ(lastLine(result.out), row25) << result.out << result.err;
    EXPECT_FALSE(testing::hasLine(result.out, testing::kClosingLine));
    EXPECT_TRUE(dir.readFile("SONG.MOD") == input) << "the input changed";
    EXPECT_EQ(directoryEntries(dir.path()), before);
    EXPECT_EQ(workFilesIn(dir.path()), Names{});
}

// The kernel writes what fits under the limit and then refuses: a write
// of several patterns or chunks comes back short. The screen then shows
// the last unit that could be written, as when each went alone.
TEST(RealFaults, FileSizeLimitEndsTheWriteWithDiskFull) {
    const modbuild::ModuleRecipe recipe = modbuild::standardRecipe(24, 60000);
    const std::string module = text(modbuild::buildModule(recipe));
    const std::uint64_t patternsEnd = kHeader + 24 * kPattern;
    const auto length = static_cast<std::int64_t>(module.size());
    const auto percent = [&](ProgressStage stage, std::uint64_t done) {
        return std::to_string(
            progressFigures(stage, static_cast<std::int64_t>(done), length).shown);
    };
    const std::string inPattern10 = "Current Pattern : 9     " +
                                    percent(ProgressStage::PatternDone, kHeader + 10 * kPattern) +
                                    " % Completed";
    const std::string inChunk0 = "Current Pattern : 23     " +
                                 percent(ProgressStage::PatternDone, patternsEnd) + " % Completed";
    // 60,000 bytes of samples: one full chunk and a shorter last one.
    const std::string inLastChunk = "Copying Samples        " +
                                    percent(ProgressStage::SampleChunk, patternsEnd + 32767) +
                                    " % Completed";
    struct Case {
        const char* where;
        bool inPlace;
        std::uint64_t limit;
        const std::string& status;
    };
    // The screen the program writes at exit is a few kilobytes: every
    // limit lies above it, so only the module's writes run into it.
    const Case cases[] = {
        {"new output, in pattern 10", false, kHeader + 10 * kPattern + 300, inPattern10},
        {"new output, in the samples", false, patternsEnd + 20000, inChunk0},
        {"new output, at the last byte", false, module.size() - 1, inLastChunk},
        {"in place, in pattern 10", true, kHeader + 10 * kPattern + 300, inPattern10},
        {"in place, in the samples", true, patternsEnd + 20000, inChunk0},
        {"in place, at the last byte", true, module.size() - 1, inLastChunk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        TempDir dir;
        dir.writeFile("SONG.MOD", module);
        ProcessRequest request = c.inPlace ? requestIn(dir.path(), {"song", "1", "2"}, "\r")
                                           : requestIn(dir.path(), {"song", "out", "1", "2"});
        request.fileSizeLimit = c.limit;
        const ProcessResult result = runProcess(request);
        expectStoppedCleanly(result, testing::kDiskFullLine, dir, module, {"SONG.MOD"});
        EXPECT_NE(result.out.find(c.status), std::string::npos) << c.status << "\n" << result.out;
    }
}

TEST(RealFaults, FileSizeLimitOfExactlyTheModuleIsNoFault) {
    const modbuild::ModuleRecipe recipe = modbuild::standardRecipe(24, 60000);
    const std::string module = text(modbuild::buildModule(recipe));
    const std::string swapped = text(testing::swappedModule(recipe, 1, 2));
    for (bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "in place" : "new output");
        TempDir dir;
        dir.writeFile("SONG.MOD", module);
        ProcessRequest request = inPlace ? requestIn(dir.path(), {"song", "1", "2"}, "\r")
                                         : requestIn(dir.path(), {"song", "out", "1", "2"});
        request.fileSizeLimit = module.size();
        const ProcessResult result = runProcess(request);
        EXPECT_EQ(result.exitStatus, 0) << result.out << result.err;
        EXPECT_EQ(lastLine(result.out), testing::kClosingLine);
        EXPECT_TRUE(dir.readFile(inPlace ? "SONG.MOD" : "OUT.MOD") == swapped);
        EXPECT_EQ(workFilesIn(dir.path()), Names{});
    }
}

// The file system fills while the run reads its first pattern, after the
// free-space check passed and the work file was made: the read is held by
// a file system served over the tmpfs until the test has filled it, so
// the check passes and the writes then run out of room.
TEST(RealFaults, FileSystemRunningFullDuringTheWrite) {
    const modbuild::ModuleRecipe recipe = modbuild::taggedRecipe("FLT4", 16, 40000);
    const std::string module = text(modbuild::buildModule(recipe));
    struct Case {
        const char* where;
        bool inPlace;
        std::uint64_t leave;  // bytes left free when the read goes on
    };
    const Case cases[] = {
        {"new output, in the patterns", false, 8192}, {"new output, in the samples", false, 40960},
        {"in place, in the patterns", true, 8192},    {"in place, in the samples", true, 40960},
        {"new output, no room at all", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        TempDir dir;
        TmpfsMount mount(dir.at("MNT"), 200 * 1024);
        if (!mount.mounted()) {
            GTEST_SKIP() << mount.why();
        }
        // In place, the module is read and replaced through the held file
        // system over the tmpfs; else it is read there and written to the
        // tmpfs itself.
        const std::string backing = c.inPlace ? mount.path() + "/disk" : dir.at("backing");
        testing::HeldDirectory served(backing, dir.at("disk"),
                                      testing::Hold::readOf("SONG.MOD", kHeader));
        if (!served.ready()) {
            GTEST_SKIP() << served.why();
        }
        ASSERT_TRUE(testing::writeText(backing + "/SONG.MOD", module));
        const std::string output = c.inPlace ? "" : mount.path() + "/out";
        ProcessRequest request =
            c.inPlace ? requestIn(served.mountPoint(), {"song", "1", "2"}, "3\r")
                      : requestIn(served.mountPoint(), {"song", output, "1", "2"}, "3");
        ChildProcess child(request);
        ASSERT_TRUE(served.awaitHold([&] { return child.ended(); })) << "the first pattern's read";
        ASSERT_TRUE(testing::fillLeaving(mount.path() + "/FILLER", c.leave));
        served.release();
        const ProcessResult result = child.wait();
        ASSERT_TRUE(result.started) << result.error;
        EXPECT_EQ(result.exitStatus, 1) << result.out;
        EXPECT_EQ(lastLine(result.out), testing::kDiskFullLine) << result.out;
        EXPECT_TRUE(testing::fileText(backing + "/SONG.MOD") == module);
        // (In place the held file system keeps its control beside its files.)
        const Names expected =
            c.inPlace ? Names{"FILLER", "disk", "disk.control"} : Names{"FILLER"};
        EXPECT_EQ(directoryEntries(mount.path()), expected);
        if (c.inPlace) {
            EXPECT_EQ(directoryEntries(backing), Names{"SONG.MOD"});
        }
    }
}

// With the module on another file system, the check weighs the input's
// length against the free space: equal is room enough (and on a tmpfs,
// which needs nothing beyond the data, the write then fits exactly), one
// byte more is not.
TEST(RealFaults, FreeSpaceCheckOnASmallFileSystem) {
    for (std::uint64_t extra : {0, 1}) {
        SCOPED_TRACE(extra == 0 ? "length equals the free space" : "one byte more");
        TempDir dir;
        TmpfsMount mount(dir.at("MNT"), 200 * 1024);
        if (!mount.mounted()) {
            GTEST_SKIP() << mount.why();
        }
        const std::uint64_t free = testing::freeBytes(mount.path()).value_or(0);
        ASSERT_GT(free, kHeader + 4 * kPattern);
        const modbuild::ModuleRecipe recipe =
            modbuild::standardRecipe(4, free - kHeader - 4 * kPattern + extra);
        const std::string module = text(modbuild::buildModule(recipe));
        ASSERT_EQ(module.size(), free + extra);
        dir.writeFile("SONG.MOD", module);
        const ProcessResult result =
            runProcess(requestIn(dir.path(), {"song", "mnt/out", "1", "4"}));
        EXPECT_TRUE(dir.readFile("SONG.MOD") == module);
        EXPECT_EQ(workFilesIn(mount.path()), Names{});
        if (extra == 0) {
            EXPECT_EQ(result.exitStatus, 0) << result.out;
            EXPECT_TRUE(testing::fileText(mount.path() + "/OUT.MOD") ==
                        text(testing::swappedModule(recipe, 1, 4)));
        } else {
            EXPECT_EQ(result.exitStatus, 1) << result.out;
            EXPECT_TRUE(testing::hasLine(result.out, testing::kNoRoomLine)) << result.out;
            EXPECT_EQ(directoryEntries(mount.path()), Names{});
        }
    }
}

TEST(RealFaults, ReadOnlyFileSystemRefusesTheWorkFile) {
    const std::string module = text(modbuild::standardModule(3, 5000));
    for (bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "in place" : "new output");
        TempDir dir;
        TmpfsMount mount(dir.at("MNT"), 1024 * 1024);
        if (!mount.mounted()) {
            GTEST_SKIP() << mount.why();
        }
        const std::string home = inPlace ? mount.path() : dir.path();
        ASSERT_TRUE(testing::writeText(home + "/SONG.MOD", module));
        ASSERT_TRUE(mount.makeReadOnly());
        const ProcessRequest request = inPlace ? requestIn(home, {"song", "1", "2"}, "\r")
                                               : requestIn(home, {"song", "mnt/out", "1", "2"});
        const ProcessResult result = runProcess(request);
        EXPECT_EQ(result.exitStatus, 1) << result.out;
        EXPECT_EQ(lastLine(result.out), testing::kPermissionDeniedLine) << result.out;
        EXPECT_TRUE(testing::fileText(home + "/SONG.MOD") == module);
        EXPECT_EQ(directoryEntries(mount.path()), inPlace ? Names{"SONG.MOD"} : Names{});
    }
}

// Row 25 as it stood at each signal: every failed file operation sounds
// one before its message is printed, so each signal shows the message of
// the failure before it.
class RowAtEachSignal : public Tones {
public:
    explicit RowAtEachSignal(const Console& console) : console_(console) {}
    void play(std::span<const Tone>) override {
        rows.push_back(testing::trimmedRow(console_, kMessageRow));
    }
    Names rows;

private:
    const Console& console_;
};

struct LimitedRun {
    int exitStatus = -1;
    Names signalRows;
    std::string finalRow;
    std::string failureReport;
    Names calls;  // "OpenForReading 67" ...
};

// The descriptor limit that leaves `spare` descriptors free: the number of
// the free one after them, whatever stands open between them.
int limitLeaving(int spare) {
    int fd = 0;
    for (int free = 0;; ++fd) {
        if (::fcntl(fd, F_GETFD) == -1 && free++ == spare) {
            return fd;
        }
    }
}

// In the forked child: the whole run on the real disk, the seam only
// recording, under a descriptor limit `spare` above what is open when the
// run begins. The account goes back line by line through `reportFd`.
//
// A run without the limit comes first, in `warmDirectory`: a sanitizer's
// run-time checks each new kind of virtual call once, with a pipe of its
// own, which the limit would refuse and report as a bad call.
[[noreturn]] void runLimitedChild(int reportFd, const std::string& directory,
                                  const std::string& warmDirectory, const Names& words,
                                  const std::string& keys, int spare) {
    testing::TestRig rig;
    RowAtEachSignal tones(rig.console);
    rig.use(tones);
    rig.keyboard.type(keys);
    if (::chdir(warmDirectory.c_str()) != 0 || rig.run(words).exitStatus != 0 ||
        ::chdir(directory.c_str()) != 0) {
        ::_exit(2);
    }
    // The report's text is made once before the limit too: its name
    // reader holds a locale through a shared pointer, a kind of virtual
    // call of its own.
    static_cast<void>(testing::reportText(ReportLine{"SONG.MOD", "warm"}));
    rig.keyboard.type(keys);
    rig.console = Console();
    tones.rows.clear();
    rig.disk.clearCalls();
    const auto limit = static_cast<rlim_t>(limitLeaving(spare));
    const rlimit wanted{limit, limit};
    if (::setrlimit(RLIMIT_NOFILE, &wanted) != 0) {
        ::_exit(3);
    }
    const RunResult result = rig.run(words);
    std::string report = "exit " + std::to_string(result.exitStatus) + "\n";
    for (const std::string& row : tones.rows) {
        report += "signal " + row + "\n";
    }
    report += "final " + testing::trimmedRow(rig.console, kMessageRow) + "\n";
    report += "report " + testing::reportText(result.failureReport) + "\n";
    for (const DiskCall& call : rig.disk.calls()) {
        report +=
            "call " + std::string(operationName(call.op)) + " " + std::to_string(call.code) + "\n";
    }
    for (std::string_view left = report; !left.empty();) {
        const ssize_t n = ::write(reportFd, left.data(), left.size());
        if (n <= 0) {
            ::_exit(4);
        }
        left.remove_prefix(static_cast<std::size_t>(n));
    }
    ::_exit(0);
}

// The run in a forked copy of the test process, so that the limit is a
// real one and binds nothing but that run.
LimitedRun runWithSpareDescriptors(const std::string& directory, const std::string& warmDirectory,
                                   const Names& words, const std::string& keys, int spare) {
    int report[2] = {-1, -1};
    if (::pipe2(report, O_CLOEXEC) != 0) {
        return {};
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(report[0]);
        runLimitedChild(report[1], directory, warmDirectory, words, keys, spare);
    }
    ::close(report[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(report[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    LimitedRun run;
    for (const std::string& line : testing::outputLines(text)) {
        if (line.starts_with("exit ")) {
            run.exitStatus = std::stoi(line.substr(5));
        } else if (line.starts_with("signal ")) {
            run.signalRows.push_back(line.substr(7));
        } else if (line.starts_with("final ")) {
            run.finalRow = line.substr(6);
        } else if (line.starts_with("report ")) {
            run.failureReport = line.substr(7);
        } else if (line.starts_with("call ")) {
            run.calls.push_back(line.substr(5));
        }
    }
    return run;
}

Names callsOf(const LimitedRun& run, const std::string& operation) {
    Names found;
    for (const std::string& call : run.calls) {
        if (call.starts_with(operation + " ")) {
            found.push_back(call);
        }
    }
    return found;
}

// The limit is the only fault: each repeat meets it again, the first two
// failures say "Program retry." and the third ends the run.
TEST(RealFaults, TooManyOpenFilesRepeatsTheOpenTwiceThenEnds) {
    struct Case {
        const char* open;
        int spare;
        Names words;
        std::string keys;  // the question's answer, for the run before the limit
        std::string operation;
    };
    // The input is opened before any question: it takes two descriptors,
    // one of them held for its lock and its lease to the end. A new
    // output's name then needs the directory read, with one more for a
    // moment, and the work file's directory is held by one more.
    const Case cases[] = {
        {"the input", 0, {"SONG", "1", "2"}, "\r", "OpenForReading"},
        {"the input's second descriptor", 1, {"SONG", "1", "2"}, "\r", "OpenForReading"},
        {"the work file", 3, {"SONG", "OUT", "1", "2"}, "", "CreateExclusive"},
    };
    const std::string module = text(modbuild::standardModule(3, 3000));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.open);
        TempDir dir;
        TempDir warm;
        dir.writeFile("SONG.MOD", module);
        warm.writeFile("SONG.MOD", module);
        const LimitedRun run =
            runWithSpareDescriptors(dir.path(), warm.path(), c.words, c.keys, c.spare);
        EXPECT_EQ(run.exitStatus, 1);
        const std::string failed = c.operation + " 67";
        EXPECT_EQ(callsOf(run, c.operation), (Names{failed, failed, failed}));
        // No question comes before the failure: the input is opened first.
        const std::string retry(testing::kTooManyFilesRetryLine);
        EXPECT_EQ(run.signalRows, (Names{"", retry, retry}));
        EXPECT_EQ(run.finalRow, testing::kTooManyFilesEndLine);
        EXPECT_TRUE(dir.readFile("SONG.MOD") == module);
        EXPECT_EQ(directoryEntries(dir.path()), Names{"SONG.MOD"});
    }
}

// Whether a new output's name is free is known only from the directory's
// entries; a directory that cannot be read for want of a descriptor is
// no answer, and the run ends before anything is written. The input, read
// first, holds the two descriptors there were.
TEST(RealFaults, ALookupWithoutADescriptorEndsTheRunAsAFailure) {
    const std::string module = text(modbuild::standardModule(3, 3000));
    TempDir dir;
    TempDir warm;
    dir.writeFile("SONG.MOD", module);
    warm.writeFile("SONG.MOD", module);
    const LimitedRun run =
        runWithSpareDescriptors(dir.path(), warm.path(), {"SONG", "OUT", "1", "2"}, "", 2);
    EXPECT_EQ(run.exitStatus, 3);
    EXPECT_EQ(run.failureReport,
              "quillfern: OUT.MOD: the lookup failed: too many open files (code 67)");
    EXPECT_EQ(callsOf(run, "CreateExclusive"), Names{});
    EXPECT_EQ(run.signalRows, Names{});
    EXPECT_TRUE(dir.readFile("SONG.MOD") == module);
    EXPECT_EQ(directoryEntries(dir.path()), Names{"SONG.MOD"});
}

// The dynamic loader (and a sanitizer's run-time, in those builds) needs
// descriptors before main runs, so a limit set from the start would stop
// the program before it begins. The limit is set from outside instead,
// at the lowest descriptor free, while the program waits at a question
// about replacing a file, which comes after the input was opened and a
// Startrekker module's layout was asked, and before the work file. (The
// input itself is opened before any question; its open under a real limit
// is TooManyOpenFilesRepeatsTheOpenTwiceThenEnds.) The layout is asked
// first: its beep makes the program's first call of the tones before the
// limit, which a sanitizer's run-time would otherwise check with a pipe
// of its own and, refused one, report as a bad call.
TEST(RealFaults, TooManyOpenFilesEndsTheWholeProgram) {
    struct Case {
        const char* open;
        bool inPlace;
        const char* tag;
        std::string keysBefore;  // answered before the limited question
        std::string keysAfter;
        // Descriptors left beside the lowest free one: one for the lookups
        // that settle the output's name, and one for the held lock of
        // another file the output replaces; the work file's directory then
        // takes the last, and the work file finds none.
        int spare;
    };
    const Case cases[] = {
        {"the work file that replaces another file", false, "FLT4", "3", "y", 2},
        {"the work file that replaces the input", true, "FLT4", "3", "\r", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.open);
        const std::string module =
            text(modbuild::buildModule(modbuild::taggedRecipe(c.tag, 3, 3000)));
        TempDir dir;
        dir.writeFile("SONG.MOD", module);
        Names before = {"SONG.MOD"};
        if (!c.inPlace) {
            dir.writeFile("OUT.MOD", "the file to be replaced");
            before = {"OUT.MOD", "SONG.MOD"};
        }
        ProcessRequest request =
            c.inPlace ? requestIn(dir.path(), {"song", "1", "2"}, c.keysBefore)
                      : requestIn(dir.path(), {"song", "out", "1", "2"}, c.keysBefore);
        request.keepInputOpen = true;
        ChildProcess child(request);
        ASSERT_TRUE(child.awaitInputWait(10s)) << "no question";
        const int lowest = child.lowestFreeDescriptor();
        ASSERT_GE(lowest, 3);
        ASSERT_TRUE(child.setOpenFileLimit(std::uint64_t(lowest + c.spare)));
        child.writeInput(c.keysAfter);
        expectStoppedCleanly(child.wait(), testing::kTooManyFilesEndLine, dir, module, before);
        if (!c.inPlace) {
            EXPECT_EQ(dir.readFile("OUT.MOD"), "the file to be replaced");
        }
    }
}

// Root passes every permission check, so the child drops to nobody; the
// directories it must enter are opened to it first.
TEST(RealFaults, PlacesAnUnprivilegedUserMayNotWrite) {
    struct Case {
        const char* what;
        mode_t dirMode;
        mode_t inputMode;
        Names args;
        std::string keys;
        bool othersOutput;  // OUT.MOD stands there, root's own
        std::string outputDir;
    };
    const Case cases[] = {
        {"output directory closed to writing",
         0755,
         0644,
         {"song", "ro/out", "1", "2"},
         "",
         false,
         "RO"},
        {"input closed to reading", 0777, 0000, {"song", "out", "1", "2"}, "", false, ""},
        {"input replaced in a closed directory", 0555, 0644, {"song", "1", "2"}, "\r", false, ""},
        {"another user's output in a sticky directory",
         01777,
         0644,
         {"song", "out", "1", "2"},
         "y",
         true,
         ""},
    };
    const std::string module = text(modbuild::standardModule(3, 3000));
    const std::string othersBytes = "someone else's module";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.othersOutput && !testing::runningAsRoot()) {
            continue;  // only root can leave a file of another user here
        }
        TempDir dir;
        if (const std::string why = testing::whyNobodyCannotReach(dir.path()); !why.empty()) {
            GTEST_SKIP() << why;
        }
        dir.writeFile("SONG.MOD", module);
        dir.makeDirectory("RO");
        dir.setMode("RO", 0555);
        if (c.othersOutput) {
            dir.writeFile("OUT.MOD", othersBytes);
        }
        dir.setMode("SONG.MOD", c.inputMode);
        dir.setMode("", c.dirMode);
        ProcessRequest request = requestIn(dir.path(), c.args, c.keys);
        request.unprivileged = true;
        const ProcessResult result = runProcess(request);
        dir.setMode("", 0755);
        dir.setMode("SONG.MOD", 0644);
        Names before = {"RO", "SONG.MOD"};
        if (c.othersOutput) {
            before = {"OUT.MOD", "RO", "SONG.MOD"};
            EXPECT_EQ(dir.readFile("OUT.MOD"), othersBytes);
        }
        expectStoppedCleanly(result, testing::kAccessErrorLine, dir, module, before);
        EXPECT_EQ(directoryEntries(dir.at("RO")), Names{});
    }
}

}  // namespace
}  // namespace quillfern
