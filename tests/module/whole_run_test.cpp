// Whole runs in a temporary directory: the questions about the module, the
// refusals, the chunked copy, the endings that write nothing, and faults
// in every trap window.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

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

using testing::reportText;

using testing::CurrentDirectoryScope;
using testing::FakeBufferMemory;
using testing::rowWith;
using testing::TempDir;
using testing::TestRig;
using testing::trimmedRow;

using testing::text;
std::vector<std::uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

// How many work files the directory holds.
std::size_t workFiles(const TempDir& dir) { return testing::workFilesIn(dir.path()).size(); }

struct ModuleRun {
    TempDir dir;
    TestRig rig;
    std::string input;
    RunResult result;

    explicit ModuleRun(const std::vector<std::uint8_t>& module) : input(text(module)) {
        dir.writeFile("SONG.MOD", input);
    }
    void go(const std::vector<std::string>& words) {
        CurrentDirectoryScope scope(dir.path());
        result = rig.run(words);
    }
    std::string output() const { return dir.readFile("OUT.MOD"); }
};

std::vector<std::uint8_t> tagged(const std::string& tag, int patterns, std::size_t samples) {
    return modbuild::buildModule(modbuild::taggedRecipe(tag, patterns, samples));
}

TEST(WholeRun, StartrekkerQuestionAndItsAnswers) {
    struct Case {
        std::string keys;
        int exitStatus;
        int prompts;     // how often the two question lines were shown
        int headerSize;  // 0: no output
    };
    const Case cases[] = {
        {"3", 0, 1, 1084}, {"1", 0, 1, 600}, {"x3", 0, 2, 1084}, {"2\r1", 0, 3, 600},
        {"a", 1, 1, 0},    {"A", 1, 1, 0},   {"b\r ", 1, 3, 0},  {"bA", 1, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        ModuleRun run(tagged("FLT4", 3, 2000));
        run.rig.keyboard.type(c.keys);
        run.go({"song", "out", "2", "3"});
        EXPECT_EQ(run.result.exitStatus, c.exitStatus);
        EXPECT_EQ(run.rig.keyboard.reads(), int(c.keys.size()));
        EXPECT_EQ(run.dir.exists("OUT.MOD"), c.headerSize != 0);
        EXPECT_EQ(workFiles(run.dir), 0u);
        EXPECT_TRUE(run.dir.readFile("SONG.MOD") == run.input);
        if (c.headerSize != 0) {
            // The header as it was, patterns from the chosen offset.
            EXPECT_TRUE(run.output().substr(0, std::size_t(c.headerSize)) ==
                        run.input.substr(0, std::size_t(c.headerSize)));
            EXPECT_NE(run.output(), run.input);
            EXPECT_EQ(run.output().size(), run.input.size());
        }
        EXPECT_TRUE(run.rig.tones.signals().size() <= 1);
    }
}

TEST(WholeRun, StartrekkerQuestionLinesInTheirColours) {
    // Two blocks: the one pair of four-track patterns its song plays.
    ModuleRun run(tagged("FLT8", 2, 100));
    run.rig.keyboard.type("q3");
    run.go({"song", "out", "1", "4"});
    const Console& screen = run.rig.console;
    // Everything above the work screen has scrolled off; read it back there.
    std::vector<std::string> lines;
    for (const ScreenRow& row : screen.scrolledOff()) {
        std::string line;
        for (const Cell& cell : row) {
            line.push_back(char(cell.ch));
        }
        lines.push_back(line.substr(0, line.find_last_not_of(' ') + 1));
    }
    const std::vector<std::string> expected = {
        "Module Type : Startrekker.       Header : FLT8",
        "Should this MOD file be treated as a 15 samples MOD or",
        "31 samples MOD (1/3/Abort) ? q",
        "Should this MOD file be treated as a 15 samples MOD or",
        "31 samples MOD (1/3/Abort) ? 3",
    };
    const auto first = std::search(lines.begin(), lines.end(), expected.begin(), expected.end());
    ASSERT_NE(first, lines.end());
    const ScreenRow& prompt = screen.scrolledOff()[std::size_t(first - lines.begin()) + 2];
    const int colours[] = {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 14, 7, 14, 7, 14, 7};
    for (std::size_t col = 0; col < std::size(colours); ++col) {
        EXPECT_EQ(prompt[col].colours, (Colours{std::uint8_t(colours[col]), 0})) << col;
    }
    EXPECT_EQ(run.result.exitStatus, 0);
    EXPECT_NE(rowWith(screen, "\xB3 Module Type : Startrekker "), 0);
}

TEST(WholeRun, FilesThatAreNotFourTrackModulesAreRefusedBeforeAnythingIsWritten) {
    struct Case {
        std::vector<std::uint8_t> module;
        std::string message;
    };
    std::vector<std::uint8_t> xm = tagged("M.K.", 1, 100);
    xm[1080] = 'x';
    std::copy_n("Extended Module: ", 17, xm.begin());
    const std::vector<std::int8_t> noise = modbuild::rawSampleData(5000, 12);
    const std::string goMod =
        "module example.org/quillfern/tools\n\ngo 1.22\n\nrequire (\n"
        "\tgolang.org/x/sys v0.20.0\n\tgolang.org/x/term v0.20.0\n)\n";
    std::string notes;
    while (notes.size() < 3000) {
        notes += "Samples of the demo disk, in the order they were recorded.\n";
    }
    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 0x0D};
    png.insert(png.end(), noise.begin(), noise.end());
    // A MED module's signature, where the rest is no 15-sample header.
    std::vector<std::uint8_t> med = bytesOf(goMod);
    std::copy_n("MMD1", 4, med.begin());
    med.resize(4000, 0xAA);
    const std::string noHeader =
        "Not a four-track module: it has no module tag and no 15-sample header.";
    const Case cases[] = {
        {std::vector<std::uint8_t>(noise.begin(), noise.end()), noHeader},
        {bytesOf(goMod), noHeader},
        {bytesOf(notes), noHeader},
        {png, noHeader},
        {std::vector<std::uint8_t>(700, 0), noHeader},
        {med, "Not a four-track module: it is a MED module."},
        {tagged("8CHN", 2, 100), "Not a four-track module: its tag is 8CHN."},
        {tagged("6CHN", 2, 100), "Not a four-track module: its tag is 6CHN."},
        {tagged("16CH", 2, 100), "Not a four-track module: its tag is 16CH."},
        {tagged("OKTA", 2, 100), "Not a four-track module: its tag is OKTA."},
        {xm, "Not a four-track module: it is an Extended Module."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        ModuleRun run(c.module);
        run.go({"song", "out", "1", "2"});
        EXPECT_EQ(run.result.exitStatus, 1);
        const int row = rowWith(run.rig.console, c.message);
        ASSERT_GT(row, 0);
        EXPECT_EQ(trimmedRow(run.rig.console, row + 1), "");
        EXPECT_EQ(trimmedRow(run.rig.console, row + 2), "End of program.");
        ASSERT_EQ(run.rig.tones.signals().size(), 1u);
        EXPECT_EQ(run.rig.tones.signals()[0], testing::kErrorSignal);
        EXPECT_FALSE(run.dir.exists("OUT.MOD"));
        EXPECT_EQ(workFiles(run.dir), 0u);
        EXPECT_EQ(run.rig.disk.callCount(DiskOperation::CreateExclusive), 0);
    }
}

// A file that ends before the last pattern to be rewritten is refused
// once its layout is known (for a Startrekker module, after the answer),
// before the work screen and before anything is written; one cut inside
// its sample data, or right after its last pattern, is swapped at its own
// length.
TEST(WholeRun, AModuleCutShortInsideItsPatternsIsRefusedBeforeAnythingIsWritten) {
    using modbuild::buildModule;
    using modbuild::truncateModule;
    // A 15-sample module whose pattern 0 happens to hold "FLT4" where a
    // tag would stand: answered 1, it is read as the module it is.
    std::vector<std::uint8_t> fifteenTagged = buildModule(modbuild::fifteenSampleRecipe(4, 2000));
    std::copy_n("FLT4", 4, fifteenTagged.begin() + 1080);
    // Orders 0, 4 and 2 of an eight-track module: the last pair is blocks 4 and 5.
    modbuild::ModuleRecipe pairs = modbuild::taggedRecipe("FLT8", 1, 0);
    pairs.songLength = 3;
    pairs.orders = {};
    pairs.orders[1] = 4;
    pairs.orders[2] = 2;
    pairs.storedPatterns = 6;
    struct Case {
        const char* what;
        std::vector<std::uint8_t> module;
        std::string keys;
        int cut;  // the pattern named, -1: swapped
    };
    const Case cases[] = {
        {"M.K., inside pattern 2", truncateModule(tagged("M.K.", 4, 5000), 1084 + 2 * 1024 + 99),
         "", 2},
        {"M.K., right after pattern 1", truncateModule(tagged("M.K.", 4, 5000), 1084 + 2 * 1024),
         "", 2},
        {"M.K., the header alone", truncateModule(tagged("M.K.", 1, 5000), 1084), "", 0},
        {"M.K., one byte short of its last pattern",
         truncateModule(tagged("M.K.", 3, 0), 1084 + 3 * 1024 - 1), "", 2},
        {"M.K., right after its last pattern",
         truncateModule(tagged("M.K.", 3, 5000), 1084 + 3 * 1024), "", -1},
        {"M.K., inside its samples", truncateModule(tagged("M.K.", 3, 5000), 1084 + 3 * 1024 + 7),
         "", -1},
        {"15 samples, before pattern 0 ends",
         truncateModule(buildModule(modbuild::fifteenSampleRecipe(1, 3000)), 900), "", 0},
        {"15 samples, inside pattern 1",
         truncateModule(buildModule(modbuild::fifteenSampleRecipe(3, 3000)), 600 + 1024 + 5), "",
         1},
        {"15 samples, inside its samples",
         truncateModule(buildModule(modbuild::fifteenSampleRecipe(3, 3000)), 600 + 3 * 1024 + 5),
         "", -1},
        {"FLT4 answered 3, inside pattern 1",
         truncateModule(tagged("FLT4", 3, 2000), 1084 + 1024 + 1), "3", 1},
        {"FLT4 answered 1, inside pattern 2", truncateModule(fifteenTagged, 600 + 2 * 1024 + 10),
         "1", 2},
        {"FLT4 answered 1, inside its samples", truncateModule(fifteenTagged, 600 + 4 * 1024 + 10),
         "1", -1},
        {"FLT8 answered 3, inside the second block of its last pair",
         truncateModule(buildModule(pairs), 1084 + 5 * 1024 + 512), "3", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModuleRun run(c.module);
        run.rig.keyboard.type(c.keys);
        run.go({"song", "out", "1", "2"});
        EXPECT_EQ(run.rig.keyboard.left(), 0u);
        EXPECT_TRUE(run.dir.readFile("SONG.MOD") == run.input);
        EXPECT_EQ(workFiles(run.dir), 0);
        if (c.cut < 0) {
            EXPECT_EQ(run.result.exitStatus, 0);
            EXPECT_EQ(run.output().size(), run.input.size());
            continue;
        }
        const std::string message =
            "Not a complete module: the file ends inside pattern " + std::to_string(c.cut) + ".";
        EXPECT_EQ(run.result.exitStatus, 1);
        EXPECT_EQ(reportText(run.result.stopReport), "quillfern: SONG.MOD: " + message);
        const int row = rowWith(run.rig.console, message);
        ASSERT_GT(row, 0);
        EXPECT_EQ(trimmedRow(run.rig.console, row + 1), "");
        EXPECT_EQ(trimmedRow(run.rig.console, row + 2), "End of program.");
        EXPECT_EQ(run.rig.tones.signals(), std::vector<std::vector<Tone>>{testing::kErrorSignal});
        EXPECT_EQ(rowWith(run.rig.console, "Song Title"), 0) << "the work screen was drawn";
        EXPECT_FALSE(run.dir.exists("OUT.MOD"));
        EXPECT_EQ(run.rig.disk.callCount(DiskOperation::CreateExclusive), 0);
    }
}

TEST(WholeRun, FifteenSampleModulesTitledLikeOtherFormatsAreSwapped) {
    for (const std::string title : {"MMD0", "MMD3 tune", "OKTASONG"}) {
        SCOPED_TRACE(title);
        modbuild::ModuleRecipe recipe = modbuild::fifteenSampleRecipe(2, 3000);
        modbuild::setTitle(recipe, title);
        ModuleRun run(modbuild::buildModule(recipe));
        run.go({"song", "out", "1", "2"});
        EXPECT_EQ(run.result.exitStatus, 0);
        EXPECT_EQ(run.output().size(), run.input.size());
        EXPECT_TRUE(run.output().substr(0, 600) == run.input.substr(0, 600));
        EXPECT_NE(run.output(), run.input);
        EXPECT_NE(rowWith(run.rig.console, "Module Type : 15 samples  "), 0);
    }
}

// Orders 0 and 2 name the pairs of blocks 0-1 and 2-3; the song's highest
// pattern is 2, the last block rewritten 3.
TEST(WholeRun, EightTrackPairsAreRewrittenWholeWithTheirOwnProgress) {
    modbuild::ModuleRecipe recipe = modbuild::taggedRecipe("FLT8", 1, 0);
    recipe.songLength = 2;
    recipe.orders = {};
    recipe.orders[1] = 2;
    recipe.storedPatterns = 4;
    struct Case {
        std::string answer;
        std::size_t rewrittenFrom;
        std::size_t rewrittenTo;
        std::string lastStatus;
    };
    const Case cases[] = {
        // All four blocks, the last of them reported like any pattern.
        {"3", 1084, 1084 + 4 * 1024, "Current Pattern : 3 "},
        // Read as a 15-sample module the song is the one at offset 470.
        {"1", 600, 600 + 1024, "Copying Samples        "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        ModuleRun run(modbuild::buildModule(recipe));
        run.rig.keyboard.type(c.answer);
        run.go({"song", "out", "1", "2"});
        ASSERT_EQ(run.result.exitStatus, 0);
        const std::string out = run.output();
        ASSERT_EQ(out.size(), run.input.size());
        EXPECT_TRUE(out.substr(0, c.rewrittenFrom) == run.input.substr(0, c.rewrittenFrom));
        EXPECT_TRUE(out.substr(c.rewrittenTo) == run.input.substr(c.rewrittenTo));
        for (std::size_t row = c.rewrittenFrom; row < c.rewrittenTo; row += 16) {
            ASSERT_TRUE(out.substr(row, 4) == run.input.substr(row + 4, 4)) << row;
            ASSERT_TRUE(out.substr(row + 4, 4) == run.input.substr(row, 4)) << row;
            ASSERT_TRUE(out.substr(row + 8, 8) == run.input.substr(row + 8, 8)) << row;
        }
        const Console& screen = run.rig.console;
        EXPECT_NE(rowWith(screen, "Number of pattern to process : " +
                                      std::string(c.answer == "3" ? "2" : "0") + " "),
                  0);
        // The last report before the completion line covered it.
        const std::vector<std::string>& reports = run.rig.display.statusRows();
        ASSERT_GE(reports.size(), 2u);
        EXPECT_NE(reports[reports.size() - 2].find(c.lastStatus), std::string::npos)
            << reports[reports.size() - 2];
    }
}

TEST(WholeRun, OtherFourTrackTagsAreThirtyOneSampleModules) {
    for (const std::string tag : {"M!K!", "M&K!", "N.T.", "4CHN"}) {
        SCOPED_TRACE(tag);
        ModuleRun run(tagged(tag, 2, 3000));
        run.go({"song", "out", "1", "2"});
        EXPECT_EQ(run.result.exitStatus, 0);
        EXPECT_TRUE(run.output().substr(0, 1084) == run.input.substr(0, 1084));
        EXPECT_EQ(run.rig.keyboard.reads(), 0);
        EXPECT_NE(rowWith(run.rig.console, "Module Type : 31 samples  "), 0);
    }
}

// The status line, from column 21, at every present of the sample stage,
// and whether the file-error handler's message stood on row 25 by then.
struct SampleReport {
    std::string status;
    bool afterMessage;
};

void watchSampleReports(TestRig& rig, std::vector<SampleReport>& seen) {
    rig.display.onPresent = [&seen](const Console& console) {
        const std::string status = console.rowText(kProgressStatusRow).substr(20);
        if (status.starts_with("Copying Samples")) {
            seen.push_back({status, !trimmedRow(console, kMessageRow).empty()});
        }
    };
}

// The status lines that chunks of these sizes give, one after another,
// when `bytesBefore` bytes were written before them: a full chunk is
// `SampleChunk`, a shorter one `LastChunk`.
std::vector<std::string> sampleStatusLines(std::int64_t bytesBefore, std::int64_t length,
                                           std::size_t chunkSize,
                                           const std::vector<std::size_t>& chunks) {
    std::vector<std::string> lines;
    std::int64_t done = bytesBefore;
    for (std::size_t chunk : chunks) {
        done += static_cast<std::int64_t>(chunk);
        const bool full = chunk == chunkSize;
        const ProgressStage stage = full ? ProgressStage::SampleChunk : ProgressStage::LastChunk;
        const int shown = progressFigures(stage, done, length).shown;
        lines.push_back((full ? "Copying Samples       " : "Copying Samples        ") +
                        (" " + std::to_string(shown) + " ") +
                        (full ? "% Completed   " : "% Completed"));
    }
    return lines;
}

std::vector<std::size_t> copyCalls(const FaultSeam& disk) {
    return disk.byteCountsOf(DiskOperation::CopyBlock);
}

void expectStatusLines(const std::vector<SampleReport>& seen,
                       const std::vector<std::string>& expected) {
    ASSERT_EQ(seen.size(), expected.size());
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].status.substr(0, expected[i].size()), expected[i]) << "report " << i;
    }
}

// The chunks are those of a copy in 32,767-byte steps, each reported on
// its own; the transfers that move them grow from one chunk, but never
// hold more than the buffer memory allows.
TEST(WholeRun, SampleDataIsCopiedInChunksOf32767Bytes) {
    struct Case {
        std::size_t sampleBytes;
        std::uint32_t memory;
        std::vector<std::size_t> chunks;
        std::vector<std::size_t> transfers;
    };
    constexpr std::uint32_t kAmple = FakeBufferMemory::kAmple;
    const Case cases[] = {
        {0, kAmple, {}, {}},
        {32766, kAmple, {32766}, {32766}},
        {32767, kAmple, {32767}, {32767}},
        {65534, kAmple, {32767, 32767}, {32767, 32767}},
        {65535, kAmple, {32767, 32767, 1}, {32767, 32768}},
        {350, 100, {100, 100, 100, 50}, {100, 100, 100, 50}},
        {300, 32767, {300}, {300}},
        {70000, 40000, {32767, 32767, 4466}, {32767, 32767, 4466}},
        // The first transfer moves one chunk. The test's clock stands
        // still, as on storage too fast to time, so each later one moves
        // twice the one before, up to what the ample memory holds, 32; the
        // last chunk goes with the last full ones when the transfer has
        // room.
        {33 * 32767 + 1,
         kAmple,
         [] {
             std::vector<std::size_t> chunks(33, 32767);
             chunks.push_back(1);
             return chunks;
         }(),
         {32767, 2 * 32767, 4 * 32767, 8 * 32767, 16 * 32767, 2 * 32767 + 1}},
        {72 * 32767 + 5,
         kAmple,
         [] {
             std::vector<std::size_t> chunks(72, 32767);
             chunks.push_back(5);
             return chunks;
         }(),
         {32767, 2 * 32767, 4 * 32767, 8 * 32767, 16 * 32767, 32 * 32767, 9 * 32767 + 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sampleBytes);
        ModuleRun run(modbuild::standardModule(2, c.sampleBytes));
        run.rig.memory.setBytes(c.memory);
        std::vector<SampleReport> seen;
        watchSampleReports(run.rig, seen);
        run.go({"song", "out", "1", "2"});
        ASSERT_EQ(run.result.exitStatus, 0);
        const std::size_t chunkSize = std::min<std::size_t>(32767, c.memory);
        const auto length = static_cast<std::int64_t>(run.input.size());
        expectStatusLines(seen, sampleStatusLines(1084 + 2048, length, chunkSize, c.chunks));
        EXPECT_EQ(copyCalls(run.rig.disk), c.transfers);
        EXPECT_EQ(run.output().size(), run.input.size());
        EXPECT_TRUE(run.output().substr(1084 + 2048) == run.input.substr(1084 + 2048));
        // The last status line reached 100 per cent with the bar full.
        for (int col = 6; col <= 75; ++col) {
            EXPECT_EQ(run.rig.console.cell(kProgressBarRow - 1, col).colours, (Colours{14, 7}))
                << col;
        }
    }
}

// A transfer of several chunks that fails, part of the way or refused
// whole, where no chunk alone fails: the chunks that arrived are kept and
// reported, the rest of the transfer goes one chunk at a time, the next
// transfer starts again at one chunk, and the handler never hears of it.
TEST(WholeRun, ATransferFailingOnceKeepsItsChunksAndMovesTheRestAlone) {
    constexpr std::size_t kChunk = 32767;
    constexpr std::uint64_t kSamplesAt = 1084 + 2048;
    struct Case {
        std::uint64_t offset;  // the byte of the failing chunk
        BatchFault how;
        std::vector<std::size_t> transfers;
    };
    const Case cases[] = {
        // In the transfer of chunks 1 and 2: at chunk 1, nothing arrives.
        {kSamplesAt + kChunk,
         BatchFault::PartWay,
         {kChunk, 2 * kChunk, kChunk, kChunk, kChunk, kChunk + 100}},
        // At chunk 2: chunk 1 arrives.
        {kSamplesAt + 2 * kChunk + 5000,
         BatchFault::PartWay,
         {kChunk, 2 * kChunk, kChunk, kChunk, kChunk + 100}},
        // In the last, shorter chunk of the transfer of chunks 3 to 5.
        {kSamplesAt + 5 * kChunk + 50,
         BatchFault::PartWay,
         {kChunk, 2 * kChunk, 2 * kChunk + 100, 100}},
        // The same transfer refused whole.
        {kSamplesAt + 5 * kChunk + 50,
         BatchFault::Refused,
         {kChunk, 2 * kChunk, 2 * kChunk + 100, kChunk, kChunk, 100}},
    };
    const std::vector<std::size_t> chunks{kChunk, kChunk, kChunk, kChunk, kChunk, 100};
    const std::size_t sampleBytes = 5 * kChunk + 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        ModuleRun run(modbuild::standardModule(2, sampleBytes));
        run.rig.disk.failUnit(
            {DiskOperation::CopyBlock, c.offset, file_error::kDeviceIo, 0, 1, c.how});
        std::vector<SampleReport> seen;
        watchSampleReports(run.rig, seen);
        run.go({"song", "out", "1", "2"});
        ASSERT_EQ(run.result.exitStatus, 0);
        EXPECT_EQ(trimmedRow(run.rig.console, kMessageRow), "");
        EXPECT_TRUE(run.rig.tones.signals() ==
                    std::vector<std::vector<Tone>>{testing::kSuccessSignal});
        const auto length = static_cast<std::int64_t>(run.input.size());
        expectStatusLines(seen, sampleStatusLines(1084 + 2048, length, kChunk, chunks));
        for (const SampleReport& report : seen) {
            EXPECT_FALSE(report.afterMessage) << report.status;
        }
        EXPECT_EQ(copyCalls(run.rig.disk), c.transfers);
        EXPECT_TRUE(run.output().substr(1084 + 2048) == run.input.substr(1084 + 2048));
        EXPECT_EQ(run.output().size(), run.input.size());
    }
}

TEST(WholeRun, NoBufferMemoryEndsWithTheMessageAndNoOutput) {
    ModuleRun run(modbuild::standardModule(2, 5000));
    run.rig.memory.setBytes(0);
    run.go({"song", "out", "1", "2"});
    EXPECT_EQ(run.result.exitStatus, 1);
    const int row = rowWith(
        run.rig.console, "Insufficient Memory. Clear off more Conventional memory and try again.");
    ASSERT_GT(row, 0);
    EXPECT_EQ(run.rig.console.rowText(row + 2).substr(0, 16), "End of program. ");
    EXPECT_FALSE(run.dir.exists("OUT.MOD"));
    EXPECT_EQ(workFiles(run.dir), 0u);
    EXPECT_TRUE(run.dir.readFile("SONG.MOD") == run.input);
    EXPECT_EQ(run.rig.tones.signals().size(), 1u);
}

TEST(WholeRun, AFaultInEveryTrapWindowLeavesTheInputAndNoOutput) {
    struct Case {
        DiskOperation op;
        int skip;
        FileErrorCode code;
        bool inPlace;
        std::string row25;
    };
    const std::string full = "Unexpected error: Disk Full. Program terminated.";
    const std::string denied = "Unexpected error: Permission Denied. Program terminated.";
    const Case cases[] = {
        {DiskOperation::OpenForReading, 0, 70, false, denied},
        {DiskOperation::ReadBlock, 0, 72 + 0 * 3, false, ""},  // retried, the run goes on
        {DiskOperation::CreateExclusive, 0, 70, false, denied},
        {DiskOperation::CreateExclusive, 0, 70, true, denied},
        {DiskOperation::WriteBlock, 0, 61, false, full},   // the header
        {DiskOperation::WriteBlock, 1, 61, true, full},    // pattern 0
        {DiskOperation::ReadBlock, 2, 70, false, denied},  // pattern 1
        {DiskOperation::CopyBlock, 0, 61, true, full},     // the first chunk
        {DiskOperation::CopyBlock, 1, 57, false, ""},      // retried, the run goes on
        {DiskOperation::SyncFile, 0, 61, true, full},
        {DiskOperation::CloseFile, 1, 70, true, denied},
        {DiskOperation::ReplaceFile, 0, 74, true,
         "Unexpected error: Error Code : 74 . Program terminated."},
        {DiskOperation::RenameFile, 0, 58, false,
         "Unexpected error: Error Code : 58 . Program terminated."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(operationName(c.op)) + " " + std::to_string(c.skip));
        ModuleRun run(modbuild::standardModule(2, 40000));
        run.rig.disk.failOn(c.op, c.code, c.skip);
        run.rig.keyboard.type("\r");
        if (c.inPlace) {
            run.go({"song", "1", "2"});
        } else {
            run.go({"song", "out", "1", "2"});
        }
        EXPECT_EQ(run.dir.readFile("SONG.MOD") == run.input, c.row25.empty() ? !c.inPlace : true);
        if (c.row25.empty()) {
            EXPECT_EQ(run.result.exitStatus, 0);
            continue;
        }
        EXPECT_EQ(run.result.exitStatus, 1);
        EXPECT_EQ(trimmedRow(run.rig.console, kMessageRow), c.row25);
        EXPECT_FALSE(run.dir.exists("OUT.MOD"));
        EXPECT_EQ(workFiles(run.dir), 0u);
        // The handler ends the run itself: no closing line.
        EXPECT_EQ(rowWith(run.rig.console, "Thank you for using"), 0);
    }
}

// The kernel reports a lost write-back once; a second sync would succeed
// with the data gone. So whatever the code, the sync or the close of the
// work file runs once, and its failure ends the run there.
TEST(WholeRun, AFailedSyncOrCloseOfTheWorkFileIsNeverRepeated) {
    const std::string ioEnd = "Unexpected error: Device I/O Error. Program terminated.";
    struct Case {
        DiskOperation op;
        int skip;
        FileErrorCode code;
        std::string row25;
    };
    const Case cases[] = {
        {DiskOperation::SyncFile, 0, 57, ioEnd},
        {DiskOperation::SyncFile, 0, 72, "Unexpected error: Disk media error. Program terminated."},
        {DiskOperation::SyncFile, 0, 61, "Unexpected error: Disk Full. Program terminated."},
        {DiskOperation::CloseFile, 1, 57, ioEnd},  // the work file, after the input
    };
    for (const Case& c : cases) {
        for (bool inPlace : {false, true}) {
            SCOPED_TRACE(std::string(operationName(c.op)) + " " + std::to_string(c.code) +
                         (inPlace ? " in place" : " new output"));
            ModuleRun run(modbuild::standardModule(2, 40000));
            run.rig.disk.failOn(c.op, c.code, c.skip);
            run.rig.keyboard.type("\r");
            run.go(inPlace ? std::vector<std::string>{"song", "1", "2"}
                           : std::vector<std::string>{"song", "out", "1", "2"});
            EXPECT_EQ(run.result.exitStatus, 1);
            EXPECT_EQ(trimmedRow(run.rig.console, kMessageRow), c.row25);
            EXPECT_EQ(run.rig.disk.callCount(DiskOperation::SyncFile), 1);
            EXPECT_EQ(run.rig.disk.callCount(DiskOperation::ReplaceFile) +
                          run.rig.disk.callCount(DiskOperation::RenameFile),
                      0);
            EXPECT_TRUE(run.dir.readFile("SONG.MOD") == run.input);
            EXPECT_FALSE(run.dir.exists("OUT.MOD"));
            EXPECT_EQ(workFiles(run.dir), 0u);
            EXPECT_EQ(rowWith(run.rig.console, "Thank you for using"), 0);
        }
    }
}

// Once the output stands under its name, a directory that cannot be
// synced does not undo the run; only stderr and the status tell.
TEST(WholeRun, ADirectorySyncThatFailsIsToldAfterTheCompletedRun) {
    for (bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "in place" : "new output");
        const modbuild::ModuleRecipe recipe = modbuild::standardRecipe(2, 40000);
        ModuleRun run(modbuild::buildModule(recipe));
        run.rig.disk.failOn(DiskOperation::SyncDirectory, 57);
        run.rig.keyboard.type("\r");
        run.go(inPlace ? std::vector<std::string>{"song", "1", "2"}
                       : std::vector<std::string>{"song", "out", "1", "2"});
        // The current directory, where the run was started.
        EXPECT_EQ(run.result.exitStatus, 1);
        EXPECT_EQ(reportText(run.result.failureReport),
                  "quillfern: .: the new name may not survive a crash: injected fault (code 57)");
        EXPECT_NE(rowWith(run.rig.console, "Track Swapping Completed"), 0);
        EXPECT_NE(rowWith(run.rig.console, "Thank you for using"), 0);
        ModuleRun plain(modbuild::buildModule(recipe));
        plain.rig.keyboard.type("\r");
        plain.go(inPlace ? std::vector<std::string>{"song", "1", "2"}
                         : std::vector<std::string>{"song", "out", "1", "2"});
        EXPECT_EQ(run.rig.tones.signals(), plain.rig.tones.signals());
        EXPECT_TRUE(run.dir.readFile(inPlace ? "SONG.MOD" : "OUT.MOD") ==
                    text(testing::swappedModule(recipe, 1, 2)));
        EXPECT_EQ(workFiles(run.dir), 0u);
    }
}

TEST(WholeRun, EveryCompletedRunSyncsTheDirectoryOfTheNewName) {
    ModuleRun run(modbuild::standardModule(2, 40000));
    run.go({"song", "out", "1", "2"});
    EXPECT_EQ(run.result.exitStatus, 0);
    EXPECT_TRUE(run.result.failureReport.empty());
    const std::vector<DiskCall> calls = run.rig.disk.calls();
    const auto sync = std::find_if(calls.begin(), calls.end(), [](const DiskCall& call) {
        return call.op == DiskOperation::SyncDirectory;
    });
    ASSERT_NE(sync, calls.end());
    // "" is the current directory, where the run made OUT.MOD.
    EXPECT_EQ(sync->name, "");
    // After the rename, never before it.
    const auto rename = std::find_if(calls.begin(), calls.end(), [](const DiskCall& call) {
        return call.op == DiskOperation::RenameFile;
    });
    EXPECT_LT(rename - calls.begin(), sync - calls.begin());
}

// Another process changes the input while its sample data is copied.
TEST(WholeRun, AnInputChangedDuringTheCopyIsNotPutInPlace) {
    struct Case {
        const char* what;
        void (*change)(const std::string& path);
        // Where the change is found: by the copy itself, which meets the
        // end of the file before the length it had, or by the check at
        // the end.
        bool byTheCopy;
    };
    const Case cases[] = {
        {"shortened", [](const std::string& path) { ASSERT_EQ(::truncate(path.c_str(), 5000), 0); },
         true},
        {"grown", [](const std::string& path) { std::ofstream(path, std::ios::app) << "more"; },
         false},
        {"given another time",
         [](const std::string& path) {
             const timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
             ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
         },
         false},
    };
    for (const Case& c : cases) {
        for (bool inPlace : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (inPlace ? " in place" : " new output"));
            ModuleRun run(modbuild::standardModule(2, 100000));
            // Memory for one chunk at a time: the copy takes several
            // transfers, and the change comes between the first two.
            run.rig.memory.setBytes(32767);
            const std::string input = run.dir.at("SONG.MOD");
            run.rig.disk.beforeCall(
                DiskOperation::CopyBlock, [&] { c.change(input); }, 1);
            run.rig.keyboard.type("\r");
            run.go(inPlace ? std::vector<std::string>{"song", "1", "2"}
                           : std::vector<std::string>{"song", "out", "1", "2"});
            EXPECT_EQ(run.result.exitStatus, 1);
            EXPECT_EQ(trimmedRow(run.rig.console, kMessageRow),
                      "Unexpected error: Device I/O Error. Program terminated.");
            // Never repeated: the first failure ends the run.
            EXPECT_EQ(run.rig.disk.callCount(DiskOperation::CheckUnchanged), c.byTheCopy ? 0 : 1);
            EXPECT_EQ(reportText(run.result.stopReport),
                      "quillfern: SONG.MOD: Device I/O Error. (the input changed while it was "
                      "read)");
            EXPECT_EQ(run.rig.disk.callCount(DiskOperation::SyncFile), 0);
            EXPECT_FALSE(run.dir.exists("OUT.MOD"));
            EXPECT_EQ(workFiles(run.dir), 0u);
            EXPECT_EQ(rowWith(run.rig.console, "Thank you for using"), 0);
        }
    }
}

// Reports an interrupt once the program has asked `after` times.
class InterruptAfter : public Interrupts {
public:
    explicit InterruptAfter(int after) : left_(after) {}
    int pendingSignal() override { return --left_ < 0 ? 2 : 0; }

private:
    int left_;
};

TEST(WholeRun, AnInterruptDuringTheCopyRemovesTheWorkFileAndExits130) {
    // Before the work file is made, between the read and the write of the
    // patterns, and after the transfer of the samples.
    for (int after : {3, 6, 8}) {
        SCOPED_TRACE(after);
        ModuleRun run(modbuild::standardModule(4, 100000));
        InterruptAfter interrupts(after);
        run.rig.use(interrupts);
        run.rig.keyboard.type("\r");
        run.go({"song", "1", "2"});
        EXPECT_EQ(run.result.exitStatus, 130);
        EXPECT_TRUE(run.dir.readFile("SONG.MOD") == run.input);
        EXPECT_EQ(workFiles(run.dir), 0u);
    }
}

}  // namespace
}  // namespace quillfern

namespace quillfern {
namespace {

TEST(WholeRun, AFailureOutsideEveryTrapWindowIsReportedOnStderrWithStatus3) {
    // The length is taken outside the windows: once when the input is
    // opened, once more before the sample data is copied.
    for (int skip : {0, 2}) {
        SCOPED_TRACE(skip);
        ModuleRun run(modbuild::standardModule(2, 5000));
        run.rig.disk.failOn(DiskOperation::FileLength, 57, skip);
        run.go({"song", "out", "1", "2"});
        EXPECT_EQ(run.result.exitStatus, 3);
        // The input as the user named it, what failed and why.
        EXPECT_EQ(reportText(run.result.failureReport),
                  "quillfern: SONG.MOD: measuring its length failed: input/output error (code 57)");
        EXPECT_FALSE(run.dir.exists("OUT.MOD"));
        EXPECT_EQ(workFiles(run.dir), 0u);
        EXPECT_TRUE(run.dir.readFile("SONG.MOD") == run.input);
        EXPECT_EQ(rowWith(run.rig.console, "Thank you for using"), 0);
    }
}

}  // namespace
}  // namespace quillfern
