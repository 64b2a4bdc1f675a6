// Other programs at work beside a run: a directory renamed or replaced
// under it, a file system that answers reads in pieces, another writer of
// the input, a second run on the same module. The run keeps its promise
// through each: the output stands complete where the work file was made,
// or nothing stands anywhere and the input is as it was.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "faults/faulty_disk.h"
#include "support/fault_helpers.h"
#include "support/module_compare.h"
#include "support/process_runner.h"
#include "support/temp_dir.h"

namespace quillfern {
namespace {

using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::directoryEntries;
using testing::ProcessRequest;
using testing::ProcessResult;
using testing::TempDir;
using testing::text;
using testing::workFilesIn;

using Names = std::vector<std::string>;

constexpr long long kSamplesStart = 1084 + 8 * 1024;
constexpr std::string_view kChangedLine =
    ": Device I/O Error. (the input changed while it was read)\n";

struct Song {
    modbuild::ModuleRecipe recipe = modbuild::standardRecipe(8, 300000);
    std::string module = text(modbuild::buildModule(recipe));
    std::string swapped = text(testing::swappedModule(recipe, 1, 2));
};

ProcessRequest requestIn(const std::string& directory, Names args, std::string keys = "") {
    ProcessRequest request;
    request.directory = directory;
    request.args = std::move(args);
    request.input = std::move(keys);
    request.timeout = 60s;
    return request;
}

// Every work file under `root`, in any directory.
Names workFilesBelow(const std::string& root) {
    Names found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.path().filename().string().starts_with("Qlf Fern")) {
            found.push_back(entry.path().string());
        }
    }
    return found;
}

// The directory a run writes to is renamed, replaced by another or by a
// link while the run is held in its copy: the output stands in the
// directory the work file was made in, a line says where that is now when
// the path no longer leads there, and no work file stays anywhere.
TEST(ChangesUnderTheRun, AMovedDirectoryKeepsTheOutputWhereTheWorkFileWasMade) {
    const Song song;
    struct Case {
        const char* what;
        std::string input;  // below the mount
        std::string where;  // the run's directory, below the mount
        Names args;
        std::string keys;
        std::string directory;  // the directory the output goes to, below the mount
        // What another program does to it: renamed to "moved", then
        // replaced by an empty directory, a link to "moved" or nothing.
        const char* replacedBy;
        bool toldWhere;
    };
    const Case cases[] = {
        {"the output's directory renamed",
         "SONG.MOD",
         "",
         {"song", "out/", "1", "2"},
         "",
         "out",
         "",
         true},
        {"the output's directory replaced by another",
         "SONG.MOD",
         "",
         {"song", "out/", "1", "2"},
         "",
         "out",
         "directory",
         true},
        {"the output's directory replaced by a link to it",
         "SONG.MOD",
         "",
         {"song", "out/", "1", "2"},
         "",
         "out",
         "link",
         false},
        {"in place, the current directory renamed",
         "mods/SONG.MOD",
         "mods",
         {"song", "1", "2"},
         "\r",
         "mods",
         "",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string backing = dir.at("backing");
        std::filesystem::create_directories(backing + "/" + c.directory);
        ASSERT_TRUE(testing::writeText(backing + "/" + c.input, song.module));
        testing::HeldDirectory served(backing, dir.at("disk"),
                                      testing::Hold::readOf(c.input, kSamplesStart + 100000));
        if (!served.ready()) {
            GTEST_SKIP() << served.why();
        }
        const std::string disk = served.mountPoint();
        ChildProcess child(requestIn(disk + "/" + c.where, c.args, c.keys));
        ASSERT_TRUE(served.awaitHold([&] { return child.ended(); })) << "the copy was never held";
        const std::string original = disk + "/" + c.directory;
        const std::string moved = disk + "/moved";
        ASSERT_EQ(std::rename(original.c_str(), moved.c_str()), 0);
        if (std::string(c.replacedBy) == "directory") {
            std::filesystem::create_directory(original);
        } else if (std::string(c.replacedBy) == "link") {
            std::filesystem::create_directory_symlink("moved", original);
        }
        served.release();
        const ProcessResult result = child.wait();
        EXPECT_EQ(result.exitStatus, 0) << result.out << result.err;
        EXPECT_TRUE(testing::fileText(moved + "/SONG.MOD") == song.swapped);
        const std::string told = "quillfern: " + moved +
                                 "/SONG.MOD: the output stands here: its directory was moved "
                                 "during the run\n";
        EXPECT_EQ(result.err, c.toldWhere ? told : "");
        if (std::string(c.replacedBy) == "directory") {
            EXPECT_EQ(directoryEntries(original), Names{});
        }
        EXPECT_EQ(workFilesBelow(disk), Names{});
    }
}

// A file system that answers every read with at most 1000 bytes: read
// straight, the pieces make the whole module; through the page cache, the
// kernel takes the first short answer for the end of the file, which is
// then a changed input and never zeros. Nothing is written then, and the
// input stays as it was, in place too.
TEST(ChangesUnderTheRun, ReadsAnsweredInPiecesAreReadWholeOrRefused) {
    const Song song;
    for (const char* cache : {"direct", "page"}) {
        for (const bool inPlace : {false, true}) {
            SCOPED_TRACE(std::string(cache) + (inPlace ? ", in place" : ", a new output"));
            TempDir dir;
            const std::string backing = dir.at("backing");
            std::filesystem::create_directories(backing);
            ASSERT_TRUE(testing::writeText(backing + "/SONG.MOD", song.module));
            testing::FaultyMount served(backing, dir.at("disk"),
                                        {"--read-pieces", "1000", "--cache", cache});
            if (!served.ready()) {
                GTEST_SKIP() << served.why();
            }
            const ProcessResult result = testing::runProcess(requestIn(
                dir.at("disk"), inPlace ? Names{"song", "1", "2"} : Names{"song", "out", "1", "2"},
                inPlace ? "\r" : ""));
            const std::string final = backing + (inPlace ? "/SONG.MOD" : "/OUT.MOD");
            if (std::string(cache) == "direct") {
                EXPECT_EQ(result.exitStatus, 0) << result.out << result.err;
                EXPECT_TRUE(testing::fileText(final) == song.swapped);
            } else {
                EXPECT_EQ(result.exitStatus, 1) << result.out << result.err;
                EXPECT_EQ(testing::lastLine(result.out),
                          "Unexpected error: Device I/O Error. Program terminated.");
                EXPECT_EQ(result.err, "quillfern: SONG.MOD" + std::string(kChangedLine));
                EXPECT_TRUE(testing::fileText(backing + "/SONG.MOD") == song.module);
                EXPECT_EQ(directoryEntries(backing), Names{"SONG.MOD"});
            }
            EXPECT_EQ(workFilesIn(backing), Names{});
        }
    }
}

// A second run on a module the first one reads or replaces, while the
// first is held in its copy, stops before it writes anything; runs that
// only read the same module go on side by side, and so does a listing.
TEST(ChangesUnderTheRun, ASecondRunOnTheSameFileStopsBeforeWriting) {
    const Song song;
    struct Second {
        Names args;
        std::string keys;
        std::string shown;  // the file as the refusal names it, "" when the run goes on
        std::string about;  // the same on stderr
    };
    struct Case {
        const char* what;
        Names args;
        std::string keys;
        std::string result;  // where the first run's output stands
        std::vector<Second> seconds;
    };
    const std::string inputShown = "{DISK}/SONG.MOD";
    const Case cases[] = {
        {"the first replaces the module",
         {"song", "1", "2"},
         "\r",
         "SONG.MOD",
         {{{"song", "1", "2"}, "\r", inputShown, "SONG.MOD"},
          {{"song", "new", "1", "2"}, "", inputShown, "SONG.MOD"},
          {{"-l", "song"}, "", "", ""}}},
        {"the first reads the module",
         {"song", "out", "1", "2"},
         "",
         "OUT.MOD",
         {{{"song", "1", "2"}, "\r", inputShown, "SONG.MOD"},
          {{"song", "new", "1", "2"}, "", "", ""}}},
        {"the first replaces another file",
         {"song", "out", "1", "2"},
         "y",
         "OUT.MOD",
         {{{"out", "1", "2"}, "\r", "{DISK}/OUT.MOD", "OUT.MOD"},
          {{"other", "out", "1", "2"}, "y", "OUT.MOD", "OUT.MOD"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string backing = dir.at("backing");
        std::filesystem::create_directories(backing);
        ASSERT_TRUE(testing::writeText(backing + "/SONG.MOD", song.module));
        ASSERT_TRUE(testing::writeText(backing + "/OTHER.MOD", song.module));
        if (c.keys == "y") {
            ASSERT_TRUE(testing::writeText(backing + "/OUT.MOD", song.module));
        }
        // The first run is held in a write of its work file: a read of the
        // module held in the kernel's copy would keep the page it fills
        // locked, and every other open of the module waiting for it.
        const std::string workFile = c.result == "SONG.MOD" ? "Qlf Fern.MOD" : "Qlf Fern.NST";
        testing::HeldDirectory served(backing, dir.at("disk"),
                                      testing::Hold::writeOf(workFile, kSamplesStart + 100000));
        if (!served.ready()) {
            GTEST_SKIP() << served.why();
        }
        const std::string disk = served.mountPoint();
        ChildProcess first(requestIn(disk, c.args, c.keys));
        ASSERT_TRUE(served.awaitHold([&] { return first.ended(); })) << "the copy was never held";
        for (const Second& second : c.seconds) {
            SCOPED_TRACE(second.args.front() + " " + second.args.back());
            const ProcessResult result =
                testing::runProcess(requestIn(disk, second.args, second.keys));
            std::filesystem::remove(backing + "/NEW.MOD");
            if (second.shown.empty()) {
                EXPECT_EQ(result.exitStatus, 0) << result.out << result.err;
                continue;
            }
            std::string shown = second.shown;
            if (shown.starts_with("{DISK}")) {
                shown = disk + shown.substr(6);
            }
            EXPECT_EQ(result.exitStatus, 1) << result.out << result.err;
            EXPECT_TRUE(testing::hasLine(result.out, "Another run is working on " + shown + "."))
                << result.out;
            EXPECT_TRUE(testing::hasLine(result.out, "End of program.")) << result.out;
            EXPECT_EQ(result.err,
                      "quillfern: " + second.about + ": Another run is working on it.\n");
            EXPECT_TRUE(testing::fileText(backing + "/OTHER.MOD") == song.module);
            EXPECT_EQ(workFilesIn(backing).size(), 1u);
        }
        served.release();
        const ProcessResult result = first.wait();
        EXPECT_EQ(result.exitStatus, 0) << result.out << result.err;
        EXPECT_TRUE(testing::fileText(backing + "/" + c.result) == song.swapped);
        if (c.result != "SONG.MOD") {
            EXPECT_TRUE(testing::fileText(backing + "/SONG.MOD") == song.module);
        }
        EXPECT_EQ(workFilesIn(backing), Names{});
    }
}

// Whether /proc/locks shows a read lease of process `pid`.
bool holdsLease(pid_t pid) {
    std::ifstream locks("/proc/locks");
    const std::string owner = " " + std::to_string(pid) + " ";
    for (std::string line; std::getline(locks, line);) {
        if (line.find("LEASE") != std::string::npos && line.find(owner) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// Another program saves the input while the run waits at the Startrekker
// question, after the input was opened: the same length, its modification
// time put back, within the same second. Seen by the lease where the run
// owns the file, by the change time where times have parts of a second,
// and where they have none and no lease is granted (ext2 with 128-byte
// inodes, a user who does not own the file), by the bytes read again.
TEST(ChangesUnderTheRun, AnotherWriterIsSeenWhateverTheTimesTellAndWhoeverRuns) {
    const modbuild::ModuleRecipe recipe = modbuild::taggedRecipe("FLT4", 4, 20000);
    const std::string module = text(modbuild::buildModule(recipe));
    TempDir work;
    // Open to the user the run may be.
    ::chmod(work.path().c_str(), 0755);
    testing::CoarseTimesDisk coarse(work.path());
    struct Case {
        const char* what;
        bool coarseTimes;
        bool unprivileged;
        bool changed;
    };
    const Case cases[] = {
        {"whole seconds, the owner's run, left alone", true, false, false},
        {"whole seconds, the owner's run", true, false, true},
        {"whole seconds, another user's run, left alone", true, true, false},
        {"whole seconds, another user's run", true, true, true},
        {"parts of a second, another user's run", false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.coarseTimes && !coarse.ready()) {
            GTEST_SKIP() << coarse.why();
        }
        if (c.unprivileged && !testing::runningAsRoot()) {
            GTEST_SKIP() << "a run as another user needs root";
        }
        TempDir fine;
        const std::string root = c.coarseTimes ? coarse.root() : fine.path();
        std::filesystem::remove_all(root + "/out");
        std::filesystem::create_directory(root + "/out");
        ::chmod((root + "/out").c_str(), 0777);
        ::chmod(root.c_str(), 0755);
        const std::string input = root + "/SONG.MOD";
        ASSERT_TRUE(testing::writeText(input, module));
        ::chmod(input.c_str(), 0644);
        ProcessRequest request = requestIn(root, {"song", "out/", "1", "2"});
        request.keepInputOpen = true;
        request.unprivileged = c.unprivileged;
        ChildProcess child(request);
        if (!child.awaitInputWait(30s)) {
            const ProcessResult ended = child.wait();
            FAIL() << "the question never came: " << ended.error << ended.out << ended.err;
        }
        EXPECT_EQ(holdsLease(child.pid()), !c.unprivileged);
        if (c.changed) {
            struct stat before {};
            ASSERT_EQ(::stat(input.c_str(), &before), 0);
            // A byte of the title, which the run has read by now: an
            // output made on would mix the old header with what follows.
            {
                std::fstream file(input, std::ios::in | std::ios::out | std::ios::binary);
                file.seekp(3);
                file.put(static_cast<char>(module[3] ^ 0x5a));
            }
            const timespec times[2] = {before.st_atim, before.st_mtim};
            ASSERT_EQ(::utimensat(AT_FDCWD, input.c_str(), times, 0), 0);
        }
        child.writeInput("3");
        child.closeInput();
        const ProcessResult result = child.wait();
        if (c.changed) {
            EXPECT_EQ(result.exitStatus, 1) << result.out << result.err;
            EXPECT_EQ(result.err, "quillfern: SONG.MOD" + std::string(kChangedLine));
            EXPECT_EQ(directoryEntries(root + "/out"), Names{});
        } else {
            EXPECT_EQ(result.exitStatus, 0) << result.out << result.err;
            EXPECT_TRUE(testing::fileText(root + "/out/SONG.MOD") ==
                        text(testing::swappedModule(recipe, 1, 2)));
        }
        EXPECT_EQ(workFilesIn(root + "/out"), Names{});
    }
}

}  // namespace
}  // namespace quillfern
