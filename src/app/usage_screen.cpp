/*
 * Prints the syntax help on the console from the cursor down. Both entry points share one usage
 * text: one follows it with the error beep, the other with the option table and no beep. The
 * layout rests on fixed character counts, so the syntax line and the diagram under it must change
 * together.
 */
#include "app/usage_screen.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "app/options.h"
#include "core/platform.h"
#include "screen/beeps_and_answers.h"
#include "screen/console.h"
#include "screen/glyphs.h"
#include "screen/printing.h"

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
    // The carets copy the syntax line's widths: 8 + 10 characters come before the input field,
    // then fields of 16, 19, 7 and 7, two blanks apart.
    printLine(console, repeated(18, ' ') + repeated(16, '^') + "  " + repeated(19, '^') + "  " +
                           repeated(7, '^') + "  " + repeated(7, '^') + " ");
    // A label of 17 characters and 9 of line put the corner at column 27; in the next row 13 + 32
    // put it at 46.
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
// names, then its line of help in a column of its own.
void printOptionsBlock(Console& console) {
    std::vector<std::pair<std::string, std::string>> lines;
    for (const OptionRow& row : optionRows()) {
        // The braces build a string of two characters; parentheses would take '-' as a repeat
        // count.
        lines.emplace_back(std::string{'-', row.letter} + ", --" + row.name, row.help);
    }
    lines.emplace_back("--", "ends the options: a name may begin with -");
    std::size_t width = 0;
    for (const auto& [names, help] : lines) {
        width = std::max(width, names.size());
    }
    console.endLine();
    std::string lead = " Options : ";
    for (const auto& [names, help] : lines) {
        // The longest names get two blanks before their help. As width is the maximum, the
        // unsigned subtraction cannot wrap.
        printLine(console, lead + names + std::string(width + 2 - names.size(), ' ') + help);
        // Blanks of the heading's length keep later rows aligned under the first.
        lead.assign(lead.size(), ' ');
    }
}

}  // namespace

void showUsage(Platform& platform) {
    printUsageScreen(platform.console);
    errorBeep(platform);
}

void showHelp(Platform& platform) {
    printUsageScreen(platform.console);
    printOptionsBlock(platform.console);
}

}  // namespace quillfern
