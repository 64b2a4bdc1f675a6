// The run's whole state, filled in run order and reset at start-up and
// again by the closing sequence.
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

// What one track plays in the patterns a run rewrites: its notes, and the
// samples those notes name.
struct TrackTally {
    // Cells with a period other than 0.
    int notes = 0;
    // Bit n: a note names sample n (1 to 255; bit 0 is never set).
    std::bitset<kHighestCellSample + 1> samples;
};

struct SwapJob {
    // Command line: the tracks to exchange, trackA < trackB.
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
    // The input argument, then the input's full path.
    std::string sourcePath;
    // The output argument, then the output's name as the user's words give
    // it: with the default extension, and the input's name where the
    // argument asks for it (a directory, a wildcard, no argument). Where
    // the output goes is settled in `output`.
    std::string destPath;
    // The two arguments as the user typed them, before upper-casing, with
    // the same changes as sourcePath and destPath: every lookup of an
    // existing name tries this spelling first.
    std::string typedSource;
    std::string typedDest;
    // The input's path with its directories spelled as on disk: the file
    // that is opened, and what the output is compared with.
    std::string sourceOnDisk;
    // The input as the user can use it: the typed directory spelled as on
    // disk (none when none was typed) and the name the search matched; what
    // a listing and every line about the input name it by.
    std::string sourceForUser;
    // The absolute current directory with a closing '/'.
    std::string currentDirPrefix;
    // The directory part of the input argument, or currentDirPrefix.
    std::string sourceDirPrefix;
    // The name of the one file the input search matched, as spelled on disk.
    std::string inputName;
    // A listing takes every file a wildcard matches: the first is
    // inputName, the others, in byte order, these.
    bool takeEveryMatch = false;
    std::vector<std::string> furtherMatches;
    // The input was found by its name as typed, without the ".MOD" the
    // program adds (an Amiga "mod.title", a name without an extension):
    // the whole name is the base of an output named after it.
    bool inputNameIsBase = false;
    // The existing file the finished ".NST" work file replaces, or empty.
    std::string replaceTarget;
    // Where the output goes, settled with destPath.
    OutputTarget output;

    FileNumber sourceFile = 0;
    std::int64_t sourceLength = 0;
    // The buffer the program's own reads go through: the header block, then
    // the header, then the patterns. The sample data does not pass through
    // it: the disk services move it from file to file.
    std::vector<std::uint8_t> ioBuffer;

    // Module header: title bytes as stored, the kind and the song.
    std::array<std::uint8_t, kTitleSize> songTitle{};
    ModuleKind kind = ModuleKind::FifteenSamples;
    // The four bytes where the 31-sample layout holds its tag, as read.
    std::string tag;
    int songLengthOffset = 0;
    int headerSize = 0;
    int songLength = 0;
    // The greatest pattern number among the first songLength order
    // entries; with allPatterns, among all of them.
    int highestPattern = 0;
    // The last 1024-byte block rewritten as a pattern: highestPattern, or
    // the block after it where that is the first half of an eight-track
    // pair read in the 31-sample layout.
    int lastRewrittenPattern = 0;
    // The order table as stored: a pattern number for each of its 128
    // positions, played or not.
    std::array<std::uint8_t, kOrderEntries> orders{};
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
    // What each track plays in the rewritten patterns (the listing, -l).
    std::array<TrackTally, kTracks> trackTallies{};
    // Which exchanges of two tracks change how the song plays, found as
    // the patterns the song plays are read.
    PlayAnalysis playAnalysis;

    FileNumber destFile = 0;
    std::int64_t bytesDone = 0;
    // Progress bar cells drawn so far in the run.
    int barCells = 0;
    // Retry-class file failures met so far in the run.
    int retryCount = 0;

    // Where the disk services report what a search found.
    FindRecord findRecord;
    // One line for stderr: a failure outside every trap window that ended
    // the run, or a completed output whose new name the directory sync
    // could not make durable.
    ReportLine unexpectedFailure;
    // Why a run that the program ended itself did not succeed, in one line
    // for a script: the message as printed (code page 437) without the
    // path it holds, or the words that stand for a screen without one;
    // and the file it is about, as the user can use it (empty for none).
    std::string stopReason;
    std::string stopPath;
    // Lines for stderr that follow the closing line whatever stdout is and
    // whatever the run's status: a file the program made that it could
    // not remove, a group the new file could not keep.
    std::vector<ReportLine> warnings;
    // A file the program made stands where it could not be removed: a run
    // that completed then ends with status 1.
    bool fileLeft = false;
};

}  // namespace quillfern
