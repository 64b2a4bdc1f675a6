// The listing's text on a job filled by hand: the module line for each
// kind, the columns of the track rows, the sample names as they stand in
// their records, and the line about patterns stored beyond the song.
#include "dos_screens/track_listing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/module_layout.h"
#include "core/swap_job.h"
#include "screen/plain_text.h"

namespace quillfern {
namespace {

using Lines = std::vector<std::string>;

void setName(SwapJob& job, int sample, const std::string& name) {
    const std::size_t at = sampleRecordOffset(std::size_t(sample - 1));
    std::fill_n(job.copy.buffer.begin() + long(at), kSampleNameSize, 0);
    std::copy(name.begin(), name.end(), job.copy.buffer.begin() + long(at));
}

// A 31-sample "M.K." module of five patterns, all played, with names for
// samples 1 to 5.
SwapJob thirtyOneSampleJob() {
    SwapJob job;
    job.header.kind = ModuleKind::ThirtyOneSamples;
    job.header.tag = "M.K.";
    const std::string title = "Fern Tune";
    std::copy(title.begin(), title.end(), job.header.title.begin());
    job.header.layout = kThirtyOneSampleLayout;
    job.header.songLength = 5;
    job.header.highestPattern = 4;
    job.header.lastRewrittenPattern = 4;
    job.header.lastStoredPattern = 4;
    job.header.storedPatternsFit = true;
    job.input.length = job.header.layout.headerSize + 5 * 1024 + 4000;
    job.copy.buffer.assign(kHeaderBlockSize, 0);
    setName(job, 1, "Bass");
    setName(job, 2, "Lead");
    setName(job, 3, "Kick");
    setName(job, 4, "Pad");
    setName(job, 5, "Hat");
    const int notes[4] = {212, 180, 96, 40};
    const std::vector<int> samples[4] = {{1, 3}, {2}, {4}, {5}};
    for (std::size_t track = 0; track < 4; ++track) {
        job.findings.trackTallies[track].notes = notes[track];
        for (int sample : samples[track]) {
            job.findings.trackTallies[track].samples.set(std::size_t(sample));
        }
    }
    return job;
}

TEST(TrackListing, ColumnsOfTheTrackRows) {
    const SwapJob job = thirtyOneSampleJob();
    EXPECT_EQ(trackListing(job, "SONG.MOD"),
              (Lines{
                  "SONG.MOD: 31 samples (M.K.), \"Fern Tune\", song length 5, patterns 0 to 4",
                  "track  side   notes  samples",
                  "    1  left     212  1 Bass, 3 Kick",
                  "    2  right    180  2 Lead",
                  "    3  right     96  4 Pad",
                  "    4  left      40  5 Hat",
                  "No exchange of two tracks changes how the song plays.",
              }));
}

// The numbers stand right-aligned under "notes" whatever their width, and
// a track without notes or samples ends after its count.
TEST(TrackListing, CountsOfEveryWidthEndUnderTheirTitle) {
    SwapJob job = thirtyOneSampleJob();
    const int notes[4] = {0, 7, 1234, 16384};
    for (std::size_t track = 0; track < 4; ++track) {
        job.findings.trackTallies[track].notes = notes[track];
    }
    job.findings.trackTallies[0].samples.reset();
    job.findings.trackTallies[1].samples.reset();
    job.findings.trackTallies[1].samples.set(9);  // no name in its record
    const Lines lines = trackListing(job, "SONG.MOD");
    ASSERT_EQ(lines.size(), 7U);
    EXPECT_EQ(lines[2], "    1  left       0");
    EXPECT_EQ(lines[3], "    2  right      7  9");
    EXPECT_EQ(lines[4], "    3  right   1234  4 Pad");
    EXPECT_EQ(lines[5], "    4  left   16384  5 Hat");
}

// The module line: the kind as the work screen names it, with the tag
// where the layout has one; the title without the blanks and zero bytes
// it is padded with, its other bytes as they are.
TEST(TrackListing, ModuleLineForEachKind) {
    struct Case {
        ModuleKind kind;
        std::string tag;
        int songLengthOffset;
        std::string title;  // 20 bytes at most
        std::string expected;
    };
    const std::string control = std::string("A\x01\x1b[2J\x7f", 7) + "\xb3\xdb";
    const Case cases[] = {
        {ModuleKind::ThirtyOneSamples, "M!K!", 951, "Fern Tune  ",
         "S.MOD: 31 samples (M!K!), \"Fern Tune\", song length 5, patterns 0 to 4"},
        {ModuleKind::ThirtyOneSamples, "4CHN", 951, std::string("  Lead\0in", 9),
         std::string("S.MOD: 31 samples (4CHN), \"  Lead") + '\0' +
             "in\", song length 5, patterns 0 to 4"},
        {ModuleKind::Startrekker, "FLT4", 951, "",
         "S.MOD: Startrekker (FLT4), \"\", song length 5, patterns 0 to 4"},
        {ModuleKind::Startrekker, "FLT8", 471, "x",
         "S.MOD: Startrekker (FLT8), \"x\", song length 5, patterns 0 to 4"},
        {ModuleKind::FifteenSamples, "\x01\x02\x03\x04", 471, control,
         "S.MOD: 15 samples, \"" + control + "\", song length 5, patterns 0 to 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        SwapJob job = thirtyOneSampleJob();
        job.header.kind = c.kind;
        job.header.tag = c.tag;
        job.header.layout = headerLayoutAt(c.songLengthOffset);
        job.header.title.fill(0);
        std::copy(c.title.begin(), c.title.end(), job.header.title.begin());
        EXPECT_EQ(trackListing(job, "S.MOD")[0], c.expected);
    }
}

// Names are the 22 bytes of their records with the blanks at both ends
// trimmed (zero bytes and 0xFF show as blanks); bytes inside stay. A
// number beyond the records of the layout has no name.
TEST(TrackListing, SampleNamesAsTheirRecordsHoldThem) {
    SwapJob job = thirtyOneSampleJob();
    setName(job, 1, "  two  words  ");
    setName(job, 2, std::string("\0\0tab\there\xff", 12));
    setName(job, 3, std::string("\x0d\x0a\x1b\x80\xfe", 5));
    setName(job, 31, "last");
    setName(job, 15, "fifteen");
    job.copy.buffer[sampleRecordOffset(15)] = 'X';  // sample 16's name
    for (TrackTally& tally : job.findings.trackTallies) {
        tally.samples.reset();
    }
    job.findings.trackTallies[0].samples.set(1).set(2).set(3);
    job.findings.trackTallies[1].samples.set(31).set(32).set(255);
    job.findings.trackTallies[2].samples.set(15).set(16);
    Lines lines = trackListing(job, "S.MOD");
    EXPECT_EQ(lines[2].substr(21),
              std::string("1 two  words, 2 tab\there, 3 \x0d\x0a\x1b\x80\xfe"));
    EXPECT_EQ(lines[3].substr(21), "31 last, 32, 255");
    EXPECT_EQ(lines[4].substr(21), "15 fifteen, 16 X");
    // In the 15-sample layout there are 15 records: 16 is a number alone.
    job.header.kind = ModuleKind::FifteenSamples;
    job.header.layout = kFifteenSampleLayout;
    job.copy.buffer.resize(std::size_t(job.header.layout.headerSize));
    lines = trackListing(job, "S.MOD");
    EXPECT_EQ(lines[3].substr(21), "31, 32, 255");
    EXPECT_EQ(lines[4].substr(21), "15 fifteen, 16");
}

// Patterns the order table names beyond the song are told when the file
// stores them all, in the singular for one; one pattern rewritten is
// "pattern 0". Where they do not all fit, the line says that -a adds
// nothing, and names the entries whose patterns the file does not hold.
TEST(TrackListing, WhatAllPatternsWouldAdd) {
    struct Case {
        int lastRewritten;
        int lastStored;
        bool fit;
        std::vector<std::pair<int, int>> notHeld;  // order position, pattern
        std::string range;
        std::string line;  // "" for no such line
    };
    const Case cases[] = {
        {4, 4, true, {}, "patterns 0 to 4", ""},
        {4,
         7,
         true,
         {},
         "patterns 0 to 4",
         "patterns 5 to 7 are stored beyond the song; -a swaps them too"},
        {4, 5, true, {}, "patterns 0 to 4", "pattern 5 is stored beyond the song; -a swaps it too"},
        {0, 1, true, {}, "pattern 0", "pattern 1 is stored beyond the song; -a swaps it too"},
        {0, 0, true, {}, "pattern 0", ""},
        // With -a every stored pattern is rewritten: nothing is left to add.
        {7, 7, true, {}, "patterns 0 to 7", ""},
        {4,
         4,
         false,
         {},
         "patterns 0 to 4",
         "the file ends inside its sample data; -a adds nothing"},
        {4,
         4,
         false,
         {{100, 120}},
         "patterns 0 to 4",
         "order entry 100 names pattern 120, which the file does not hold; -a adds nothing"},
        {4,
         4,
         false,
         {{100, 120}, {101, 130}},
         "patterns 0 to 4",
         "order entries 100 and 101 name patterns 120 and 130, which the file does not hold; -a "
         "adds nothing"},
        {0,
         0,
         false,
         {{5, 9}, {6, 9}, {127, 255}},
         "pattern 0",
         "order entries 5, 6 and 127 name patterns 9, 9 and 255, which the file does not hold; -a "
         "adds nothing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range + " / " + c.line);
        SwapJob job = thirtyOneSampleJob();
        job.header.lastRewrittenPattern = c.lastRewritten;
        job.header.lastStoredPattern = c.lastStored;
        job.header.storedPatternsFit = c.fit;
        for (const auto& [position, pattern] : c.notHeld) {
            job.header.entriesNotHeld.push_back(position);
            job.header.orders[std::size_t(position)] = std::uint8_t(pattern);
        }
        const Lines lines = trackListing(job, "S.MOD");
        EXPECT_EQ(lines[0].substr(lines[0].rfind(", ") + 2), c.range);
        ASSERT_EQ(lines.size(), c.line.empty() ? 7U : 8U);
        if (!c.line.empty()) {
            EXPECT_EQ(lines[7], c.line);
        }
    }
}

// The bytes become the locale's characters as the screen's glyphs do:
// code page 437 in UTF-8, look-alikes in ASCII; no byte stays a control.
TEST(TrackListing, LinesShownAsCodePage437) {
    const Lines lines{std::string("a\x01\x0a\x1b\xb3\x80\x00z", 8), "second"};
    EXPECT_EQ(plainLines(lines), "a\u263a\u25d9\u2190\u2502\u00c7 z\nsecond\n");
    EXPECT_EQ(plainLines(lines, GlyphSet::forCodeset("ANSI_X3.4-1968")), "a??\?|? z\nsecond\n");
}

}  // namespace
}  // namespace quillfern
