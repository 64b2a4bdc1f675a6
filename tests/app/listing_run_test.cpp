// Whole listing runs (-l) inside the test process: modules built with
// known notes and samples on each track, of every kind the program swaps,
// listed line for line; the example module; the refusals, each with its
// status and its stderr line; and never a banner, a screen, a tone or a
// file written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modbuild/example_tune.h"
#include "modbuild/module_builder.h"
#include "support/module_compare.h"
#include "support/report_text.h"
#include "support/temp_dir.h"
#include "support/test_rig.h"

namespace quillfern {
namespace {

using testing::reportText;

using modbuild::ModuleRecipe;
using testing::CurrentDirectoryScope;
using testing::TempDir;
using testing::TestRig;
using Lines = std::vector<std::string>;

const std::string kNoPlayChange = "No exchange of two tracks changes how the song plays.";

// Track t (0 to 3) plays on every (t + 2)th row from row 0: 32, 22, 16 and
// 13 notes a pattern. Its samples take turns note by note; 0 is a note
// without a sample. The row after each note names a sample with an
// effect but no period, which is no note and lists no sample.
constexpr int kNotesPerPattern[4] = {32, 22, 16, 13};
constexpr int kTrackSamples[4][2] = {{1, 2}, {3, 3}, {4, 20}, {0, 5}};

modbuild::Pattern knownPattern() {
    modbuild::Pattern pattern{};
    for (int track = 0; track < 4; ++track) {
        int note = 0;
        for (int row = 0; row < modbuild::kRows; ++row) {
            const int step = track + 2;
            if (row % step == 0) {
                const int sample = kTrackSamples[track][note++ % 2];
                modbuild::setCell(
                    pattern, row, track,
                    modbuild::makeCell(sample, modbuild::kAmigaPeriods[row % 36], 0, 0));
            } else if (row % step == 1) {
                modbuild::setCell(pattern, row, track, modbuild::makeCell(9 + track, 0, 0xC, 0x20));
            }
        }
    }
    return pattern;
}

// Names with blanks around them, control bytes and bytes above 127, as
// module files carry them.
const std::string kTitle = std::string("Tune\x01\xe9\xb3", 7);
const std::string kNames[] = {
    "  Bass\x01 ", "Lead\xb0\xb1", "Kick", "\x1b[31mPad", "Hat",
};

// The module of `kind`: `blocks` patterns of known notes, all played.
struct KindCase {
    const char* what;
    const char* tag;  // "" for none
    bool fifteenSampleLayout;
    const char* answer;  // typed at the Startrekker question
    int blocks;          // the blocks listed
    const char* kind;    // as the listing's first line names it
};

ModuleRecipe knownRecipe(const KindCase& c) {
    ModuleRecipe recipe = c.fifteenSampleLayout ? modbuild::fifteenSampleRecipe(3, 3000)
                                                : modbuild::standardRecipe(3, 3000);
    if (!c.fifteenSampleLayout && *c.tag != '\0') {
        modbuild::setTag(recipe, c.tag);
    }
    std::copy(kTitle.begin(), kTitle.end(), recipe.title.begin());
    recipe.samples.resize(20);
    for (std::size_t i = 0; i < 20; ++i) {
        recipe.samples[i].name = i < 5 ? kNames[i] : "sample " + std::to_string(i + 1);
    }
    recipe.patterns.assign(std::size_t(c.blocks), knownPattern());
    recipe.storedPatterns = c.blocks;
    if (c.fifteenSampleLayout && *c.tag != '\0') {
        // The tag's place, 1080, lies in pattern 0 of this layout: row 30
        // of track 1, a note cell, whose bytes now play period 0x64C with
        // sample 69.
        std::copy(c.tag, c.tag + 4, modbuild::cell(recipe.patterns[0], 30, 0).begin());
    }
    return recipe;
}

// The listing the known module must give, worked out from its design.
Lines expectedListing(const KindCase& c) {
    const bool fifteen = c.fifteenSampleLayout;
    const std::string name20 = fifteen ? "20" : "20 sample 20";
    const std::string extra = fifteen && *c.tag != '\0' ? ", 69" : "";
    const std::string samples[4] = {"1 Bass\x01, 2 Lead\xb0\xb1" + extra, "3 Kick",
                                    "4 \x1b[31mPad, " + name20, "5 Hat"};
    const char* sides[4] = {"left ", "right", "right", "left "};
    Lines lines{"SONG.MOD: " + std::string(c.kind) + ", \"" + kTitle +
                    "\", song length 3, patterns 0 to " + std::to_string(c.blocks - 1),
                "track  side   notes  samples"};
    for (int track = 0; track < 4; ++track) {
        std::string notes = std::to_string(kNotesPerPattern[track] * c.blocks);
        lines.push_back("    " + std::to_string(track + 1) + "  " + sides[track] +
                        std::string(7 - notes.size(), ' ') + notes + "  " + samples[track]);
    }
    lines.push_back(kNoPlayChange);
    return lines;
}

struct Listing {
    TempDir dir;
    TestRig rig;
    RunResult result;
    std::vector<std::string> before;

    // The lines of the one file listed; none when it was not.
    Lines lines() const { return result.listings.size() == 1 ? result.listings[0].lines : Lines{}; }
    // The stderr line of the line's refusal, or of its one file's.
    std::string report() const {
        if (!result.stopReport.empty() || result.listings.size() != 1) {
            return reportText(result.stopReport);
        }
        return reportText(result.listings[0].report);
    }

    explicit Listing(const std::vector<std::uint8_t>& module,
                     const std::string& name = "SONG.MOD") {
        dir.writeFile(name, module);
        before = testing::directoryEntries(dir.path());
    }
    void go(const std::vector<std::string>& words) {
        CurrentDirectoryScope scope(dir.path());
        result = rig.run(words);
    }
    // Whatever the run did, the directory holds what it held.
    void expectNothingWritten() const {
        EXPECT_EQ(testing::directoryEntries(dir.path()), before);
        EXPECT_TRUE(rig.tones.signals().empty());
        for (const DiskCall& call : rig.disk.calls()) {
            EXPECT_NE(call.op, DiskOperation::CreateExclusive) << call.name;
            EXPECT_NE(call.op, DiskOperation::WriteBlock) << call.name;
        }
    }
    // No banner, no work screen, no closing line: nothing but what a
    // question printed.
    void expectNoScreen() const {
        for (int row = 1; row <= kScreenRows; ++row) {
            const std::string text = rig.console.rowText(row);
            EXPECT_EQ(text.find("Harbenlode"), std::string::npos) << row;
            EXPECT_EQ(text.find("Thank you for using"), std::string::npos) << row;
            EXPECT_EQ(text.find("Number of pattern"), std::string::npos) << row;
        }
    }
};

TEST(ListingRun, EveryKindListsItsKnownNotesAndSamples) {
    const KindCase cases[] = {
        {"M.K.", "M.K.", false, "", 3, "31 samples (M.K.)"},
        {"M!K!", "M!K!", false, "", 3, "31 samples (M!K!)"},
        {"M&K!", "M&K!", false, "", 3, "31 samples (M&K!)"},
        {"N.T.", "N.T.", false, "", 3, "31 samples (N.T.)"},
        {"4CHN", "4CHN", false, "", 3, "31 samples (4CHN)"},
        {"15 samples", "", true, "", 3, "15 samples"},
        {"FLT4 answered 3", "FLT4", false, "3", 3, "Startrekker (FLT4)"},
        {"FLT4 answered 1", "FLT4", true, "1", 3, "Startrekker (FLT4)"},
        // An eight-track pair is read whole: pattern 2 names blocks 2 and 3.
        {"FLT8 answered 3", "FLT8", false, "3", 4, "Startrekker (FLT8)"},
        {"FLT8 answered 1", "FLT8", true, "1", 3, "Startrekker (FLT8)"},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.what);
        ModuleRecipe recipe = knownRecipe(c);
        // The song plays patterns 0 to 2, whatever the blocks stored.
        Listing listing(modbuild::buildModule(recipe));
        listing.rig.keyboard.type(c.answer);
        listing.go({"-l", "song"});
        EXPECT_EQ(listing.result.exitStatus, 0);
        EXPECT_EQ(listing.report(), "");
        EXPECT_EQ(listing.lines(), expectedListing(c));
        EXPECT_EQ(listing.rig.keyboard.reads(), *c.answer != '\0' ? 1 : 0);
        listing.expectNothingWritten();
        listing.expectNoScreen();
    }
}

// The example module, line for line; its counts agree with the notes of
// the tune's score, counted here from the patterns the builder made.
TEST(ListingRun, TheExampleModule) {
    Listing listing(
        testing::fileBytes(std::string(QUILLFERN_SOURCE_DIR) + "/examples/FERNTUNE.MOD"),
        "FERNTUNE.MOD");
    listing.go({"--list", "ferntune"});
    const Lines expected{
        "FERNTUNE.MOD: 31 samples (M.K.), \"Fern Tune\", song length 5, patterns 0 to 4",
        "track  side   notes  samples",
        "    1  left     109  1 fern bass",
        "    2  right     76  2 fern lead",
        "    3  right    184  3 fern kick, 4 fern snare, 5 fern hat",
        "    4  left      47  6 fern pad",
        kNoPlayChange,
    };
    EXPECT_EQ(listing.result.exitStatus, 0);
    EXPECT_EQ(listing.lines(), expected);
    listing.expectNothingWritten();

    const std::optional<ModuleRecipe> tune = modbuild::exampleTuneRecipe();
    ASSERT_TRUE(tune.has_value());
    int notes[4] = {};
    for (int p = 0; p < 5; ++p) {
        const modbuild::Pattern& pattern = tune->patterns.at(std::size_t(p));
        for (int row = 0; row < modbuild::kRows; ++row) {
            for (int track = 0; track < 4; ++track) {
                const auto bytes = modbuild::cell(pattern, row, track);
                notes[track] += ((bytes[0] & 0x0F) << 8 | bytes[1]) != 0;
            }
        }
    }
    EXPECT_EQ((std::vector<int>(notes, notes + 4)), (std::vector<int>{109, 76, 184, 47}));
}

// The name as the search found it: a directory as typed, spelled as on
// disk, and the file's own spelling; track numbers on the line are left
// unused, wherever they stand.
TEST(ListingRun, NameAsFoundAndTracksLeftUnused) {
    struct Case {
        std::vector<std::string> words;
        std::string name;
    };
    const Case cases[] = {
        {{"-l", "mods/song"}, "mods/Song.mod"},
        {{"-l", "MODS/SONG.MOD", "1", "2"}, "mods/Song.mod"},
        {{"3", "-l", "4", "Mods/S*"}, "mods/Song.mod"},
        {{"-l", "2", "2", "mods/song"}, "mods/Song.mod"},
    };
    const std::vector<std::uint8_t> module = modbuild::standardModule(2, 100);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words.back());
        Listing listing(module, "mods/Song.mod");
        listing.go(c.words);
        EXPECT_EQ(listing.result.exitStatus, 0);
        ASSERT_FALSE(listing.lines().empty());
        EXPECT_EQ(listing.lines()[0].substr(0, c.name.size() + 2), c.name + ": ");
        listing.expectNothingWritten();
    }
}

// A refusal is the first line of its message on stderr with the status it
// has in a run, without a tone, without a listing, and nothing written.
TEST(ListingRun, RefusalsAreTheirFirstLineAndStatus) {
    struct Case {
        std::vector<std::string> words;
        std::vector<std::uint8_t> module;  // SONG.MOD
        std::string keys;
        int exitStatus;
        std::string report;
    };
    const std::vector<std::uint8_t> good = modbuild::standardModule(2, 100);
    const std::vector<std::uint8_t> startrekker =
        modbuild::buildModule(modbuild::taggedRecipe("FLT4", 2, 100));
    const std::vector<std::uint8_t> text(2000, 'x');
    const Case cases[] = {
        {{"-l"}, good, "", 2, "quillfern: the input name is missing (quillfern --help)"},
        {{"-l", "1", "2"}, good, "", 2, "quillfern: the input name is missing (quillfern --help)"},
        {{"-l", "nosuch"}, good, "", 1, "quillfern: nosuch.MOD: No file selected."},
        {{"-l", "1", "2", "3"}, good, "", 1, "quillfern: 3.MOD: No file selected."},
        {{"-l", "song"}, {}, "", 1, "quillfern: SONG.MOD: Not present."},
        {{"-l", "song"},
         text,
         "",
         1,
         "quillfern: SONG.MOD: Not a four-track module: it has no module tag and no 15-sample "
         "header."},
        {{"-l", "song"}, startrekker, "a", 1, "quillfern: stopped at the Startrekker question."},
        {{"-l", "song"}, startrekker, "xyz", 1, "quillfern: stopped at the Startrekker question."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.report);
        Listing listing(c.module);
        listing.dir.writeFile("OTHER.MOD", good);
        listing.before = testing::directoryEntries(listing.dir.path());
        listing.rig.keyboard.type(c.keys);
        listing.go(c.words);
        EXPECT_EQ(listing.result.exitStatus, c.exitStatus);
        EXPECT_EQ(listing.report(), c.report);
        EXPECT_TRUE(listing.result.failureReport.empty());
        EXPECT_TRUE(listing.lines().empty());
        EXPECT_EQ(listing.rig.keyboard.reads(), int(c.keys.size()));
        listing.expectNothingWritten();
        listing.expectNoScreen();
    }
}

// Any number of names: each found as a run finds its input, a wildcard
// taking every match in byte order; each file listed in turn, one that
// cannot be listed told in its own line while the others go on, and the
// status the highest of them all.
TEST(ListingRun, ACollectionListsEveryFileInTurn) {
    const std::vector<std::uint8_t> module = modbuild::standardModule(2, 100);
    TempDir dir;
    for (const char* name : {"b.mod", "A.MOD", "c.MOD", "notes.txt"}) {
        dir.writeFile(name, module);
    }
    dir.writeFile("d.mod", std::vector<std::uint8_t>(2000, 'x'));
    dir.writeFile("Sub/y.mod", module);
    dir.writeFile("Sub/x.MOD", module);
    struct Case {
        std::vector<std::string> words;
        int failLength;                  // the call of fileLength that fails, from 0; -1 for none
        std::vector<std::string> files;  // each file's name, or its stderr line
        int exitStatus;
    };
    const std::string notAModule =
        "quillfern: d.mod: Not a four-track module: it has no module tag and no 15-sample header.";
    const Case cases[] = {
        // A wildcard that matches nothing is told as a run tells it.
        {{"-l", "x*"}, -1, {"quillfern: x*.MOD: No file selected."}, 1},
        {{"-l", "?.mod", "1", "2"}, -1, {"A.MOD", "b.mod", "c.MOD", notAModule}, 1},
        {{"-l", "c", "a", "B"}, -1, {"c.MOD", "A.MOD", "b.mod"}, 0},
        // Each match named with its directory as typed, spelled as on disk.
        {{"-l", "sub/*", "SUB/Y"}, -1, {"Sub/x.MOD", "Sub/y.mod", "Sub/y.mod"}, 0},
        {{"-l", "c", "nosuch", "a"},
         -1,
         {"c.MOD", "quillfern: nosuch.MOD: No file selected.", "A.MOD"},
         1},
        // The second file cannot be measured: a failure outside every trap
        // window, status 3, and the listing goes on.
        {{"-la", "?.mod", "nosuch", "c"},
         1,
         {"A.MOD", "quillfern: b.mod: measuring its length failed: input/output error (code 57)",
          "c.MOD", notAModule, "quillfern: nosuch.MOD: No file selected.", "c.MOD"},
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words[1]);
        TestRig rig;
        if (c.failLength >= 0) {
            rig.disk.failOn(DiskOperation::FileLength, file_error::kDeviceIo, c.failLength);
        }
        RunResult result;
        {
            CurrentDirectoryScope scope(dir.path());
            result = rig.run(c.words);
        }
        EXPECT_EQ(result.exitStatus, c.exitStatus);
        EXPECT_TRUE(result.stopReport.empty());
        std::vector<std::string> files;
        for (const FileListing& file : result.listings) {
            EXPECT_EQ(file.lines.empty(), !file.report.empty());
            files.push_back(file.lines.empty() ? reportText(file.report) : file.name);
            if (!file.lines.empty()) {
                EXPECT_EQ(file.lines[0].substr(0, file.name.size() + 2), file.name + ": ");
                EXPECT_EQ(file.lines.size(), 7U);
            }
        }
        EXPECT_EQ(files, c.files);
        EXPECT_TRUE(rig.tones.signals().empty());
    }
}

// A pattern that cannot be read is the file error of a run: repeated while
// the allowance lasts, else the handler's message as the stderr line,
// without its tone.
TEST(ListingRun, AFailedPatternReadIsTheHandlersMessage) {
    struct Case {
        FileErrorCode code;
        int times;
        int exitStatus;
        std::string report;
    };
    const Case cases[] = {
        {file_error::kDeviceIo, 2, 0, ""},
        {file_error::kDeviceIo, 3, 1, "quillfern: SONG.MOD: Device I/O Error."},
        {file_error::kPathFileAccess, 1, 1, "quillfern: SONG.MOD: Path/File Access Error."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.report);
        Listing listing(modbuild::standardModule(3, 100));
        // The header block is the first read; the patterns follow.
        listing.rig.disk.failOn(DiskOperation::ReadBlock, c.code, 2, c.times);
        listing.go({"-l", "song"});
        EXPECT_EQ(listing.result.exitStatus, c.exitStatus);
        EXPECT_EQ(listing.report(), c.report);
        EXPECT_EQ(listing.lines().empty(), c.exitStatus != 0);
        listing.expectNothingWritten();
    }
}

// A song of patterns 0 and 1 whose order table names 5 and 7 beyond its
// length: the listing tells of patterns 2 to 7, and with -a lists them.
ModuleRecipe songWithPatternsBeyond(std::string_view tag, bool fifteen) {
    ModuleRecipe recipe =
        fifteen ? modbuild::fifteenSampleRecipe(2, 2000) : modbuild::taggedRecipe(tag, 2, 2000);
    recipe.orders[2] = 5;
    recipe.orders[100] = 7;
    recipe.orders[127] = 3;
    recipe.patterns.assign(8, modbuild::Pattern{});
    // One note on track 2 of each pattern, sample 1.
    for (int p = 0; p < 8; ++p) {
        modbuild::setCell(recipe.patterns[std::size_t(p)], p, 1, modbuild::makeCell(1, 428, 0, 0));
    }
    return recipe;
}

TEST(ListingRun, PatternsBeyondTheSongAreToldAndListedWithA) {
    struct Case {
        const char* what;
        std::string tag;
        bool fifteen;
        std::string keys;
        std::vector<std::string> words;
        std::string range;
        int trackTwoNotes;
        std::string beyond;
    };
    const std::string told = "patterns 2 to 7 are stored beyond the song; -a swaps them too";
    const Case cases[] = {
        {"M.K.", "M.K.", false, "", {"-l", "song"}, "patterns 0 to 1", 2, told},
        {"M.K. -a", "M.K.", false, "", {"-la", "song"}, "patterns 0 to 7", 8, ""},
        {"M.K. --all-patterns",
         "M.K.",
         false,
         "",
         {"song", "--all-patterns", "-l"},
         "patterns 0 to 7",
         8,
         ""},
        {"15 samples", "", true, "", {"-l", "song"}, "patterns 0 to 1", 2, told},
        {"15 samples -a", "", true, "", {"-l", "-a", "song"}, "patterns 0 to 7", 8, ""},
        {"FLT4 -a", "FLT4", false, "3", {"-l", "-a", "song"}, "patterns 0 to 7", 8, ""},
        // Pairs: the song's pattern 1 is the second block of pair 0.
        {"FLT8", "FLT8", false, "3", {"-l", "song"}, "patterns 0 to 1", 2, told},
        {"FLT8 -a", "FLT8", false, "3", {"-l", "-a", "song"}, "patterns 0 to 7", 8, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Listing listing(modbuild::buildModule(songWithPatternsBeyond(c.tag, c.fifteen)));
        listing.rig.keyboard.type(c.keys);
        listing.go(c.words);
        EXPECT_EQ(listing.result.exitStatus, 0);
        const Lines lines = listing.lines();
        ASSERT_EQ(lines.size(), c.beyond.empty() ? 7U : 8U);
        EXPECT_EQ(lines[0].substr(lines[0].rfind(", ") + 2), c.range);
        EXPECT_EQ(lines[3].substr(0, 23),
                  "    2  right" + std::string(7 - std::to_string(c.trackTwoNotes).size(), ' ') +
                      std::to_string(c.trackTwoNotes) + "  1 ");
        EXPECT_EQ(lines[6], kNoPlayChange);
        if (!c.beyond.empty()) {
            EXPECT_EQ(lines[7], c.beyond);
        }
        listing.expectNothingWritten();
    }
}

// A file that ends before the last pattern the order table names does not
// hold it: the entry that names it is told, and that -a adds nothing.
TEST(ListingRun, PatternsBeyondAFileEndAreNotHeld) {
    ModuleRecipe recipe = songWithPatternsBeyond("M.K.", false);
    recipe.samples.clear();
    std::vector<std::uint8_t> bytes = modbuild::buildModule(recipe);
    bytes.resize(bytes.size() - 1);
    Listing listing(bytes);
    listing.go({"-l", "song"});
    EXPECT_EQ(listing.result.exitStatus, 0);
    const Lines lines = listing.lines();
    ASSERT_EQ(lines.size(), 8U);
    EXPECT_EQ(lines[7],
              "order entry 100 names pattern 7, which the file does not hold; -a adds "
              "nothing");
}

}  // namespace
}  // namespace quillfern
