// Symbolic links and special files around a run of the built program: an
// input or an output that is a link keeps being a link, FIFOs and devices
// are never taken for modules and never make the program wait, and a work
// name that is already taken, by a link above all, is never followed.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "support/fault_helpers.h"
#include "support/module_compare.h"
#include "support/module_run_check.h"
#include "support/process_runner.h"
#include "support/temp_dir.h"

namespace quillfern {
namespace {

using namespace std::chrono_literals;
using testing::directoryEntries;
using testing::lastLine;
using testing::ProcessRequest;
using testing::ProcessResult;
using testing::runProcess;
using testing::TempDir;
using testing::text;
using testing::workFilesIn;

using Names = std::vector<std::string>;

ProcessResult runIn(const TempDir& dir, Names args, std::string keys = "") {
    ProcessRequest request;
    request.directory = dir.path();
    request.args = std::move(args);
    request.input = std::move(keys);
    // Nothing here should make the program wait; a run that does fails
    // by this timeout rather than hanging the tests.
    request.timeout = 10s;
    return runProcess(request);
}

// The link's own text, or "" when the entry is not a link.
std::string linkTarget(const TempDir& dir, const std::string& name) {
    std::error_code error;
    const std::filesystem::path link(dir.at(name));
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(link, error))) {
        return "";
    }
    return std::filesystem::read_symlink(link, error).string();
}

struct Tunes {
    modbuild::ModuleRecipe recipe = modbuild::standardRecipe(5, 7000);
    std::string module = text(modbuild::buildModule(recipe));
    std::string swapped = text(testing::swappedModule(recipe, 1, 4));
    std::string old = text(modbuild::standardModule(2, 300));
};

// The file behind the link is read, and replaced when the run replaces the
// link's name; the link itself stays a link with the same text, and the
// work file is made beside the file it will become.
TEST(SpecialFiles, LinksStayLinksAndTheirFilesAreReplaced) {
    struct Case {
        const char* what;
        Names args;
        std::string keys;
        std::string replaced;  // the file behind a link that takes the result
    };
    const Case cases[] = {
        {"input through a link, new output", {"link", "out", "1", "4"}, "", ""},
        {"input through a link, replaced in place", {"link", "1", "4"}, "\r", "TUNES/SONG.MOD"},
        {"output through a link, replaced", {"song2", "old", "1", "4"}, "y", "TUNES/OLD.MOD"},
    };
    const Tunes tunes;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.writeFile("TUNES/SONG.MOD", tunes.module);
        dir.writeFile("SONG2.MOD", tunes.module);
        dir.writeFile("TUNES/OLD.MOD", tunes.old);
        dir.makeSymlink("TUNES/SONG.MOD", "LINK.MOD");
        dir.makeSymlink("TUNES/OLD.MOD", "OLD.MOD");
        const ProcessResult result = runIn(dir, c.args, c.keys);
        ASSERT_FALSE(result.timedOut);
        EXPECT_EQ(result.exitStatus, 0) << result.out;
        EXPECT_EQ(linkTarget(dir, "LINK.MOD"), "TUNES/SONG.MOD");
        EXPECT_EQ(linkTarget(dir, "OLD.MOD"), "TUNES/OLD.MOD");
        const bool inputReplaced = c.replaced == "TUNES/SONG.MOD";
        EXPECT_TRUE(dir.readFile("TUNES/SONG.MOD") ==
                    (inputReplaced ? tunes.swapped : tunes.module));
        const bool oldReplaced = c.replaced == "TUNES/OLD.MOD";
        EXPECT_TRUE(dir.readFile("TUNES/OLD.MOD") == (oldReplaced ? tunes.swapped : tunes.old));
        EXPECT_TRUE(dir.readFile("SONG2.MOD") == tunes.module);
        if (c.replaced.empty()) {
            EXPECT_TRUE(dir.readFile("OUT.MOD") == tunes.swapped);
        }
        EXPECT_EQ(workFilesIn(dir.path()), Names{});
        EXPECT_EQ(workFilesIn(dir.at("TUNES")), Names{});
    }
}

// Whatever stands under the input's name that is not a regular file is no
// match; the program says so at once instead of opening it.
TEST(SpecialFiles, FifosAndDevicesAreNeverTakenForTheInput) {
    struct Case {
        const char* what;
        Names args;
        void (*prepare)(const TempDir&);
    };
    const Case cases[] = {
        {"a FIFO the wildcard would match",
         {"*", "1", "2"},
         [](const TempDir& d) { d.makeFifo("x.mod"); }},
        {"a FIFO under the input's name",
         {"song", "out", "1", "2"},
         [](const TempDir& d) { d.makeFifo("SONG.MOD"); }},
        {"a link to a FIFO",
         {"song", "out", "1", "2"},
         [](const TempDir& d) {
             d.makeFifo("pipe");
             d.makeSymlink("pipe", "SONG.MOD");
         }},
        {"a link to a device",
         {"zero", "out", "1", "2"},
         [](const TempDir& d) { d.makeSymlink("/dev/zero", "ZERO.MOD"); }},
        {"the null device named outright", {"/dev/null", "1", "2"}, [](const TempDir&) {}},
        {"a directory under the input's name",
         {"song", "out", "1", "2"},
         [](const TempDir& d) { d.makeDirectory("SONG.MOD"); }},
        {"a link that points at itself, among the matches of a wildcard",
         {"l*", "out", "1", "2"},
         [](const TempDir& d) { d.makeSymlink("LOOP.MOD", "LOOP.MOD"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        c.prepare(dir);
        const Names before = directoryEntries(dir.path());
        const ProcessResult result = runIn(dir, c.args);
        ASSERT_FALSE(result.timedOut) << "the program waited";
        EXPECT_EQ(result.exitStatus, 1) << result.out;
        EXPECT_TRUE(testing::hasLine(result.out, testing::kNoFileLine)) << result.out;
        EXPECT_EQ(directoryEntries(dir.path()), before);
    }
}

// A name that is there is no absence: an input named outright that is a
// link pointing at itself ends the run as a lookup that failed, with its
// line and status 3, and nothing is written beside it.
TEST(SpecialFiles, ALinkThatPointsAtItselfIsThereAndItsLookupFails) {
    struct Case {
        const char* what;
        Names args;
        std::string line;
    };
    const Case cases[] = {
        {"the input",
         {"loop", "out", "1", "2"},
         "quillfern: loop.MOD: the search failed: too many levels of symbolic links (code 76)"},
        {"the output found in another case",
         {"song", "out", "1", "2"},
         "quillfern: out.mod: the search failed: too many levels of symbolic links (code 76)"},
        {"a directory of the output",
         {"song", "sub/out", "1", "2"},
         "quillfern: sub/out.MOD: the lookup failed: too many levels of symbolic links (code "
         "76)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.writeFile("SONG.MOD", text(modbuild::standardModule(2, 1000)));
        dir.makeSymlink("LOOP.MOD", "LOOP.MOD");
        dir.makeSymlink("out.mod", "out.mod");
        dir.makeSymlink("sub", "sub");
        const Names before = directoryEntries(dir.path());
        const ProcessResult result = runIn(dir, c.args);
        EXPECT_EQ(result.exitStatus, 3) << result.out;
        EXPECT_EQ(result.err, c.line + "\n");
        EXPECT_EQ(directoryEntries(dir.path()), before);
    }
}

// A device node in the directory, where the system lets root make one.
TEST(SpecialFiles, DeviceNodeIsNeverTakenForTheInput) {
    TempDir dir;
    if (::mknod(dir.at("x.mod").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
        GTEST_SKIP() << "no device node can be made here: " << std::strerror(errno);
    }
    for (const Names& args : {Names{"*", "1", "2"}, Names{"x", "out", "1", "2"}}) {
        SCOPED_TRACE(args[0]);
        const ProcessResult result = runIn(dir, args);
        ASSERT_FALSE(result.timedOut) << "the program waited";
        EXPECT_EQ(result.exitStatus, 1) << result.out;
        EXPECT_TRUE(testing::hasLine(result.out, testing::kNoFileLine)) << result.out;
        EXPECT_EQ(directoryEntries(dir.path()), Names{"x.mod"});
    }
}

// A FIFO under the output's name is no file to ask about; the finished
// work file is refused that name rather than written into the FIFO, and
// goes again.
TEST(SpecialFiles, FifoUnderTheOutputNameIsNeverWrittenInto) {
    const Tunes tunes;
    TempDir dir;
    dir.writeFile("SONG.MOD", tunes.module);
    dir.makeFifo("OUT.MOD");
    const ProcessResult result = runIn(dir, {"song", "out", "1", "4"});
    ASSERT_FALSE(result.timedOut) << "the program waited";
    EXPECT_EQ(result.exitStatus, 1) << result.out;
    EXPECT_EQ(lastLine(result.out), testing::kAccessErrorLine);
    struct stat info {};
    ASSERT_EQ(::lstat(dir.at("OUT.MOD").c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_TRUE(dir.readFile("SONG.MOD") == tunes.module);
    EXPECT_EQ(directoryEntries(dir.path()), (Names{"OUT.MOD", "SONG.MOD"}));
}

// Work names that are taken, by a link to a file or by a dangling link,
// are passed over: the links and the file behind them stay as they were
// and the run goes on under the next free variant.
TEST(SpecialFiles, TakenWorkNamesAreNeverFollowed) {
    struct Case {
        const char* what;
        Names args;
        std::string keys;
        std::string result;
        std::string workName;  // the first variant, "Qlf Fern 1..." the second
    };
    const Case cases[] = {
        {"new output", {"song", "out", "1", "4"}, "", "OUT.MOD", "Qlf Fern.NST"},
        {"input replaced in place", {"song", "1", "4"}, "\r", "SONG.MOD", "Qlf Fern.MOD"},
    };
    const Tunes tunes;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string second = "Qlf Fern 1" + c.workName.substr(8);
        TempDir dir;
        dir.writeFile("SONG.MOD", tunes.module);
        dir.writeFile("VICTIM.TXT", "must stay");
        dir.makeSymlink("VICTIM.TXT", c.workName);
        dir.makeSymlink("NOWHERE", second);
        const ProcessResult result = runIn(dir, c.args, c.keys);
        EXPECT_EQ(result.exitStatus, 0) << result.out;
        EXPECT_TRUE(dir.readFile(c.result) == tunes.swapped);
        EXPECT_EQ(dir.readFile("VICTIM.TXT"), "must stay");
        EXPECT_EQ(linkTarget(dir, c.workName), "VICTIM.TXT");
        EXPECT_EQ(linkTarget(dir, second), "NOWHERE");
        EXPECT_FALSE(dir.exists("NOWHERE"));
        EXPECT_EQ(workFilesIn(dir.path()), (Names{second, c.workName}));
    }
}

// When every variant of the work name is taken there is nowhere to write:
// the run ends in its trap window and none of the taken names is touched.
TEST(SpecialFiles, EveryWorkNameTakenEndsTheRun) {
    const Tunes tunes;
    TempDir dir;
    dir.writeFile("SONG.MOD", tunes.module);
    dir.writeFile("VICTIM.TXT", "must stay");
    dir.makeSymlink("VICTIM.TXT", "Qlf Fern.NST");
    for (int variant = 1; variant < 100; ++variant) {
        dir.makeSymlink("VICTIM.TXT", "Qlf Fern " + std::to_string(variant) + ".NST");
    }
    const Names before = directoryEntries(dir.path());
    const ProcessResult result = runIn(dir, {"song", "out", "1", "4"});
    EXPECT_EQ(result.exitStatus, 1) << result.out;
    EXPECT_EQ(lastLine(result.out), "Unexpected error: Error Code : 58 . Program terminated.");
    EXPECT_EQ(directoryEntries(dir.path()), before);
    EXPECT_EQ(dir.readFile("VICTIM.TXT"), "must stay");
    EXPECT_TRUE(dir.readFile("SONG.MOD") == tunes.module);
}

// Every input the fuzzer found interesting, kept in tests/fuzz/corpus, run again
// with every property of a run checked, so that what once broke a run or
// tripped a sanitizer stays mended.
TEST(SpecialFiles, HostileModulesOfTheFuzzCorpusKeepEveryRunProperty) {
    const std::filesystem::path corpus =
        std::filesystem::path(QUILLFERN_SOURCE_DIR) / "tests/fuzz/corpus";
    std::vector<std::filesystem::path> inputs;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(corpus, error)) {
        inputs.push_back(entry.path());
    }
    ASSERT_FALSE(inputs.empty()) << "no fuzz corpus in " << corpus;
    std::sort(inputs.begin(), inputs.end());
    TempDir dir;
    for (const std::filesystem::path& input : inputs) {
        const std::vector<std::uint8_t> bytes = testing::fileBytes(input.string());
        EXPECT_EQ(testing::checkRunOnModule(dir.path(), bytes), "") << input.filename();
    }
}

}  // namespace
}  // namespace quillfern
