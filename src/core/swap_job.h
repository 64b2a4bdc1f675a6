// The run's whole state, in parts named for what they hold, each filled in
// run order by the steps that own it and reset at start-up and again by
// the closing sequence (resetJob). A step takes the parts it works on;
// no field changes its meaning during the run.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

#include "core/disk_services.h"
#include "core/module_kinds.h"
#include "core/module_layout.h"
#include "core/output_target.h"
#include "core/play_change.h"
#include "core/report_line.h"

namespace quillfern {

// What the command line asks of the run.
struct RunOptions {
    // The tracks to exchange, trackA < trackB; 0 for a listing.
    int trackA = 0;
    int trackB = 0;
    // Both overwrite questions are answered yes without a wait (-y).
    bool answerYes = false;
    // Every pattern the order table names is rewritten, not only the
    // played ones (-a).
    bool allPatterns = false;
    // Nothing of the run is shown (-q): the work screen and the progress
    // are not drawn into the console. Its questions and messages are, and
    // the handler's row 25, which the stderr line is read from.
    bool quiet = false;
};

// The input module, from the word typed to the open file.
struct InputFile {
    // The input word as typed, and upper-cased (a to z only).
    std::string typed;
    std::string argument;
    // What the search looked for: the word with the default extension, or
    // the word itself where only that found the file (an Amiga
    // "mod.title"); in the typed spelling and upper-cased. Every lookup of
    // an existing name tries the typed spelling first.
    std::string typedPattern;
    std::string pattern;
    // The absolute current directory with a closing '/', learnt with the
    // search.
    std::string currentDirPrefix;
    // The directory part of the argument, or currentDirPrefix.
    std::string dirPrefix;
    // Where the disk services report what a search found.
    FindRecord findRecord;
    // The name of the one file the search matched, as spelled on disk.
    std::string name;
    // The file was found by its word as typed, without the ".MOD" the
    // program adds: the whole name is the base of an output named after it.
    bool nameIsBase = false;
    // A listing takes every file a wildcard matches: the first is name,
    // the others, in byte order, these.
    bool takeEveryMatch = false;
    std::vector<std::string> furtherMatches;
    // The file with its directories spelled as on disk: what is opened,
    // what the output is compared with, what the screen and the questions
    // name.
    std::string onDisk;
    // The file as the user can use it: the typed directory spelled as on
    // disk (none when none was typed) and its name; what a listing and
    // every line about the input name it by.
    std::string forUser;
    FileNumber file = 0;
    // Its length when it was opened.
    std::int64_t length = 0;
};

// The output module, from the word typed to the open work file.
struct OutputFile {
    // The output word as typed, and upper-cased; both empty when none was
    // given.
    std::string typed;
    std::string argument;
    // The output's name as the user's words give it: with the default
    // extension, and the input's name where the word asks for it (a
    // directory, a wildcard, no word at all); in the typed spelling and
    // upper-cased.
    std::string typedName;
    std::string name;
    // Where the output goes, settled with its name.
    OutputTarget target;
    FileNumber file = 0;
};

// What the module's header says, as recognised.
struct ModuleHeader {
    // The title bytes as stored.
    std::array<std::uint8_t, kTitleSize> title{};
    ModuleKind kind = ModuleKind::FifteenSamples;
    // The four bytes where the 31-sample layout holds its tag, as read.
    std::string tag;
    // Where the song length, the order table and the patterns stand.
    HeaderLayout layout = kFifteenSampleLayout;
    int songLength = 0;
    // The order table as stored: a pattern number for each of its 128
    // positions, played or not.
    std::array<std::uint8_t, kOrderEntries> orders{};
    // The greatest pattern number among the first songLength order
    // entries; with allPatterns, among all of them where the file stores
    // them.
    int highestPattern = 0;
    // The last 1024-byte block rewritten as a pattern: highestPattern, or
    // the block after it where that is the first half of an eight-track
    // pair read in the 31-sample layout.
    int lastRewrittenPattern = 0;
    // Each order entry names a pair of four-track blocks (an eight-track
    // module read in the 31-sample layout).
    bool patternPairs = false;
    // Every pattern the 128 order entries name lies whole before the
    // sample data that the sample records declare: only then does the
    // file store the patterns beyond the song.
    bool storedPatternsFit = false;
    // The last block the file stores as a pattern, played or not: that of
    // the greatest of all the order entries where they fit, else the last
    // of the song's.
    int lastStoredPattern = 0;
    // Where they do not fit, the order positions (0 to 127) that name a
    // pattern the file does not hold; empty where none does.
    std::vector<int> entriesNotHeld;
};

// What one track plays in the patterns a run rewrites: its notes, and the
// samples those notes name.
struct TrackTally {
    // Cells with a period other than 0.
    int notes = 0;
    // Bit n: a note names sample n (1 to 255; bit 0 is never set).
    std::bitset<kHighestCellSample + 1> samples;
};

// What the patterns hold, found as they are read.
struct PatternFindings {
    // What each track plays in the rewritten patterns (the listing, -l).
    std::array<TrackTally, kTracks> trackTallies{};
    // Which exchanges of two tracks change how the song plays.
    PlayAnalysis playAnalysis;
};

// The copy under way.
struct CopyProgress {
    // The buffer the program's own reads go through: the header block,
    // then the header, then the patterns. The sample data does not pass
    // through it: the disk services move it from file to file.
    std::vector<std::uint8_t> buffer;
    // Bytes written to the output so far.
    std::int64_t bytesDone = 0;
    // Progress bar cells drawn so far.
    int barCells = 0;
};

// What the run has to tell beside its screens.
struct RunReport {
    // Retry-class file failures met so far in the run.
    int retryCount = 0;
    // Why a run that the program ended itself did not succeed, in one line
    // for a script: the message as printed (code page 437) without the
    // path it holds, or the words that stand for a screen without one;
    // and the file it is about, as the user can use it (empty for none).
    std::string stopReason;
    std::string stopPath;
    // A failure outside every trap window that ended the run, for stderr.
    ReportLine unexpectedFailure;
    // A completed output whose new name the directory sync could not make
    // durable, for stderr: the run then ends with status 1.
    ReportLine unsynced;
    // Lines for stderr that follow the closing line whatever stdout is and
    // whatever the run's status: a file the program made that it could
    // not remove, a group the new file could not keep, a swap that changes
    // how the song plays.
    std::vector<ReportLine> warnings;
    // A file the program made stands where it could not be removed: a run
    // that completed then ends with status 1.
    bool fileLeft = false;
};

struct SwapJob {
    RunOptions options;
    InputFile input;
    OutputFile output;
    ModuleHeader header;
    PatternFindings findings;
    CopyProgress copy;
    RunReport report;
};

}  // namespace quillfern
