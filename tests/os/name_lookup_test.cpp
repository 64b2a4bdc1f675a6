/*
 * Exercises name lookup that disregards ASCII case: wildcard matching, name comparison, and the
 * resolving of whole paths against real directories. The first two work on plain strings; the
 * NameResolution tests fill a TempDir, ask for a path in some spelling and compare the code, the
 * exists flag and the spelled path that come back. An exact name is preferred, otherwise the first
 * match in byte order, where uppercase ASCII letters sort before lowercase ones. A directory
 * chosen early in a path is not given up when the last name is missing in it.
 */
#include "os/name_lookup.h"

#include <gtest/gtest.h>

#include <string>

#include "support/temp_dir.h"

namespace quillfern {
namespace {

using testing::CurrentDirectoryScope;
using testing::TempDir;

TEST(NameLookup, WildcardsMatchAsInTheShellWithoutRegardToCase) {
    struct Case {
        std::string pattern;
        std::string name;
        bool matches;
    };
    // A star may have to give back characters: for "*AB" on "aab" it must take one "a" before "ab"
    // fits the end. "*A*A*A" fails on "aaaaab" because the last A has to be the name's last
    // character. Brackets stand for themselves, and "*.*" needs a real dot.
    const Case cases[] = {
        {"*", "song.mod", true},
        {"*", ".hidden", true},
        {"*", "", true},
        {"S*", "song.mod", true},
        {"S*", "tune.mod", false},
        {"S*.MOD", "song.mod", true},
        {"S*.MOD", "song.nst", false},
        {"S*.MOD", "song.mod.bak", false},
        {"?ONG.MOD", "Song.Mod", true},
        {"?ONG.MOD", "ong.mod", false},
        {"SONG?", "song", false},
        {"*.*", "readme", false},
        {"*.*", "a.b", true},
        {"A*B*C", "axxbyyc", true},
        {"A*B*C", "axxbyy", false},
        {"*AB", "aab", true},
        {"*A*A*A", "aaaaab", false},
        {"SONG.MOD", "song.mod", true},
        {"SONG.MOD", "song.mo", false},
        {"", "", true},
        {"", "a", false},
        {"[A]", "[a]", true},
        {"[A]", "a", false},
        {"\xC9T\xC9.MOD", "\xE9t\xE9.mod", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(matchesWildcard(c.pattern, c.name), c.matches)
            << "pattern \"" << c.pattern << "\" name \"" << c.name << "\"";
    }
}

TEST(NameLookup, OnlyAsciiLettersAreFolded) {
    EXPECT_TRUE(equalsIgnoringCase("SONG_1.MOD", "song_1.mod"));
    EXPECT_TRUE(equalsIgnoringCase("AZ", "az"));
    // Neighbours of the letters differ by the same bit as upper and lower case.
    EXPECT_FALSE(equalsIgnoringCase("@", "`"));
    // 0x5B and 0x7B differ just by 0x20, so folding by that bit without a range check for letters
    // would make them equal.
    EXPECT_FALSE(equalsIgnoringCase("[", "{"));
    EXPECT_FALSE(equalsIgnoringCase("^", "~"));
    EXPECT_FALSE(equalsIgnoringCase("\xC0", "\xE0"));
    EXPECT_FALSE(equalsIgnoringCase("SONG", "SONGS"));
}

class NameResolution : public ::testing::Test {
protected:
    TempDir dir;
};

TEST_F(NameResolution, ExactNameWinsElseFirstInByteOrder) {
    dir.writeFile("song.mod", "lower");
    dir.writeFile("Song.Mod", "mixed");
    dir.writeFile("SONG.MOD", "upper");
    struct Case {
        std::string asked;
        std::string found;
    };
    // "sONG.mOD" has no exact match. "SONG.MOD" comes before "Song.Mod" because at the second byte
    // O is 0x4F and o is 0x6F.
    const Case cases[] = {
        {"SONG.MOD", "SONG.MOD"},
        {"song.mod", "song.mod"},
        {"Song.Mod", "Song.Mod"},
        {"sONG.mOD", "SONG.MOD"},
    };
    for (const Case& c : cases) {
        const ResolvedName resolved = resolveName(dir.at(c.asked));
        EXPECT_EQ(resolved.code, file_error::kNone) << c.asked;
        EXPECT_TRUE(resolved.exists) << c.asked;
        EXPECT_EQ(resolved.path(), dir.at(c.found)) << c.asked;
    }
}

TEST_F(NameResolution, DirectoriesAreFoundAmongDirectoriesOnly) {
    dir.writeFile("MODS", "a file, not a directory");
    dir.makeDirectory("mods");
    dir.makeDirectory("mods/deep");
    dir.writeFile("mods/deep/tune.mod", "x");
    dir.makeDirectory("real");
    dir.writeFile("real/in.mod", "x");
    dir.makeSymlink("real", "Linked");

    // The plain file MODS matches exactly, but a directory part is sought among directories alone,
    // so mods is taken.
    EXPECT_EQ(resolveName(dir.at("MODS/DEEP/TUNE.MOD")).path(), dir.at("mods/deep/tune.mod"));
    // A link to a directory counts as one, and the path keeps the link's name, not its target's.
    EXPECT_EQ(resolveName(dir.at("LINKED/IN.MOD")).path(), dir.at("Linked/in.mod"));

    std::string resolved;
    EXPECT_EQ(resolveDirectory(dir.at("MODS/DEEP"), resolved), file_error::kNone);
    EXPECT_EQ(resolved, dir.at("mods/deep/"));
    EXPECT_EQ(resolveDirectory("/", resolved), file_error::kNone);
    EXPECT_EQ(resolved, "/");
}

TEST_F(NameResolution, FirstDirectoryInByteOrderIsTakenEvenWhenTheFileIsInTheOther) {
    dir.makeDirectory("Mods");
    dir.makeDirectory("mods");
    dir.writeFile("mods/only.mod", "x");
    const ResolvedName resolved = resolveName(dir.at("MODS/ONLY.MOD"));
    EXPECT_EQ(resolved.code, file_error::kNone);
    EXPECT_FALSE(resolved.exists);
    EXPECT_EQ(resolved.path(), dir.at("Mods/ONLY.MOD"));
}

TEST_F(NameResolution, MissingOrWrongDirectoriesAreReported) {
    dir.writeFile("plain.mod", "x");
    struct Case {
        std::string asked;
        FileErrorCode code;
    };
    const Case cases[] = {
        {"NOWHERE/SONG.MOD", file_error::kPathNotFound},
        {"PLAIN.MOD/SONG.MOD", file_error::kPathNotFound},
        {"NOWHERE/DEEPER/SONG.MOD", file_error::kPathNotFound},
        {std::string(300, 'D') + "/SONG.MOD", file_error::kBadFileName},
        {"SONG.MOD", file_error::kNone},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(resolveName(dir.at(c.asked)).code, c.code) << c.asked;
    }
}

TEST_F(NameResolution, RelativePathsStayRelative) {
    dir.makeDirectory("mods/inner");
    dir.writeFile("mods/song.mod", "x");
    CurrentDirectoryScope inside(dir.at("mods/inner"));

    EXPECT_EQ(resolveName("../SONG.MOD").path(), "../song.mod");
    EXPECT_EQ(resolveName("../../MODS/SONG.MOD").path(), "../../mods/song.mod");
    EXPECT_EQ(resolveName("NEW.MOD").path(), "NEW.MOD");
    EXPECT_EQ(resolveName("./").directory, "./");
}

TEST_F(NameResolution, NewNamesKeepTheirSpellingInTheResolvedDirectory) {
    dir.makeDirectory("mods");
    dir.writeFile("mods/song.mod", "x");
    // The existing song.mod is not taken as a match here: just the directory part is looked up.
    const ResolvedName resolved = resolveNewName(dir.at("MODS/SONG.MOD"));
    EXPECT_EQ(resolved.path(), dir.at("mods/SONG.MOD"));
    EXPECT_FALSE(resolved.exists);
}

TEST_F(NameResolution, DanglingLinksExist) {
    dir.makeSymlink("nowhere", "gone.mod");
    const ResolvedName resolved = resolveName(dir.at("GONE.MOD"));
    EXPECT_TRUE(resolved.exists);
    EXPECT_EQ(resolved.name, "gone.mod");
}

}  // namespace
}  // namespace quillfern
