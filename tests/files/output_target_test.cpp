#include "files/output_target.h"

#include <gtest/gtest.h>

#include "files/posix_disk_services.h"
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
        const OutputTarget target = outputTargetFor(disk, c.replaces, c.shownName, c.shownName);
        EXPECT_EQ(target.shownName, c.shownName);
        EXPECT_EQ(target.finalPath, c.finalPath);
        EXPECT_EQ(target.workDirectory, c.workDirectory);
        EXPECT_EQ(target.workFile, "");
    }
}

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

TEST(OutputTarget, OnlyTheWorkFileIsEverRemoved) {
    TempDir dir;
    dir.writeFile("Qlf Fern.MOD", "work");
    dir.writeFile("qlf fern.mod", "the user's");
    PosixDiskServices disk;
    OutputTarget target;
    target.workFile = dir.at("Qlf Fern.MOD");
    removeWorkFile(disk, target);
    EXPECT_FALSE(dir.exists("Qlf Fern.MOD"));
    EXPECT_EQ(target.workFile, "");
    // Once gone, the work file's name never reaches another file.
    target.workFile = dir.at("Qlf Fern.MOD");
    removeWorkFile(disk, target);
    EXPECT_EQ(dir.readFile("qlf fern.mod"), "the user's");
}

}  // namespace
}  // namespace quillfern
