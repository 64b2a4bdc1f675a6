// Listings (-l) by the built program, as a script meets them: stdout a
// file, stdin a pipe, no controlling terminal, the locale set explicitly.
// The listing is the same in every locale but for the characters of
// names; a refusal leaves stdout empty and says why in one stderr line.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "modbuild/module_builder.h"
#include "screen/glyph_set.h"
#include "support/module_compare.h"
#include "support/process_runner.h"
#include "support/temp_dir.h"

namespace quillfern {
namespace {

using namespace std::chrono_literals;
using testing::ProcessRequest;
using testing::ProcessResult;
using testing::TempDir;

const std::string kExample =
    "FERNTUNE.MOD: 31 samples (M.K.), \"Fern Tune\", song length 5, patterns 0 to 4\n"
    "track  side   notes  samples\n"
    "    1  left     109  1 fern bass\n"
    "    2  right     76  2 fern lead\n"
    "    3  right    184  3 fern kick, 4 fern snare, 5 fern hat\n"
    "    4  left      47  6 fern pad\n"
    "No exchange of two tracks changes how the song plays.\n";

// A Startrekker module whose title and names hold control bytes and bytes
// above 127: one note a track, each with its own sample.
std::vector<std::uint8_t> oddNamesModule() {
    modbuild::ModuleRecipe recipe = modbuild::taggedRecipe("FLT4", 1, 0);
    // The count of 9 takes in the literal's closing zero after its eight characters, so the title
    // ends in a blank and a zero byte. The expected listings show neither.
    const std::string title("Odd\x01\x7f\xe9\xb3 ", 9);
    std::copy(title.begin(), title.end(), recipe.title.begin());
    // The first name starts with a terminal colour sequence, which must come out as plain
    // characters. The third is a carriage return and a line feed between blanks: the blanks are
    // trimmed, but the two control bytes must stay and be shown as glyphs.
    const std::string names[] = {"\x1b[31mred", "\xb0\xb1\xb2 shade", " \x0d\x0a ", "Caf\x82"};
    recipe.patterns.assign(1, modbuild::Pattern{});
    for (int track = 0; track < 4; ++track) {
        modbuild::SampleRecipe sample;
        sample.name = names[track];
        sample.data.assign(64, 20);
        recipe.samples.push_back(sample);
        // Track 0 plays in row 0, track 1 in row 1 and so on. Sample numbers count from 1, hence
        // track + 1, and the period of 428 is what makes the cell count as a note.
        modbuild::setCell(recipe.patterns[0], track, track,
                          modbuild::makeCell(track + 1, 428, 0, 0));
    }
    return modbuild::buildModule(recipe);
}

std::string oddListing(const std::string& title, const std::string (&names)[4]) {
    return "ODD.MOD: Startrekker (FLT4), \"" + title +
           "\", song length 1, pattern 0\n"
           "track  side   notes  samples\n"
           "    1  left       1  1 " +
           names[0] + "\n    2  right      1  2 " + names[1] + "\n    3  right      1  3 " +
           names[2] + "\n    4  left       1  4 " + names[3] +
           "\nNo exchange of two tracks changes how the song plays.\n";
}

struct Row {
    const char* what;
    std::vector<std::string> args;
    // Piped to the program's stdin. The FLT4 tag of ODD.MOD raises the Startrekker question, so
    // its listings need an answer: "3" goes on to the listing, "a" stops the run.
    std::string keys;
    std::string locale;
    int exitStatus;
    std::string out;  // exactly
    std::string err;  // exactly
};

TEST(ListingProcess, StdoutHoldsTheListingAloneInEachLocale) {
    const std::string utf8Names[4] = {"\u2190[31mred", "\u2591\u2592\u2593 shade", "\u266a\u25d9",
                                      "Caf\u00e9"};
    const std::string asciiNames[4] = {"?[31mred", "### shade", "??", "Caf?"};
    const std::string utf8Odd = oddListing("Odd\u263a\u2302\u0398\u2502", utf8Names);
    const std::string asciiOdd = oddListing("Odd???|", asciiNames);
    const Row rows[] = {
        {"example, UTF-8", {"-l", "ferntune"}, "", "C.UTF-8", 0, kExample, ""},
        {"example, C", {"ferntune", "--list"}, "", "C", 0, kExample, ""},
        {"example, quiet", {"-ql", "ferntune", "2", "3"}, "", "C.UTF-8", 0, kExample, ""},
        {"names, UTF-8", {"-l", "odd"}, "3", "C.UTF-8", 0, utf8Odd, ""},
        {"names, C", {"-l", "odd"}, "3", "C", 0, asciiOdd, ""},
        {"aborted",
         {"-l", "odd"},
         "a",
         "C.UTF-8",
         1,
         "",
         "quillfern: stopped at the Startrekker question.\n"},
        {"no file", {"-l", "nosuch"}, "", "C", 1, "", "quillfern: nosuch.MOD: No file selected.\n"},
        // Several names: the listings in their order with an empty line
        // between, a file that cannot be listed told on stderr, and the
        // highest status of them all.
        {"two names", {"-l", "ferntune", "odd"}, "3", "C.UTF-8", 0, kExample + "\n" + utf8Odd, ""},
        {"a wildcard, byte order", {"-l", "*"}, "3", "C", 0, kExample + "\n" + asciiOdd, ""},
        {"a missing name among found ones",
         {"-l", "odd", "nosuch", "1", "2", "ferntune"},
         "3",
         "C.UTF-8",
         1,
         utf8Odd + "\n" + kExample,
         "quillfern: nosuch.MOD: No file selected.\n"},
        {"an abort among them",
         {"-l", "f*", "o*", "f*"},
         "a",
         "C",
         1,
         kExample + "\n" + kExample,
         "quillfern: stopped at the Startrekker question.\n"},
        {"no word",
         {"--list"},
         "",
         "C.UTF-8",
         2,
         "",
         "quillfern: the input name is missing (quillfern --help)\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TempDir dir;
        dir.writeFile("FERNTUNE.MOD", testing::fileBytes(std::string(QUILLFERN_SOURCE_DIR) +
                                                         "/examples/FERNTUNE.MOD"));
        dir.writeFile("ODD.MOD", oddNamesModule());
        const std::vector<std::string> before = testing::directoryEntries(dir.path());
        ProcessRequest request;
        request.directory = dir.path();
        request.args = row.args;
        request.input = row.keys;
        request.newSession = true;
        request.environment = {"LC_ALL=" + row.locale, "TERM=xterm"};
        request.timeout = 20s;
        const ProcessResult result = testing::runProcess(request);
        ASSERT_TRUE(result.started) << result.error;
        EXPECT_EQ(result.exitStatus, row.exitStatus);
        EXPECT_EQ(result.out, row.out);
        EXPECT_EQ(result.err, row.err);
        EXPECT_EQ(testing::directoryEntries(dir.path()), before);
    }
}

// The listing's name reads as the screen shows names: in UTF-8 the
// characters the name's bytes make, in the C locale each byte's code page
// 437 glyph in its ASCII look-alike.
TEST(ListingProcess, TheNameReadsAsTheScreenShowsNames) {
    // The literal is in pieces because a hex escape takes in every hex digit that follows: "\xaf"
    // joined to the "c" would be read as one larger number, and so would "\xb8" with the "d".
    const std::string name =
        "\xc3\x9cn\xc3\xaf"
        "c\xc3\xb8"
        "d\xc3\xa9.mod";
    // This is the codeset name glibc reports for the C locale, so the expected name is built with
    // the glyphs the program should choose there.
    const GlyphSet ascii = GlyphSet::forCodeset("ANSI_X3.4-1968");
    std::string asciiName;
    // Each byte is translated by itself, not each character: the first letter, bytes 0xC3 0x9C,
    // yields two look-alikes.
    for (char byte : name) {
        asciiName += ascii.glyph(static_cast<std::uint8_t>(byte));
    }
    for (const auto& [locale, shown] : {std::pair<std::string, std::string>{"C.UTF-8", name},
                                        std::pair<std::string, std::string>{"C", asciiName}}) {
        SCOPED_TRACE(locale);
        TempDir dir;
        dir.writeFile(
            name, testing::fileBytes(std::string(QUILLFERN_SOURCE_DIR) + "/examples/FERNTUNE.MOD"));
        ProcessRequest request;
        request.directory = dir.path();
        request.args = {"-l", name};
        // The example has the M.K. tag and raises no question, so the listing must succeed with no
        // key to read.
        request.inputFromDevNull = true;
        request.environment = {"LC_ALL=" + locale};
        const ProcessResult result = testing::runProcess(request);
        ASSERT_TRUE(result.started) << result.error;
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        // Only the first line holds the file's name, so the comparison stops at the first line
        // end.
        EXPECT_EQ(result.out.substr(0, result.out.find('\n')),
                  shown + ": 31 samples (M.K.), \"Fern Tune\", song length 5, patterns 0 to 4");
    }
}

// Help and a refused option are answered as without -l.
TEST(ListingProcess, HelpAndUnknownOptionsAsWithoutIt) {
    TempDir dir;
    ProcessRequest request;
    request.directory = dir.path();
    request.newSession = true;
    request.environment = {"LC_ALL=C.UTF-8", "TERM=xterm"};
    // Help wins over the listing and over the missing input name: the status is 0, not 2.
    request.args = {"-l", "--help"};
    ProcessResult result = testing::runProcess(request);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_NE(result.out.find(" Options : -h, --help"), std::string::npos);
    EXPECT_NE(result.out.find("-l, --list"), std::string::npos);
    // Letters may share one dash, and the message names just the refused one. The directory is
    // empty, yet the error is about -x and not about a missing "song".
    request.args = {"-lx", "song"};
    result = testing::runProcess(request);
    EXPECT_EQ(result.exitStatus, 2);
    // Unlike a refused listing, which leaves stdout empty, a refused option puts its message on
    // stdout as well as in the single stderr line.
    EXPECT_NE(result.out.find("Unknown option -x."), std::string::npos);
    EXPECT_EQ(result.err, "quillfern: Unknown option -x.\n");
}

}  // namespace
}  // namespace quillfern
