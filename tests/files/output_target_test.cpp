/*
 * Checks how an output name becomes an OutputTarget, and how the work file beside it is named and
 * removed. outputTargetFor fills the target from the kind of replacement, the shown name, the
 * typed name and the starting directory; workFilePath, userPathOf and removeWorkFile then work
 * from that target. Most tests use real files and links in a temporary directory through
 * PosixDiskServices, while two put a FaultSeam in front of it to make one disk operation fail. The
 * target carries state between calls: removal clears its workFile, and a lookup may change its
 * replaces.
 */
#include "files/output_target.h"

#include <gtest/gtest.h>

#include "support/fault_seam.h"
#include "support/posix_services.h"
#include "support/temp_dir.h"

namespace quillfern {
namespace {

using testing::TempDir;

TEST(OutputTarget, FinalPathAndWorkDirectoryOfEachKindOfTarget) {
    TempDir dir;
    dir.writeFile("real/OLD.MOD", "old");
    dir.makeDirectory("links");
    dir.makeSymlink(dir.at("real/OLD.MOD"), "links/LINK.MOD");
    PosixDiskServices disk;
    struct Case {
        Replaces replaces;
        std::string shownName;
        std::string finalPath;
        std::string workDirectory;
    };
    // Work directories keep their closing slash, so a file name can be appended directly. A bare
    // NEW.MOD gives an empty directory, which leaves the work file's path relative too.
    const Case cases[] = {
        {Replaces::Nothing, dir.at("out/NEW.MOD"), dir.at("out/NEW.MOD"), dir.at("out/")},
        {Replaces::Nothing, "NEW.MOD", "NEW.MOD", ""},
        // A new name is never resolved: a link there is not followed.
        {Replaces::Nothing, dir.at("links/LINK.MOD"), dir.at("links/LINK.MOD"), dir.at("links/")},
        // A replaced link is replaced where the file it points to lies.
        {Replaces::OtherFile, dir.at("links/LINK.MOD"), dir.at("real/OLD.MOD"), dir.at("real/")},
        {Replaces::Input, dir.at("real/OLD.MOD"), dir.at("real/OLD.MOD"), dir.at("real/")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shownName);
        OutputTarget target;
        // The shown name doubles as the typed one because user directories are not checked here.
        // No work file has been made at this point, so workFile has to come back empty.
        ASSERT_EQ(outputTargetFor(disk, c.replaces, c.shownName, c.shownName, "/none/", target),
                  file_error::kNone);
        EXPECT_EQ(target.shownName, c.shownName);
        EXPECT_EQ(target.finalPath, c.finalPath);
        EXPECT_EQ(target.workDirectory, c.workDirectory);
        EXPECT_EQ(target.workFile, "");
    }
}

// Variant 0 has no number and later ones put theirs before the extension, so 12 gives "Qlf Fern
// 12.MOD". The extension depends on replaces: .MOD when the input itself is replaced, .NST for
// both other kinds.
TEST(OutputTarget, WorkFileNamesAndTheirVariants) {
    OutputTarget target;
    target.workDirectory = "/m/";
    target.replaces = Replaces::Input;
    EXPECT_EQ(workFilePath(target, 0), "/m/Qlf Fern.MOD");
    EXPECT_EQ(workFilePath(target, 12), "/m/Qlf Fern 12.MOD");
    for (Replaces other : {Replaces::OtherFile, Replaces::Nothing}) {
        target.replaces = other;
        EXPECT_EQ(workFilePath(target, 0), "/m/Qlf Fern.NST");
        EXPECT_EQ(workFilePath(target, 1), "/m/Qlf Fern 1.NST");
    }
}

// The lines about a file of the work directory name it the way the user
// can reach it from where the run was started.
TEST(OutputTarget, TheUserReachesTheWorkDirectoryAsTyped) {
    TempDir dir;
    dir.writeFile("mods/OLD.MOD", "old");
    dir.writeFile("real/LINKED.MOD", "old");
    dir.makeSymlink(dir.at("real/LINKED.MOD"), "mods/LINK.MOD");
    dir.makeSymlink("mods", "alias");
    dir.makeDirectory("elsewhere");
    PosixDiskServices disk;
    struct Case {
        const char* what;
        std::string where;  // the current directory, within dir
        Replaces replaces;
        std::string shownName;
        std::string typed;
        std::string userDirectory;
    };
    // The directory's case comes from the disk, not from the typed or shown name: "MODS/new.MOD"
    // yields "mods/". A link used as a directory keeps its own name, "alias/", but a replaced link
    // to a file yields the directory of the file it points to, "real/".
    const Case cases[] = {
        {"a new name in the current directory", "", Replaces::Nothing, "NEW.MOD", "new.MOD", ""},
        {"a new name in a typed directory", "", Replaces::Nothing, "MODS/NEW.MOD", "MODS/new.MOD",
         "mods/"},
        {"through a linked directory", "", Replaces::Nothing, "ALIAS/NEW.MOD", "alias/new.MOD",
         "alias/"},
        {"the default output", "mods", Replaces::Input, "OLD.MOD", "{DIR}/mods/OLD.MOD", ""},
        {"upwards", "elsewhere", Replaces::OtherFile, "../MODS/OLD.MOD", "../mods/old.mod",
         "../mods/"},
        {"a replaced link to another directory", "", Replaces::OtherFile, "MODS/LINK.MOD",
         "mods/LINK.MOD", "real/"},
        {"typed whole", "elsewhere", Replaces::OtherFile, "{DIR}/MODS/OLD.MOD",
         "{DIR}/mods/OLD.MOD", "{DIR}/mods/"},
        {"typed whole under the current directory", "", Replaces::OtherFile, "{DIR}/ALIAS/OLD.MOD",
         "{DIR}/alias/OLD.MOD", "{DIR}/alias/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Puts the temporary directory's path in place of a leading "{DIR}", which is five
        // characters long. Other strings pass unchanged, including the empty user directory.
        auto withDir = [&](std::string text) {
            if (text.starts_with("{DIR}")) {
                text = dir.path() + text.substr(5);
            }
            return text;
        };
        const std::string where = c.where.empty() ? dir.path() : dir.at(c.where);
        // Must stand before the lookup, since the relative names in the table are resolved against
        // the current directory.
        testing::CurrentDirectoryScope scope(where);
        OutputTarget target;
        // The last argument is true only for the "typed whole" cases. It keeps the user directory
        // absolute even under the current directory; the default output, also absolute but without
        // it, gets an empty one.
        ASSERT_EQ(
            outputTargetFor(disk, c.replaces, withDir(c.shownName), withDir(c.typed), where + "/",
                            target, std::string(c.what).starts_with("typed whole")),
            file_error::kNone);
        EXPECT_EQ(target.userDirectory, withDir(c.userDirectory));
        // The work directory's prefix is exchanged for the user directory, so with the replaced
        // link the result is "real/Qlf Fern.NST".
        EXPECT_EQ(userPathOf(target, target.workDirectory + "Qlf Fern.NST"),
                  withDir(c.userDirectory) + "Qlf Fern.NST");
    }
}

// A lookup that fails is never taken for a name that names nothing.
TEST(OutputTarget, AFailedLookupIsCarriedUp) {
    TempDir dir;
    dir.writeFile("OLD.MOD", "old");
    PosixDiskServices posix;
    FaultSeam disk(posix);
    disk.failOn(DiskOperation::RealPath, file_error::kDeviceIo);
    OutputTarget target;
    EXPECT_EQ(outputTargetFor(disk, Replaces::OtherFile, dir.at("OLD.MOD"), dir.at("OLD.MOD"), "/",
                              target),
              file_error::kDeviceIo);
    // A replaced file that has gone since, or whose link leads nowhere, is
    // made as a new one: nothing at its name is ever replaced.
    dir.makeSymlink("NOWHERE.MOD", "DANGLING.MOD");
    // Success is not enough here: replaces must drop from OtherFile to Nothing, and the dangling
    // link's finalPath stays the link's own name rather than NOWHERE.MOD.
    for (const char* name : {"GONE.MOD", "DANGLING.MOD"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(
            outputTargetFor(disk, Replaces::OtherFile, dir.at(name), dir.at(name), "/", target),
            file_error::kNone);
        EXPECT_EQ(target.finalPath, dir.at(name));
        EXPECT_EQ(target.replaces, Replaces::Nothing);
    }
    // A link that points at itself is there: its lookup failing is no
    // absence.
    dir.makeSymlink("LOOP.MOD", "LOOP.MOD");
    EXPECT_EQ(outputTargetFor(disk, Replaces::OtherFile, dir.at("LOOP.MOD"), dir.at("LOOP.MOD"),
                              "/", target),
              file_error::kLinkLoop);
}

TEST(OutputTarget, OnlyTheWorkFileIsEverRemoved) {
    TempDir dir;
    dir.writeFile("Qlf Fern.MOD", "work");
    // The two names differ only in case, so the test needs a file system that tells them apart.
    dir.writeFile("qlf fern.mod", "the user's");
    PosixDiskServices disk;
    OutputTarget target;
    target.workFile = dir.at("Qlf Fern.MOD");
    std::string reason;
    EXPECT_TRUE(removeWorkFile(disk, target, reason));
    EXPECT_FALSE(dir.exists("Qlf Fern.MOD"));
    EXPECT_EQ(target.workFile, "");
    // Once gone, the work file's name never reaches another file.
    target.workFile = dir.at("Qlf Fern.MOD");
    // A work file that is already missing counts as removed, so the call still returns true.
    EXPECT_TRUE(removeWorkFile(disk, target, reason));
    EXPECT_EQ(dir.readFile("qlf fern.mod"), "the user's");
}

TEST(OutputTarget, AWorkFileThatCannotBeRemovedSaysWhy) {
    TempDir dir;
    dir.writeFile("Qlf Fern.MOD", "work");
    PosixDiskServices posix;
    FaultSeam disk(posix);
    disk.failOn(DiskOperation::DeleteFile, file_error::kDeviceIo);
    OutputTarget target;
    target.workFile = dir.at("Qlf Fern.MOD");
    std::string reason;
    EXPECT_FALSE(removeWorkFile(disk, target, reason));
    EXPECT_EQ(reason, "injected fault (code 57)");
    EXPECT_TRUE(dir.exists("Qlf Fern.MOD"));
    // The name is cleared even though the file remains, so a caller that wants to report the path
    // must copy it before the call.
    EXPECT_EQ(target.workFile, "");
}

}  // namespace
}  // namespace quillfern
