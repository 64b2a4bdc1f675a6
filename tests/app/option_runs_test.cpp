// Whole runs of the built program with the options, as a script meets
// them: stdout and stderr caught in files, stdin a pipe, no controlling
// terminal. Each row gives the exit status, what stdout holds and the exact
// stderr, and which files the run leaves.
#include <gtest/gtest.h>

#include <chrono>

#include "modbuild/module_builder.h"
#include "support/bytes_text.h"
#include "support/module_compare.h"
#include "support/process_runner.h"
#include "support/temp_dir.h"

namespace quillfern {
namespace {

using namespace std::chrono_literals;
using testing::directoryEntries;
using testing::ProcessRequest;
using testing::ProcessResult;
using testing::TempDir;

using testing::text;

const modbuild::ModuleRecipe kRecipe = modbuild::standardRecipe(3, 1200);

struct RunRow {
    std::vector<std::string> args;
    std::string keys;  // what stdin holds
    int exitStatus;
    // Every one of these is in stdout; "" alone: stdout stays empty.
    std::vector<std::string> out;
    std::string err;  // exactly; "$DIR" stands for the directory's path
    // The files afterwards besides SONG.MOD, which stays as it was unless
    // named: "OUT.MOD=swap" is a swap of tracks 1 and 2 of SONG.MOD,
    // "OUT.MOD=old" the older file kept.
    std::vector<std::string> files;
    bool outputExistsFirst = false;
    bool posixlyCorrect = false;  // POSIXLY_CORRECT set for the run
};

const char* const kUsage = "Usage : QUILFERN  Input File[.MOD]";
const char* const kOptions = " Options : -h, --help     this screen";
const char* const kClosing = "  Thank you for using Quillfern, another Thistlewick production.";
const char* const kMissing = "quillfern: one track number given: two of 1 to 4 are needed\n";

const RunRow kRows[] = {
    // The version: one line, nothing else, whatever else is on the line.
    {{"-V"}, "", 0, {"quillfern 1.0.0\n"}, "", {}},
    {{"--version"}, "", 0, {"quillfern 1.0.0\n"}, "", {}},
    {{"song", "--vers", "1", "2"}, "", 0, {"quillfern 1.0.0\n"}, "", {}},
    // Help: the usage screen, the options after it, no tone, status 0.
    {{"-h"}, "", 0, {kUsage, kOptions, kClosing}, "", {}},
    {{"--help"}, "", 0, {kUsage, kOptions, kClosing}, "", {}},
    {{"-qh"}, "", 0, {kUsage, kOptions}, "", {}},
    // Help by the DOS line, blanks around included.
    {{}, "", 0, {kUsage, kClosing}, "", {}},
    {{" "}, "", 0, {kUsage}, "", {}},
    {{"/H "}, "", 0, {kUsage}, "", {}},
    {{" /?"}, "", 0, {kUsage}, "", {}},
    // A refused option: its name, the usage screen, status 2, nothing made.
    {{"-x"}, "", 2, {"Unknown option -x.", kUsage}, "quillfern: Unknown option -x.\n", {}},
    {{"-"}, "", 2, {"Unknown option -.", kUsage}, "quillfern: Unknown option -.\n", {}},
    {{"song", "-n", "1", "2"},
     "",
     2,
     {"Unknown option -n."},
     "quillfern: Unknown option -n.\n",
     {}},
    {{"-qx", "song", "1", "2"}, "", 2, {""}, "quillfern: Unknown option -x.\n", {}},
    {{"--quiet=1"},
     "",
     2,
     {"Unknown option --quiet=1."},
     "quillfern: Unknown option --quiet=1.\n",
     {}},
    // "--" ends the options: a name may begin with '-'.
    {{"--", "song", "-out", "1", "2"}, "", 0, {"Track Swapping Completed"}, "", {"-OUT.MOD=swap"}},
    // Plain output: the screen as before, and one line on stderr.
    {{"song", "out", "1", "2"},
     "",
     0,
     {"Track Swapping Completed", kClosing},
     "",
     {"OUT.MOD=swap"}},
    {{"nosuch", "1", "2"},
     "",
     1,
     {"No file selected. Please try again. Thank you.", kClosing},
     "quillfern: nosuch.MOD: No file selected.\n",
     {}},
    {{"song", "1"}, "", 2, {kUsage}, kMissing, {}},
    {{"a", "b", "c", "1", "2"},
     "",
     2,
     {"Too many parameters."},
     "quillfern: Too many parameters.\n",
     {}},
    {{"song", "2", "2"},
     "",
     2,
     {"Swapping with same track."},
     "quillfern: Swapping with same track.\n",
     {}},
    {{"song", "1", "2"}, "n", 1, {"(Y/n) ? N"}, "quillfern: SONG.MOD: was not replaced.\n", {}},
    {{"song", "out", "1", "2"},
     "\n",
     1,
     {"OUT.MOD exists! Overwrite (y/N) ? N"},
     "quillfern: OUT.MOD: was not replaced.\n",
     {"OUT.MOD=old"},
     true},
    // Quiet: nothing on stdout; a failure is the one line on stderr.
    {{"-q", "song", "out", "1", "2"}, "", 0, {""}, "", {"OUT.MOD=swap"}},
    {{"song", "out", "--quiet", "1", "2"}, "", 0, {""}, "", {"OUT.MOD=swap"}},
    {{"song", "out", "-q", "1", "2"}, "", 0, {""}, "", {"OUT.MOD=swap"}, false, true},
    {{"-q", "nosuch", "1", "2"}, "", 1, {""}, "quillfern: nosuch.MOD: No file selected.\n", {}},
    {{"-q", "song", "1"}, "", 2, {""}, kMissing, {}},
    {{"-q"}, "", 0, {""}, "", {}},
    {{"-q", "song", "out", "1", "2"},
     "n",
     1,
     {""},
     "quillfern: OUT.MOD: was not replaced.\n",
     {"OUT.MOD=old"},
     true},
    // Yes: both questions answered "Y" without reading a key.
    {{"-y", "song", "out", "1", "2"},
     "n",
     0,
     {"OUT.MOD exists! Overwrite (y/N) ? Y"},
     "",
     {"OUT.MOD=swap"},
     true},
    {{"-qy", "song", "out", "1", "2"}, "n", 0, {""}, "", {"OUT.MOD=swap"}, true},
    {{"--yes", "song", "1", "2"},
     "n",
     0,
     {"$DIR/SONG.MOD (Y/n) ? Y", "Track Swapping Completed"},
     "",
     {"SONG.MOD=swap"}},
};

std::string withDir(std::string text, const std::string& dir) {
    for (std::size_t at; (at = text.find("$DIR")) != std::string::npos;) {
        text.replace(at, 4, dir);
    }
    return text;
}

std::string shown(const std::vector<std::string>& args) {
    std::string line = "quillfern";
    for (const std::string& arg : args) {
        line += " [" + arg + "]";
    }
    return line;
}

void checkFiles(const TempDir& dir, const RunRow& row, const std::vector<std::uint8_t>& song) {
    const auto stretch = testing::patternStretchOf(song, false);
    const std::string swapped = text(testing::expectedSwap(song, stretch, 1, 2));
    std::vector<std::string> names{"SONG.MOD"};
    bool songNamed = false;
    for (const std::string& file : row.files) {
        const std::string name = file.substr(0, file.find('='));
        songNamed = songNamed || name == "SONG.MOD";
        if (name != "SONG.MOD") {
            names.push_back(name);
        }
        const bool same =
            dir.readFile(name) == (file.ends_with("=swap") ? swapped : "an older output");
        EXPECT_TRUE(same) << file;
    }
    if (!songNamed) {
        EXPECT_TRUE(dir.readFile("SONG.MOD") == text(song)) << "SONG.MOD was changed";
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(directoryEntries(dir.path()), names);
}

TEST(OptionRuns, EveryOptionWithItsStatusAndBothStreams) {
    const std::vector<std::uint8_t> song = modbuild::buildModule(kRecipe);
    for (const RunRow& row : kRows) {
        SCOPED_TRACE(shown(row.args) + " < \"" + row.keys + "\"" +
                     (row.posixlyCorrect ? " POSIXLY_CORRECT=1" : ""));
        TempDir dir;
        dir.writeFile("SONG.MOD", song);
        if (row.outputExistsFirst) {
            dir.writeFile("OUT.MOD", std::string("an older output"));
        }
        ProcessRequest request;
        request.directory = dir.path();
        request.args = row.args;
        request.input = row.keys;
        request.newSession = true;
        request.environment = {"LC_ALL=C.UTF-8", "TERM=xterm"};
        if (row.posixlyCorrect) {
            request.environment.push_back("POSIXLY_CORRECT=1");
        }
        request.timeout = 20s;
        const ProcessResult result = testing::runProcess(request);
        ASSERT_TRUE(result.started) << result.error;
        EXPECT_EQ(result.exitStatus, row.exitStatus) << result.out << result.err;
        for (const std::string& part : row.out) {
            if (part.empty()) {
                EXPECT_EQ(result.out, "");
            } else if (part.ends_with('\n')) {
                EXPECT_EQ(result.out, part);
            } else {
                EXPECT_NE(result.out.find(withDir(part, dir.path())), std::string::npos)
                    << part << "\n"
                    << result.out;
            }
        }
        EXPECT_EQ(result.err, withDir(row.err, dir.path()));
        EXPECT_EQ(result.out.find('\x07'), std::string::npos) << "a tone went to stdout";
        checkFiles(dir, row, song);
    }
}

}  // namespace
}  // namespace quillfern
