// Which file a run of the built program reads and writes when names differ
// only in case, when the output is a directory by "." or "..", when the
// final name can never be had, and what a replaced file keeps.
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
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
using testing::runProcess;
using testing::TempDir;
using testing::text;
using testing::workFilesIn;

using Names = std::vector<std::string>;

constexpr std::string_view kBadNameLine =
    "Unexpected error: Bad filename. Please check your filenames. Program terminated.";

struct Tunes {
    modbuild::ModuleRecipe recipe = modbuild::standardRecipe(4, 6000);
    std::string module = text(modbuild::buildModule(recipe));
    std::string swapped = text(testing::swappedModule(recipe, 1, 4));
    std::string other = text(modbuild::standardModule(2, 500));
};

ProcessResult runIn(const std::string& directory, Names args, std::string keys = "",
                    bool unprivileged = false) {
    ProcessRequest request;
    request.directory = directory;
    request.args = std::move(args);
    request.input = std::move(keys);
    request.unprivileged = unprivileged;
    return runProcess(request);
}

// With names that differ only in case side by side, the one typed is the
// one read and written; the others stay as they were.
TEST(OutputNames, TheTypedSpellingIsFoundFirst) {
    const Tunes tunes;
    struct Case {
        const char* what;
        Names files;        // each holds the module; "dir/" makes a directory
        std::string where;  // the run's directory, relative
        Names args;
        std::string keys;
        std::string swapped;  // the one file that holds the swap afterwards
    };
    const Case cases[] = {
        {"lower case typed",
         {"song.mod", "SONG.MOD"},
         "",
         {"song.mod", "1", "4"},
         "\r",
         "song.mod"},
        {"upper case typed",
         {"song.mod", "SONG.MOD"},
         "",
         {"SONG.MOD", "1", "4"},
         "\r",
         "SONG.MOD"},
        {"output directory as typed",
         {"song.mod", "out/", "OUT/"},
         "",
         {"song.mod", "out/", "1", "4"},
         "",
         "out/song.MOD"},
        {"output directory upper-cased",
         {"song.mod", "out/", "OUT/"},
         "",
         {"song.mod", "OUT/", "1", "4"},
         "",
         "OUT/song.MOD"},
        // The output names another directory of the same letters: it is a
        // new file there, never the input replaced.
        {"twin directories",
         {"mods/SONG.MOD", "MODS/"},
         "",
         {"mods/song", "{DIR}/MODS/song", "1", "4"},
         "",
         "MODS/SONG.MOD"},
        {"dot", {"sub/SONG.MOD"}, "", {"sub/song", ".", "1", "4"}, "", "SONG.MOD"},
        {"dot dot", {"sub/SONG.MOD"}, "sub", {"song", "..", "1", "4"}, "", "SONG.MOD"},
        {"ending in slash dot",
         {"sub/SONG.MOD", "out/"},
         "",
         {"sub/song", "out/.", "1", "4"},
         "",
         "out/SONG.MOD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        Names files;
        for (const std::string& file : c.files) {
            if (file.ends_with('/')) {
                dir.makeDirectory(file.substr(0, file.size() - 1));
            } else {
                dir.writeFile(file, tunes.module);
                files.push_back(file);
            }
        }
        Names args = c.args;
        for (std::string& arg : args) {
            if (arg.starts_with("{DIR}")) {
                arg = dir.path() + arg.substr(5);
            }
        }
        const ProcessResult result = runIn(dir.at(c.where), args, c.keys);
        EXPECT_EQ(result.exitStatus, 0) << result.out << result.err;
        EXPECT_TRUE(dir.readFile(c.swapped) == tunes.swapped) << c.swapped;
        for (const std::string& file : files) {
            if (file != c.swapped) {
                EXPECT_TRUE(dir.readFile(file) == tunes.module) << file << " changed";
            }
        }
    }
}

// A socket in the run's directory, made by binding one.
bool makeSocket(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (fd < 0 || path.size() >= sizeof address.sun_path) {
        return false;
    }
    path.copy(address.sun_path, path.size());
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

// A final name that can never be had ends the run when the work file is
// made, with its own message, before any pattern is written.
TEST(OutputNames, NamesThatCanNeverBeHadEndTheRunBeforeAnyWork) {
    const Tunes tunes;
    struct Case {
        const char* what;
        std::string output;
        std::string_view line;
    };
    const Case cases[] = {
        {"a directory", "OUT.MOD", testing::kAccessErrorLine},
        {"a FIFO", "PIPE.MOD", testing::kAccessErrorLine},
        {"a socket", "SOCK.MOD", testing::kAccessErrorLine},
        {"a component too long", std::string(300, 'x'), kBadNameLine},
        {"a path too long", std::string(PATH_MAX, 'y'), kBadNameLine},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.writeFile("SONG.MOD", tunes.module);
        dir.makeDirectory("OUT.MOD");
        dir.makeFifo("PIPE.MOD");
        if (!makeSocket(dir.at("SOCK.MOD"))) {
            GTEST_SKIP() << "no socket can be made here";
        }
        const ProcessResult result = runIn(dir.path(), {"song", c.output, "1", "4"});
        EXPECT_EQ(result.exitStatus, 1) << result.out;
        EXPECT_EQ(lastLine(result.out), c.line) << result.out;
        EXPECT_EQ(result.out.find("Current Pattern"), std::string::npos) << "patterns were written";
        EXPECT_TRUE(dir.readFile("SONG.MOD") == tunes.module);
        EXPECT_EQ(testing::directoryEntries(dir.path()),
                  (Names{"OUT.MOD", "PIPE.MOD", "SOCK.MOD", "SONG.MOD"}));
        EXPECT_EQ(workFilesIn(dir.path()), Names{});
    }
}

std::string groupNameOf(gid_t gid) {
    const group* entry = ::getgrgid(gid);
    return entry != nullptr ? std::string(entry->gr_name) : std::to_string(gid);
}

struct stat statOf(const std::string& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info;
}

std::string attributeOf(const std::string& path, const char* name) {
    char value[64] = {};
    const ssize_t size = ::getxattr(path.c_str(), name, value, sizeof value);
    return size < 0 ? "" : std::string(value, static_cast<std::size_t>(size));
}

// The replaced file's owner, group, mode and extended attributes stay
// with its name; where the group cannot be kept, no other group gains,
// and a line after the closing line says so whatever the status.
TEST(OutputNames, AReplacedFileKeepsWhatProtectedIt) {
    if (!testing::runningAsRoot()) {
        GTEST_SKIP() << "needs root to give files to other users";
    }
    const Tunes tunes;
    struct Case {
        const char* what;
        bool unprivileged;
        gid_t oldGroup;
        mode_t oldMode;
        gid_t newGroup;
        mode_t newMode;
        std::string err;
    };
    const std::string lost = "quillfern: OLD.MOD: group " + groupNameOf(0) +
                             " could not be kept; the group's permissions were cleared\n";
    const Case cases[] = {
        {"root keeps everything", false, 65534, 0640, 65534, 0640, ""},
        {"a user keeps their own group", true, 65534, 0664, 65534, 0664, ""},
        {"a group the user is not in", true, 0, 0664, 65534, 0604, lost},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        if (const std::string why = testing::whyNobodyCannotReach(dir.path()); !why.empty()) {
            GTEST_SKIP() << why;
        }
        dir.writeFile("SONG.MOD", tunes.module);
        dir.writeFile("OLD.MOD", tunes.other);
        dir.setMode("", 0777);
        ASSERT_EQ(::chown(dir.at("OLD.MOD").c_str(), 65534, c.oldGroup), 0);
        dir.setMode("OLD.MOD", c.oldMode);
        const bool attributes =
            ::setxattr(dir.at("OLD.MOD").c_str(), "user.quillfern", "kept", 4, 0) == 0;
        const ProcessResult result =
            runIn(dir.path(), {"song", "old", "1", "4"}, "y", c.unprivileged);
        EXPECT_EQ(result.exitStatus, 0) << result.out;
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(lastLine(result.out), testing::kClosingLine);
        EXPECT_TRUE(dir.readFile("OLD.MOD") == tunes.swapped);
        const struct stat info = statOf(dir.at("OLD.MOD"));
        EXPECT_EQ(info.st_uid, 65534u);
        EXPECT_EQ(info.st_gid, c.newGroup);
        EXPECT_EQ(info.st_mode & 07777, c.newMode);
        if (attributes) {
            EXPECT_EQ(attributeOf(dir.at("OLD.MOD"), "user.quillfern"), "kept");
        }
        EXPECT_EQ(workFilesIn(dir.path()), Names{});
    }
}

// The whole output of a command, or "" when it cannot be run.
std::string commandOutput(const std::string& command) {
    std::string text;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
            text.append(buffer, n);
        }
        ::pclose(pipe);
    }
    return text;
}

// An access list gives one more user access to the old file; the new one
// keeps it, entry for entry.
TEST(OutputNames, AReplacedFileKeepsItsAccessList) {
    if (std::system("command -v setfacl >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "setfacl is missing (scripts/setup.sh --tests installs acl)";
    }
    const Tunes tunes;
    TempDir dir;
    dir.writeFile("SONG.MOD", tunes.module);
    dir.writeFile("OLD.MOD", tunes.other);
    dir.setMode("OLD.MOD", 0640);
    const std::string old = dir.at("OLD.MOD");
    if (std::system(("setfacl -m u:65534:rw '" + old + "' 2>/dev/null").c_str()) != 0) {
        GTEST_SKIP() << "this file system takes no access lists";
    }
    const std::string before = commandOutput("getfacl -cpn '" + old + "'");
    const ProcessResult result = runIn(dir.path(), {"song", "old", "1", "4"}, "y");
    EXPECT_EQ(result.exitStatus, 0) << result.out;
    EXPECT_TRUE(dir.readFile("OLD.MOD") == tunes.swapped);
    EXPECT_NE(before.find("user:65534:rw-"), std::string::npos) << before;
    EXPECT_EQ(commandOutput("getfacl -cpn '" + old + "'"), before);
}

// The access list's group entry gives the file's own group its rights: a
// new file whose group could not be kept would pass them to another group,
// so the list stays behind with the old group's bits.
TEST(OutputNames, AnAccessListStaysBehindWithAGroupThatCannotBeKept) {
    if (!testing::runningAsRoot()) {
        GTEST_SKIP() << "needs root to run as another user";
    }
    if (std::system("command -v setfacl >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "setfacl is missing (scripts/setup.sh --tests installs acl)";
    }
    const Tunes tunes;
    TempDir dir;
    dir.writeFile("SONG.MOD", tunes.module);
    dir.writeFile("OLD.MOD", tunes.other);
    dir.setMode("", 0777);
    const std::string old = dir.at("OLD.MOD");
    ASSERT_EQ(::chown(old.c_str(), 65534, 0), 0);
    dir.setMode("OLD.MOD", 0664);
    if (std::system(("setfacl -m u:4321:rw,g::rw '" + old + "' 2>/dev/null").c_str()) != 0) {
        GTEST_SKIP() << "this file system takes no access lists";
    }
    const ProcessResult result = runIn(dir.path(), {"song", "old", "1", "4"}, "y", true);
    EXPECT_EQ(result.exitStatus, 0) << result.out;
    EXPECT_NE(result.err.find("could not be kept"), std::string::npos) << result.err;
    EXPECT_TRUE(dir.readFile("OLD.MOD") == tunes.swapped);
    EXPECT_EQ(statOf(old).st_gid, 65534u);
    EXPECT_EQ(statOf(old).st_mode & 07777, 0604u);
    const std::string acl = commandOutput("getfacl -cpn '" + old + "'");
    EXPECT_EQ(acl.find("user:4321"), std::string::npos) << acl;
    EXPECT_NE(acl.find("group::---"), std::string::npos) << acl;
}

// Read-only means no write access: a user's read-only file is not replaced,
// and the run says so before anything is written; root replaces it.
TEST(OutputNames, AReadOnlyFileIsReplacedOnlyByRoot) {
    if (!testing::runningAsRoot()) {
        GTEST_SKIP() << "needs root to run as another user";
    }
    const Tunes tunes;
    for (bool unprivileged : {true, false}) {
        SCOPED_TRACE(unprivileged ? "a user" : "root");
        TempDir dir;
        if (const std::string why = testing::whyNobodyCannotReach(dir.path()); !why.empty()) {
            GTEST_SKIP() << why;
        }
        dir.writeFile("SONG.MOD", tunes.module);
        dir.writeFile("OLD.MOD", tunes.other);
        dir.setMode("", 0777);
        ASSERT_EQ(::chown(dir.at("OLD.MOD").c_str(), 65534, 65534), 0);
        dir.setMode("OLD.MOD", 0444);
        const ProcessResult result =
            runIn(dir.path(), {"song", "old", "1", "4"}, "y", unprivileged);
        if (unprivileged) {
            EXPECT_EQ(result.exitStatus, 1) << result.out;
            EXPECT_EQ(lastLine(result.out), testing::kAccessErrorLine) << result.out;
            EXPECT_TRUE(dir.readFile("OLD.MOD") == tunes.other);
        } else {
            EXPECT_EQ(result.exitStatus, 0) << result.out;
            EXPECT_TRUE(dir.readFile("OLD.MOD") == tunes.swapped);
            EXPECT_EQ(statOf(dir.at("OLD.MOD")).st_mode & 07777, 0444u);
        }
        EXPECT_EQ(workFilesIn(dir.path()), Names{});
    }
}

}  // namespace
}  // namespace quillfern
