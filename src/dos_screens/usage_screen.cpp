#include "dos_screens/usage_screen.h"

#include <string>
#include <vector>

#include "core/platform.h"
#include "dos_screens/beeps_and_answers.h"
#include "dos_screens/printing.h"
#include "screen/console.h"
#include "screen/glyphs.h"

namespace quillfern {

namespace {

using glyph::repeated;
constexpr char kLine = glyph::kHorizontal;
constexpr char kCorner = glyph::kBottomRight;
constexpr char kBar = glyph::kVertical;
constexpr char kTee = glyph::kUpTee;

// The diagram under the syntax line: each corner or bar points up to the
// field it explains, at columns 27, 46, 61 and 70.
void printDiagram(Console& console) {
    printLine(console, repeated(18, ' ') + repeated(16, '^') + "  " + repeated(19, '^') + "  " +
                           repeated(7, '^') + "  " + repeated(7, '^') + " ");
    printLine(console, " File to process " + repeated(9, kLine) + kCorner + repeated(18, ' ') +
                           kBar + repeated(14, ' ') + kBar + repeated(8, ' ') + kBar);
    printLine(console, " Output file " + repeated(32, kLine) + kCorner + repeated(14, ' ') + kBar +
                           repeated(8, ' ') + kBar);
    printLine(console,
              " Tracks to swap " + repeated(44, kLine) + kTee + repeated(8, kLine) + kCorner);
}

void printUsageScreen(Console& console) {
    printIn(console, 7, 0, "Usage : ");
    printIn(console, 15, 0, "QUILFERN  ");
    printIn(console, 7, 0, "Input File[.MOD]  [Output File][.MOD]  Track A  Track B ");
    console.endLine();
    printDiagram(console);
    console.endLine();
    printLine(console, " If no Output File is given, the output result will be  written  in  the");
    printLine(console, " current directory.");
    console.endLine();
    printLine(console, " If either the InputFile, Track A or Track B is not given, Quillfern");
    printLine(console, " 1.00 will display this help screen. ");
    console.endLine();
    printLine(console, " The extension is optional,  however  if  none  is  specified,  .MOD  is");
    printLine(console, " assumed. Quillfern 1.00 accepts only .MOD and .NST extension.");
}

// The Linux options, below the DOS screen and in its manner: each one's
// names, then its line of help in a column of its own (below them where
// the names are too long for it); then the exit statuses and where to read
// more, and an example.
void printOptionsBlock(Console& console, const std::vector<OptionHelp>& options) {
    constexpr std::size_t kNamesWidth = 13;
    const std::string helpColumn(kNamesWidth + 2, ' ');
    console.endLine();
    std::string lead = " Options : ";
    for (const auto& [names, help] : options) {
        if (names.size() > kNamesWidth) {
            printLine(console, lead + names);
            lead.assign(lead.size(), ' ');
            printLine(console, lead + helpColumn + help);
        } else {
            printLine(console,
                      lead + names + std::string(kNamesWidth + 2 - names.size(), ' ') + help);
        }
        lead.assign(lead.size(), ' ');
    }
    printLine(console,
              " Exit status : 0 done, 1 stopped, 2 wrong command line, 3 failure, 128+N signal");
    printLine(console, " See quillfern(1).");
    console.endLine();
    printLine(console,
              " Example : quillfern -l song          what each track plays, and on which side");
    printLine(console,
              "           quillfern song stereo 1 2  tracks 1 and 2 exchanged into STEREO.MOD");
}

}  // namespace

void showUsage(Platform& platform) {
    printUsageScreen(platform.console);
    errorBeep(platform);
}

void showHelp(Platform& platform, const std::vector<OptionHelp>& options) {
    printUsageScreen(platform.console);
    printOptionsBlock(platform.console, options);
}

}  // namespace quillfern
