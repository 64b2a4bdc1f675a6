// Whole runs of the built program with the tests' preload failing one call
// of the C library that the system itself cannot be made to fail on cue:
// a sync that answers EINVAL, a descriptor call right after the work
// file's creation, a lookup that fails, a removal that fails, a call
// without memory. Each named fault is found in a clean run's trace first,
// by its function and path, so that no test counts calls by hand.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "support/fault_helpers.h"
#include "support/module_compare.h"
#include "support/process_runner.h"
#include "support/temp_dir.h"

namespace quillfern {
namespace {

using testing::lastLine;
using testing::ProcessRequest;
using testing::ProcessResult;
using testing::TempDir;
using testing::text;
using Names = std::vector<std::string>;

constexpr std::string_view kIoEndLine = "Unexpected error: Device I/O Error. Program terminated.";
constexpr std::string_view kNoMemoryLine = testing::kOutOfMemoryLine;

// A preload and AddressSanitizer do not mix: the sanitizer's run-time
// must come first, and the preload's calls would be checked by it.
#define SKIP_WITHOUT_THE_PRELOAD()                                   \
    if (testing::kBuiltWithSanitizers) {                             \
        GTEST_SKIP() << "a preload and AddressSanitizer do not mix"; \
    }                                                                \
    if (std::string(QUILLFERN_FILE_FAULTS).empty()) {                \
        GTEST_SKIP() << "the file-faults preload was not built";     \
    }

struct Song {
    modbuild::ModuleRecipe recipe = modbuild::standardRecipe(2, 3000);
    std::string module = text(modbuild::buildModule(recipe));
    std::string swapped = text(testing::swappedModule(recipe, 1, 2));
};

// One run in `dir` with `rules` failing calls (QUILLFERN_FAULTS); the
// preload's log goes to `log`, traced when asked.
ProcessResult runWith(const TempDir& dir, const Names& args, const std::string& keys,
                      const std::string& rules, const std::string& log, bool trace = false) {
    ProcessRequest request;
    request.directory = dir.path();
    request.args = args;
    request.input = keys;
    request.environment = {std::string("LD_PRELOAD=") + QUILLFERN_FILE_FAULTS,
                           "QUILLFERN_FAULTS=" + rules, "QUILLFERN_FAULT_LOG=" + log};
    if (trace) {
        request.environment.push_back("QUILLFERN_FAULT_TRACE=1");
    }
    return testing::runProcess(request);
}

using Prepare = std::function<void(const TempDir&)>;

// One call of a clean run, as the preload traced it; its directory, where
// the path holds it, is written "$DIR".
struct TracedCall {
    std::string function;
    unsigned long number = 0;
    std::string path;
};

std::vector<TracedCall> cleanTrace(const Prepare& prepare, const Names& args,
                                   const std::string& keys) {
    TempDir dir;
    TempDir logs;
    prepare(dir);
    runWith(dir, args, keys, "", logs.at("trace"), true);
    std::vector<TracedCall> calls;
    std::istringstream trace(testing::fileText(logs.at("trace")));
    for (std::string line; std::getline(trace, line);) {
        std::istringstream words(line);
        TracedCall call;
        std::string kind;
        if (words >> kind >> call.function >> call.number && kind == "call") {
            std::getline(words >> std::ws, call.path);
            if (call.path.starts_with(dir.path())) {
                call.path.replace(0, dir.path().size(), "$DIR");
            }
            calls.push_back(call);
        }
    }
    return calls;
}

// The rule that fails, with `code`, the first call of `function` (on
// `path`, unless that is empty) after the calls up to `from`; "" for none.
std::string ruleFor(const std::vector<TracedCall>& trace, const std::string& function,
                    const std::string& path, const std::string& code, std::size_t from = 0) {
    for (std::size_t i = from; i < trace.size(); ++i) {
        if (trace[i].function == function && (path.empty() || trace[i].path == path)) {
            return function + ":" + std::to_string(trace[i].number) + ":" + code;
        }
    }
    return "";
}

// Where the first call of `function` on `path` stands in the trace.
std::size_t indexOf(const std::vector<TracedCall>& trace, const std::string& function,
                    const std::string& path) {
    for (std::size_t i = 0; i < trace.size(); ++i) {
        if (trace[i].function == function && trace[i].path == path) {
            return i;
        }
    }
    return trace.size();
}

// Every failure of the work file's sync is a failure, whatever its code:
// the run ends as a failed sync does, and the old file stays.
TEST(PreloadedFaults, EveryFailureOfTheWorkFilesSyncEndsTheRun) {
    SKIP_WITHOUT_THE_PRELOAD();
    const Song song;
    struct Case {
        const char* code;
        std::string_view row25;
        std::string_view told;  // what a script reads of it
    };
    const Case cases[] = {
        {"EINVAL", kIoEndLine, "Device I/O Error. (invalid argument)"},
        {"EROFS", testing::kPermissionDeniedLine, "Permission Denied. (read-only file system)"},
        {"EINTR", kIoEndLine, "Device I/O Error. (interrupted system call)"},
        {"EIO", kIoEndLine, "Device I/O Error. (input/output error)"},
    };
    for (const Case& c : cases) {
        for (bool inPlace : {false, true}) {
            SCOPED_TRACE(std::string(c.code) + (inPlace ? " in place" : " new output"));
            TempDir dir;
            TempDir logs;
            dir.writeFile("SONG.MOD", song.module);
            const Names args = inPlace ? Names{"song", "1", "2"} : Names{"song", "out", "1", "2"};
            // The work file's sync comes first, the directory's after it.
            const ProcessResult result = runWith(dir, args, inPlace ? "\r" : "",
                                                 std::string("fsync:1:") + c.code, logs.at("log"));
            EXPECT_EQ(result.exitStatus, 1) << result.out;
            EXPECT_EQ(lastLine(result.out), c.row25);
            // The output under its final name, which the sync was to make.
            EXPECT_EQ(result.err, std::string("quillfern: ") + (inPlace ? "SONG.MOD" : "OUT.MOD") +
                                      ": " + std::string(c.told) + "\n");
            EXPECT_TRUE(dir.readFile("SONG.MOD") == song.module);
            EXPECT_EQ(testing::directoryEntries(dir.path()), Names{"SONG.MOD"});
        }
    }
}

// A call on the new work file's descriptor fails before its first write:
// the file goes at once, and the repeat makes it again under its name.
TEST(PreloadedFaults, AWorkFileWhoseOpeningFailsIsMadeAgainUnderItsName) {
    SKIP_WITHOUT_THE_PRELOAD();
    const Song song;
    const Prepare prepare = [&](const TempDir& dir) { dir.writeFile("SONG.MOD", song.module); };
    const Names args{"song", "1", "2"};
    const std::vector<TracedCall> trace = cleanTrace(prepare, args, "\r");
    // Made in the directory held for it, by its name there.
    const std::size_t created = indexOf(trace, "openat", "Qlf Fern.MOD");
    ASSERT_LT(created, trace.size()) << "the work file was never made";
    for (const char* call : {"fcntl", "fstat"}) {
        SCOPED_TRACE(call);
        const std::string rule = ruleFor(trace, call, "", "EIO", created + 1);
        ASSERT_FALSE(rule.empty());
        TempDir dir;
        TempDir logs;
        prepare(dir);
        const ProcessResult result = runWith(dir, args, "\r", rule, logs.at("log"), true);
        const std::string log = testing::fileText(logs.at("log"));
        EXPECT_NE(log.find("fired " + std::string(call)), std::string::npos) << rule;
        EXPECT_EQ(result.exitStatus, 0) << result.out << result.err;
        // The handler's message stays on row 25 over the run that went on.
        EXPECT_EQ(lastLine(result.out), "Unexpected error: Device I/O Error. Program retry.");
        EXPECT_TRUE(testing::hasLine(result.out, testing::kClosingLine));
        EXPECT_TRUE(dir.readFile("SONG.MOD") == song.swapped);
        EXPECT_EQ(testing::directoryEntries(dir.path()), Names{"SONG.MOD"});
        // Both tries made the same name, and no other.
        std::istringstream lines(log);
        int made = 0;
        for (std::string line; std::getline(lines, line);) {
            made += line.starts_with("call openat ") && line.ends_with(" Qlf Fern.MOD") ? 1 : 0;
            EXPECT_FALSE(line.ends_with("Qlf Fern 1.MOD")) << line;
        }
        EXPECT_EQ(made, 2);
    }
}

// A lookup that fails is no absence: a failed stat of an existing out.mod
// is never taken for a free name, nor a failed real path in place through
// a link for a file to replace by that name.
TEST(PreloadedFaults, AFailedLookupEndsTheRunWithItsReport) {
    SKIP_WITHOUT_THE_PRELOAD();
    const Song song;
    struct Case {
        const char* what;
        Prepare prepare;
        Names args;
        std::string keys;
        std::string function;
        std::string path;  // as the trace shows it
        std::string report;
    };
    const Case cases[] = {
        {"a stat of an existing output",
         [&](const TempDir& d) {
             d.writeFile("SONG.MOD", song.module);
             d.writeFile("out.mod", std::string("the user's"));
         },
         {"song", "out", "1", "2"},
         "",
         "stat",
         "out.mod",
         "quillfern: out.mod: the search failed: input/output error (code 57)\n"},
        {"a real path in place through a link",
         [&](const TempDir& d) {
             d.writeFile("real/song.mod", song.module);
             d.makeSymlink("real/song.mod", "SONG.MOD");
         },
         {"song", "1", "2"},
         "\r",
         "realpath",
         "$DIR/SONG.MOD",
         "quillfern: SONG.MOD: the lookup failed: input/output error (code 57)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string rule =
            ruleFor(cleanTrace(c.prepare, c.args, c.keys), c.function, c.path, "EIO");
        ASSERT_FALSE(rule.empty());
        TempDir dir;
        TempDir logs;
        c.prepare(dir);
        std::string report = c.report;
        if (const std::size_t at = report.find("$DIR"); at != std::string::npos) {
            report.replace(at, 4, dir.path());
        }
        const Names before = testing::directoryEntries(dir.path());
        const ProcessResult result = runWith(dir, c.args, c.keys, rule, logs.at("log"));
        EXPECT_EQ(result.exitStatus, 3) << rule << "\n" << result.out;
        EXPECT_EQ(result.err, report) << rule;
        EXPECT_EQ(testing::directoryEntries(dir.path()), before);
        EXPECT_NE(testing::fileBytes(dir.at("SONG.MOD")).size(), 0u);
        struct stat info {};
        ASSERT_EQ(::lstat(dir.at("SONG.MOD").c_str(), &info), 0);
        EXPECT_EQ(S_ISLNK(info.st_mode), c.function == "realpath") << "a link was replaced";
    }
}

// A work file that cannot be removed stays named on stderr after the
// closing line; the run ends with its own failure, or, where only the
// work name of a rename by link could not be unlinked, completes with
// the new name kept and status 1. An interrupted removal is repeated.
TEST(PreloadedFaults, WhatCannotBeRemovedIsSaid) {
    SKIP_WITHOUT_THE_PRELOAD();
    const Song song;
    const std::string left = "quillfern: Qlf Fern.NST: could not be removed: Input/output error\n";
    struct Case {
        const char* what;
        std::string rules;
        int exitStatus;
        std::string err;
        Names files;
    };
    const Case cases[] = {
        {"a failed sync, then a failed removal",
         "fsync:1:EIO,unlinkat:1+:EIO",
         1,
         "quillfern: OUT.MOD: Device I/O Error. (input/output error)\n" + left,
         {"Qlf Fern.NST", "SONG.MOD"}},
        // No RENAME_NOREPLACE: the output is linked into place, and the
        // work name cannot be unlinked.
        {"a work name the rename leaves",
         "renameat2:1:EINVAL,unlinkat:1:EIO",
         1,
         left,
         {"OUT.MOD", "Qlf Fern.NST", "SONG.MOD"}},
        {"an interrupted unlink",
         "renameat2:1:EINVAL,unlinkat:1:EINTR",
         0,
         "",
         {"OUT.MOD", "SONG.MOD"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        TempDir logs;
        dir.writeFile("SONG.MOD", song.module);
        const ProcessResult result =
            runWith(dir, {"song", "out", "1", "2"}, "", c.rules, logs.at("log"));
        EXPECT_EQ(result.exitStatus, c.exitStatus) << result.out;
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(testing::directoryEntries(dir.path()), c.files);
        EXPECT_TRUE(dir.readFile("SONG.MOD") == song.module);
        if (c.exitStatus == 0 || c.files.front() == "OUT.MOD") {
            EXPECT_TRUE(dir.readFile("OUT.MOD") == song.swapped);
            EXPECT_TRUE(testing::hasLine(result.out, testing::kClosingLine));
            EXPECT_NE(result.out.find(testing::kCompletedText), std::string::npos);
        }
    }
}

// A file system that refuses locks altogether (ENOLCK, EOPNOTSUPP, EINVAL
// from every flock) lets the run go on without them; one that answers
// that another holds the lock (EWOULDBLOCK) is another run, and this one
// stops before writing anything.
TEST(PreloadedFaults, LocksRefusedByTheFileSystemLetTheRunGoOn) {
    SKIP_WITHOUT_THE_PRELOAD();
    const Song song;
    struct Case {
        const char* rules;
        int exitStatus;
    };
    const Case cases[] = {
        {"flock:1+:ENOLCK", 0}, {"flock:1+:EOPNOTSUPP", 0}, {"flock:1+:EINVAL", 0},
        {"flock:1:EAGAIN", 1},  {"flock:2:EAGAIN", 1},
    };
    for (const Case& c : cases) {
        for (bool inPlace : {false, true}) {
            SCOPED_TRACE(std::string(c.rules) + (inPlace ? " in place" : " new output"));
            TempDir dir;
            TempDir logs;
            dir.writeFile("SONG.MOD", song.module);
            dir.writeFile("OUT.MOD", song.module);
            const Names args = inPlace ? Names{"song", "1", "2"} : Names{"song", "out", "1", "2"};
            const ProcessResult result =
                runWith(dir, args, inPlace ? "\r" : "y", c.rules, logs.at("log"));
            const std::string final = inPlace ? "SONG.MOD" : "OUT.MOD";
            EXPECT_EQ(result.exitStatus, c.exitStatus) << result.out << result.err;
            EXPECT_TRUE(dir.readFile(final) == (c.exitStatus == 0 ? song.swapped : song.module));
            if (c.exitStatus != 0) {
                EXPECT_EQ(result.err,
                          "quillfern: " +
                              (std::string(c.rules) == "flock:1:EAGAIN" ? "SONG.MOD" : final) +
                              ": Another run is working on it.\n");
            }
            EXPECT_EQ(testing::workFilesIn(dir.path()), Names{});
        }
    }
}

// Out of memory in a call is the one out-of-memory ending, with its line
// for a script, whatever the call: never a file error's code.
TEST(PreloadedFaults, NoMemoryInACallIsTheOutOfMemoryEnding) {
    SKIP_WITHOUT_THE_PRELOAD();
    const Song song;
    for (const char* rule : {"opendir:1:ENOMEM", "getcwd:1:ENOMEM", "pwrite:1:ENOMEM",
                             "fsync:1:ENOMEM", "renameat2:1:ENOMEM"}) {
        SCOPED_TRACE(rule);
        TempDir dir;
        TempDir logs;
        dir.writeFile("SONG.MOD", song.module);
        const ProcessResult result =
            runWith(dir, {"song", "out", "1", "2"}, "", rule, logs.at("log"));
        EXPECT_EQ(result.exitStatus, 1) << result.out;
        // Over the work screen, where the last progress update left the cursor.
        EXPECT_NE(result.out.find(kNoMemoryLine), std::string::npos) << result.out;
        EXPECT_TRUE(testing::hasLine(result.out, testing::kClosingLine)) << result.out;
        EXPECT_EQ(result.out.find("Unexpected error"), std::string::npos) << result.out;
        EXPECT_EQ(result.err, "quillfern: " + std::string(kNoMemoryLine) + "\n");
        EXPECT_EQ(testing::directoryEntries(dir.path()), Names{"SONG.MOD"});
    }
}

// A lookup that a signal interrupted is made again, unnoticed.
TEST(PreloadedFaults, InterruptedLookupsAreRepeated) {
    SKIP_WITHOUT_THE_PRELOAD();
    const Song song;
    for (const char* function :
         {"stat", "lstat", "opendir", "readdir", "getcwd", "access", "statvfs", "pathconf"}) {
        SCOPED_TRACE(function);
        TempDir dir;
        TempDir logs;
        dir.writeFile("SONG.MOD", song.module);
        const ProcessResult result = runWith(dir, {"song", "out", "1", "2"}, "",
                                             std::string(function) + ":1:EINTR", logs.at("log"));
        EXPECT_NE(testing::fileText(logs.at("log")).find("fired "), std::string::npos);
        EXPECT_EQ(result.exitStatus, 0) << result.out << result.err;
        EXPECT_EQ(lastLine(result.out), testing::kClosingLine);
        EXPECT_TRUE(dir.readFile("OUT.MOD") == song.swapped);
    }
}

}  // namespace
}  // namespace quillfern
