/*
 * Makes chosen disk operations fail and follows what the trap does with each failure: the message
 * on row 25, the error signal, a repeat or the end of the run, and the fate of the output file.
 * Each case builds a Window, plans a failure with failOn and sends the operation through trapped
 * or trappedOnce. The failure codes fall into two groups, those that allow a repeat (57, 67 and
 * 72) and those that end the run at once. The count of retries lives in the job's report, so it
 * carries over from one operation to the next within a Window.
 */
#include "errors/file_error_handler.h"

#include <gtest/gtest.h>

#include "core/swap_job.h"
#include "errors/trap_window.h"
#include "support/screen_text.h"
#include "support/temp_dir.h"
#include "support/test_rig.h"

namespace quillfern {
namespace {

using testing::TempDir;
using testing::TestRig;

// An open output file inside a temp dir, written through a trap window.
struct Window {
    // Declared before the rig so that it is destroyed after it: the rig's disk works on files in
    // this directory.
    TempDir dir;
    TestRig rig;
    SwapJob job;

    // EXPECT and not ASSERT, since ASSERT returns from the function and cannot be used in a
    // constructor. A result of 0 means that the disk reported no error.
    Window() {
        dir.writeFile("IN.MOD", "input");
        job.input.file = rig.disk.freeFileNumber();
        EXPECT_EQ(rig.disk.openForReading(dir.at("IN.MOD"), job.input.file), 0);
        job.output.file = rig.disk.freeFileNumber();
        job.output.target.workFile = dir.at("Qlf Fern.MOD");
        bool made = false;
        EXPECT_EQ(rig.disk.createExclusive(job.output.target.workFile, job.output.file, made), 0);
    }
    // The write is passed as a callable so that the trap can run it a second time. The mark says
    // whether a failure that ends the run also removes the output.
    Outcome write(DiscardOutput mark) {
        const std::uint8_t block[] = {1, 2, 3};
        return trapped(rig.platform, job, mark, About::Output,
                       [&] { return rig.disk.writeBlock(job.output.file, block); });
    }
};

TEST(FileErrorHandler, EveryCodeOfTheTableOnRow25) {
    struct Case {
        FileErrorCode code;
        DiscardOutput mark;
        std::string row25;
        bool repeated;
    };
    // The last three codes have no words of their own and are shown as numbers. The retry wording
    // goes with repeated = true, and code 72 alone writes "Retry" with a capital.
    const Case cases[] = {
        {52, DiscardOutput::Yes, "Unexpected error: Bad filename. Program terminated.", false},
        {53, DiscardOutput::No, "Unexpected error: File not found. Program terminated.", false},
        {57, DiscardOutput::Yes, "Unexpected error: Device I/O Error. Program retry.", true},
        {61, DiscardOutput::Yes, "Unexpected error: Disk Full. Program terminated.", false},
        {64, DiscardOutput::No,
         "Unexpected error: Bad filename. Please check your filenames. Program terminated.", false},
        {67, DiscardOutput::No, "Unexpected error: Too Many Files. Program retry.", true},
        {68, DiscardOutput::Yes, "Unexpected error: Device unavailable. Program terminated.",
         false},
        {70, DiscardOutput::No, "Unexpected error: Permission Denied. Program terminated.", false},
        {71, DiscardOutput::Yes, "Unexpected error: Disk Not Ready. Program terminated.", false},
        {72, DiscardOutput::Yes, "Unexpected error: Disk media error. Program Retry.", true},
        {75, DiscardOutput::No, "Unexpected error: Path/File Access Error. Program terminated.",
         false},
        {76, DiscardOutput::Yes, "Unexpected error: Path Not Found. Program terminated.", false},
        {58, DiscardOutput::No, "Unexpected error: Error Code : 58 . Program terminated.", false},
        {5, DiscardOutput::Yes, "Unexpected error: Error Code : 5 . Program terminated.", false},
        {255, DiscardOutput::Yes, "Unexpected error: Error Code : 255 . Program terminated.",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // A new Window for each case, because the retry count, the signals, row 25 and a removed
        // output would otherwise carry over.
        Window w;
        // Colours chosen by the test, so that the row check can tell whether the handler keeps
        // those in force.
        w.rig.console.setColours(14, 7);
        // The planned failure strikes once: a repeated write then succeeds, which gives two calls
        // and Outcome::Continue.
        w.rig.disk.failOn(DiskOperation::WriteBlock, c.code);
        const Outcome outcome = w.write(c.mark);

        // The message in the colours in force, from column 1 of row 25.
        EXPECT_EQ(testing::checkCells(w.rig.console, 25, 1, c.row25, 14, 7), "");
        // The cell check above covers only the message's own length; this one also shows that
        // nothing follows it on the row.
        EXPECT_EQ(testing::trimmedRow(w.rig.console, 25), c.row25);
        // ASSERT, because the next line reads the first signal and must not run on an empty list.
        ASSERT_EQ(w.rig.tones.signals().size(), 1u);
        EXPECT_EQ(w.rig.tones.signals()[0], testing::kErrorSignal);
        EXPECT_EQ(w.rig.disk.callCount(DiskOperation::WriteBlock), c.repeated ? 2 : 1);
        EXPECT_EQ(outcome, c.repeated ? Outcome::Continue : Outcome::EndedByHandler);
        EXPECT_EQ(w.job.report.retryCount, c.repeated ? 1 : 0);
        // Only a failure marked to discard takes the output away; the input
        // always stays.
        const bool discarded = !c.repeated && c.mark == DiscardOutput::Yes;
        EXPECT_EQ(w.dir.exists("Qlf Fern.MOD"), !discarded);
        EXPECT_EQ(w.dir.readFile("IN.MOD"), "input");
    }
}

TEST(FileErrorHandler, TheThirdRetryClassFailureEndsTheRunAtItsColumn) {
    struct Case {
        FileErrorCode first;
        FileErrorCode second;
        FileErrorCode third;
        std::string row25;
    };
    const Case cases[] = {
        {72, 67, 57, "Unexpected error: Device I/O Error. Program terminated."},
        {72, 57, 67, "Unexpected error: Too Many Files. Program terminated."},
        {57, 57, 72, "Unexpected error: Disk media error. Program terminated."},
    };
    // The repeats after the first two failures succeed, yet the count is not reset: it goes 1, 2,
    // 3, and the third failure ends the run instead of being repeated.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row25);
        Window w;
        // Three failures in different operations share one allowance.
        w.rig.disk.failOn(DiskOperation::WriteBlock, c.first);
        EXPECT_EQ(w.write(DiscardOutput::Yes), Outcome::Continue);
        w.rig.disk.failOn(DiskOperation::SyncFile, c.second);
        EXPECT_EQ(trapped(w.rig.platform, w.job, DiscardOutput::Yes, About::Output,
                          [&] { return w.rig.disk.syncFile(w.job.output.file); }),
                  Outcome::Continue);
        w.rig.disk.failOn(DiskOperation::WriteBlock, c.third);
        EXPECT_EQ(w.write(DiscardOutput::Yes), Outcome::EndedByHandler);
        EXPECT_EQ(w.job.report.retryCount, 3);
        // The last message is longer than both before it, 35 or 37 characters after the prefix
        // against at most 32, so no end of an earlier one remains to be seen.
        EXPECT_EQ(testing::trimmedRow(w.rig.console, 25), c.row25);
        EXPECT_EQ(w.rig.tones.signals().size(), 3u);
        EXPECT_FALSE(w.dir.exists("Qlf Fern.MOD"));
    }
}

// A sync or close of the output that failed once is never tried again:
// every code ends the run at its first failure, the retry class in the
// words of its third.
TEST(FileErrorHandler, AnOperationThatMustNotBeRepeatedEndsTheRunAtItsFirstFailure) {
    struct Case {
        FileErrorCode code;
        std::string row25;
    };
    const Case cases[] = {
        {57, "Unexpected error: Device I/O Error. Program terminated."},
        {67, "Unexpected error: Too Many Files. Program terminated."},
        {72, "Unexpected error: Disk media error. Program terminated."},
        {61, "Unexpected error: Disk Full. Program terminated."},
        {5, "Unexpected error: Error Code : 5 . Program terminated."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        Window w;
        w.rig.disk.failOn(DiskOperation::SyncFile, c.code);
        // Through trapped, codes 57, 67 and 72 would give a second call and a retry count of 1.
        // Here they must give one call and leave the count at 0.
        EXPECT_EQ(trappedOnce(w.rig.platform, w.job, DiscardOutput::Yes, About::Output,
                              [&] { return w.rig.disk.syncFile(w.job.output.file); }),
                  Outcome::EndedByHandler);
        EXPECT_EQ(w.rig.disk.callCount(DiskOperation::SyncFile), 1);
        EXPECT_EQ(testing::trimmedRow(w.rig.console, 25), c.row25);
        EXPECT_EQ(w.rig.tones.signals().size(), 1u);
        EXPECT_EQ(w.job.report.retryCount, 0);
        EXPECT_FALSE(w.dir.exists("Qlf Fern.MOD"));
    }
}

// An input that changed while it was read is a failure no repeat can
// mend: the retry class ends the run at its first failure without counting
// it, the line a script reads is about the input whatever the operation,
// and a code that several reasons share says which one it was.
TEST(FileErrorHandler, AChangedInputEndsTheRunAtOnceAndEveryLineSaysWhy) {
    struct Case {
        const char* what;
        FileErrorCode code;
        FailureDetail detail;
        int writes;
        std::string stopPath;
        std::string stopReason;
    };
    // The first two cases share code 57 and differ in the detail: its flag is what turns a
    // repeatable failure into a final one. The row with two writes leaves the stop fields empty
    // because the loop never compares them.
    const Case cases[] = {
        {"the input changed",
         57,
         {"the input changed while it was read", true},
         1,
         "IN.MOD",
         "Device I/O Error. (the input changed while it was read)"},
        {"a device error", 57, {"input/output error", false}, 2, "", ""},
        {"a read-only file system",
         70,
         {"read-only file system", false},
         1,
         "OUT.MOD",
         "Permission Denied. (read-only file system)"},
        {"a code of one reason", 61, {}, 1, "OUT.MOD", "Disk Full."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Window w;
        // These names differ from the paths in the temp dir, so the checks can tell that the
        // report uses them and not the work file's path.
        w.job.input.forUser = "IN.MOD";
        w.job.output.target.finalPath = "OUT.MOD";
        w.rig.disk.failOn(DiskOperation::WriteBlock, c.code, c.detail);
        const Outcome outcome = w.write(DiscardOutput::Yes);
        EXPECT_EQ(w.rig.disk.callCount(DiskOperation::WriteBlock), c.writes);
        if (c.writes == 2) {
            EXPECT_EQ(outcome, Outcome::Continue);
            EXPECT_EQ(w.job.report.retryCount, 1);
            continue;
        }
        EXPECT_EQ(outcome, Outcome::EndedByHandler);
        EXPECT_EQ(w.job.report.retryCount, 0);
        // The failing operation is a write declared as About::Output, yet a changed input must be
        // reported under the input's name.
        EXPECT_EQ(w.job.report.stopPath, c.stopPath);
        EXPECT_EQ(w.job.report.stopReason, c.stopReason);
        // The reason in brackets belongs to the report alone; row 25 keeps its fixed wording.
        if (c.code == 57) {
            EXPECT_EQ(testing::trimmedRow(w.rig.console, 25),
                      "Unexpected error: Device I/O Error. Program terminated.");
        }
        EXPECT_FALSE(w.dir.exists("Qlf Fern.MOD"));
    }
}

TEST(FileErrorHandler, AShorterLaterMessageLeavesTheEndOfTheEarlierOne) {
    Window w;
    // Both writes use the same Window, so the second message is written over the first. After the
    // prefix they have 32 and 30 characters, which leaves the final "y." standing.
    w.rig.disk.failOn(DiskOperation::WriteBlock, 72);
    EXPECT_EQ(w.write(DiscardOutput::Yes), Outcome::Continue);
    w.rig.disk.failOn(DiskOperation::WriteBlock, 61);
    EXPECT_EQ(w.write(DiscardOutput::Yes), Outcome::EndedByHandler);
    // Row 25 is not cleared first: "...Program Retry." was two longer.
    EXPECT_EQ(testing::trimmedRow(w.rig.console, 25),
              "Unexpected error: Disk Full. Program terminated.y.");
}

TEST(FileErrorHandler, AnInterruptStopsBeforeTheOperation) {
    Window w;
    // No failure is planned, so the interrupt alone decides the outcome.
    w.rig.interrupts.raise(2);
    EXPECT_EQ(w.write(DiscardOutput::Yes), Outcome::Interrupted);
    EXPECT_EQ(w.rig.disk.callCount(DiskOperation::WriteBlock), 0);
}

}  // namespace
}  // namespace quillfern
