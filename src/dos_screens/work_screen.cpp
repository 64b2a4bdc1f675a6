/*
 * Draws the work screen from top to bottom, each row printed where the cursor stands. The row
 * numbers handed to the helpers place nothing and only choose the left margin's colour, so the
 * order of the calls decides where a row lands. A panel row is 80 columns: 2 of margin, 76 of
 * panel and 2 of shadow, and the strings for it must add up to exactly that. The two name fields
 * are first brought to a fixed width by sourceField and destinationField.
 */
#include "dos_screens/work_screen.h"

#include "core/module_kinds.h"
#include "core/swap_job.h"
#include "dos_screens/number_field.h"
#include "dos_screens/printing.h"
#include "dos_screens/progress.h"
#include "dos_screens/title_art.h"
#include "screen/console.h"
#include "screen/glyphs.h"

namespace quillfern {

namespace {

using namespace glyph;

// Cuts as well as pads: a text longer than the width loses its end, so the columns after it stay
// in place.
std::string padded(std::string text, std::size_t width) {
    text.resize(width, ' ');
    return text;
}

// Columns 1 and 2: blanks on black, light grey on the panel's first row.
void leftMargin(Console& console, int row) { printIn(console, row == 3 ? 7 : 8, 0, "  "); }

// Columns 79 and 80: the right-hand shadow; then the line ends.
void rightShadow(Console& console) {
    printIn(console, 8, 0, std::string{kFullBlock, ' '});
    console.endLine();
}

// A panel row: margin, the 76 columns 3 to 78 in 7 on 1, shadow.
void panelRow(Console& console, int row, const std::string& columns3To78) {
    leftMargin(console, row);
    printIn(console, 7, 1, columns3To78);
    rightShadow(console);
}

// A framed field row: the frame in 7 on 1 around 72 columns in 1 on 7.
void fieldRow(Console& console, int row, const std::string& columns5To76) {
    leftMargin(console, row);
    printIn(console, 7, 1, std::string{' ', kVertical});
    printIn(console, 1, 7, columns5To76);
    printIn(console, 7, 1, std::string{kVertical, ' '});
    rightShadow(console);
}

// A framed field row whose field holds a name: the label, then the name's
// 57 cells.
void nameRow(Console& console, int row, const std::string& label,
             const std::vector<NameCell>& field) {
    leftMargin(console, row);
    printIn(console, 7, 1, std::string{' ', kVertical});
    // The label must be 15 columns wide, as both callers' are, to fill the field's 72 together
    // with the name's 57.
    printIn(console, 1, 7, label);
    console.printCells(field);
    printIn(console, 7, 1, std::string{kVertical, ' '});
    rightShadow(console);
}

// The field's width exactly: blanks added, or the rest cut.
std::vector<NameCell> blanksFor(std::vector<NameCell> cells) {
    cells.resize(kFieldWidth, NameCell{' '});
    return cells;
}

// The progress bar's row: its 70 cells marked as the bar, so that output
// without colours can still tell how far the work got.
void barRow(Console& console, int row) {
    leftMargin(console, row);
    printIn(console, 7, 1, std::string{' ', kVertical});
    // This blank takes column 5, so the bar covers columns 6 to 75, the same cells that
    // showProgress later draws over.
    printIn(console, 1, 7, " ");
    console.setCellRole(CellRole::ProgressBar);
    printIn(console, kBarToDoColours.fg, kBarToDoColours.bg, repeated(70, kSquare));
    console.setCellRole(CellRole::Text);
    printIn(console, 1, 7, " ");
    printIn(console, 7, 1, std::string{kVertical, ' '});
    rightShadow(console);
}

std::string frameBottom() {
    return std::string{' ', kBottomLeft} + repeated(72, kHorizontal) + kBottomRight + ' ';
}

// A frame top with its caption in 9 on 7 from column 36.
void captionRow(Console& console, int row, const std::string& caption) {
    leftMargin(console, row);
    printIn(console, 7, 1, std::string{' ', kTopLeft} + repeated(31, kHorizontal));
    printIn(console, 9, 7, caption);
    // The line so far takes 33 of the 76 columns and the corner and blank take 2, so the 8 of "
    // Source " leave 33 dashes and the 9 of " Process " leave 32.
    printIn(console, 7, 1,
            repeated(76 - 33 - int(caption.size()) - 2, kHorizontal) + kTopRight + ' ');
    rightShadow(console);
}

void drawTitleBlock(Console& console) {
    const auto& art = titleArt();
    printIn(console, 7, 0, "  ");
    printIn(console, 1, 0, repeated(76, kLowerHalf));
    printIn(console, 7, 0, "  ");
    console.endLine();
    panelRow(console, 3, repeated(76, ' '));
    panelRow(console, 4, padded(art[0], 76));

    leftMargin(console, 5);
    printIn(console, 7, 1, padded(art[1], 44));
    printIn(console, 14, 1, padded("Harbenlode", 32));
    rightShadow(console);

    leftMargin(console, 6);
    printIn(console, 7, 1, padded(art[2] + "Version 1.00", 44));
    // Two dots in each of the colours 2 to 15 make 28 columns; with the 44 before and the 4 blanks
    // after, the row comes to 76.
    for (int pair = 0; pair < 14; ++pair) {
        printIn(console, 2 + pair, 1, "..");
    }
    printIn(console, 15, 1, "    ");
    rightShadow(console);
}

void drawNames(Console& console, const SwapJob& job) {
    panelRow(console, 7, std::string{' ', kTopLeft} + repeated(72, kHorizontal) + kTopRight + ' ');
    const NameReader& names = console.nameReader();
    nameRow(console, 8, "      Source : ", sourceField(names.cells(job.input.onDisk)));
    nameRow(console, 9,
            " Destination : ", destinationField(names.cells(job.output.target.shownName)));
    panelRow(console, 10, frameBottom());
}

void drawSong(Console& console, const SwapJob& job) {
    captionRow(console, 11, " Source ");
    const std::string title(job.header.title.begin(), job.header.title.end());
    // The label's 15 columns and the 37 blanks leave 20 for the title, which is therefore not
    // padded here.
    fieldRow(console, 12, "  Song Title : " + title + repeated(37, ' '));
    const std::string length = numberField(unsigned(job.header.songLength));
    // The length and the closing blanks share 7 columns: 128 is shown in 5 and leaves 2 blanks, 5
    // is shown in 3 and leaves 4.
    fieldRow(console, 13,
             " Module Type : " + std::string(kindText(job.header.kind)) +
                 "             Song Length :" + length + "Sequence(s) " +
                 repeated(7 - int(length.size()), ' '));
    panelRow(console, 14, frameBottom());
}

void drawProcess(Console& console, const SwapJob& job) {
    captionRow(console, 15, " Process ");
    const std::string highest = numberField(unsigned(job.header.highestPattern));
    // Only the pattern number is evened out with blanks; the row keeps its 72 columns as long as
    // both track numbers have one digit.
    fieldRow(console, 16,
             " Tracks to swap :" + numberField(unsigned(job.options.trackA)) + "and" +
                 numberField(unsigned(job.options.trackB)) +
                 "         Number of pattern to process :" + highest +
                 repeated(7 - int(highest.size()), ' '));
    barRow(console, 17);
    // The scale's middle stays blank because showProgress writes its status line on this row from
    // column 21.
    fieldRow(console, 18, " 0%" + repeated(64, ' ') + "100% ");
    panelRow(console, 19, frameBottom());
}

void drawNotice(Console& console) {
    panelRow(console, 20, repeated(76, ' '));
    leftMargin(console, 21);
    printIn(console, 7, 1, padded("    Quillfern swaps tracks ", 27));
    printIn(console, 15, 1, padded("of four-track modules; samples stay as they are.", 49));
    rightShadow(console);
    panelRow(console, 22, repeated(76, ' '));
    // The lower shadow starts two columns to the right of the panel's edge and ends at column 79,
    // under the right-hand shadow.
    printIn(console, 8, 0, "    " + repeated(75, kUpperHalf));
    console.endLine();
}

}  // namespace

std::vector<NameCell> sourceField(std::vector<NameCell> cells) {
    // A longer name is cut at the field's end.
    return blanksFor(std::move(cells));
}

std::vector<NameCell> destinationField(std::vector<NameCell> cells) {
    // A name that fits exactly is left whole; this test also ensures that the step back from the
    // end below stays inside the cells.
    if (cells.size() <= kFieldWidth) {
        return blanksFor(std::move(cells));
    }
    // The end of a long name is kept: of 60 cells the first 6 go, and three dots stand before the
    // last 54.
    std::vector<NameCell> field(3, NameCell{'.'});
    field.insert(field.end(), cells.end() - (kFieldWidth - 3), cells.end());
    return field;
}

// The 22 rows must come to rest on rows 2 to 23, since showProgress finds the bar and the status
// line by row number.
void drawWorkScreen(Console& console, const SwapJob& job) {
    drawTitleBlock(console);
    drawNames(console, job);
    drawSong(console, job);
    drawProcess(console, job);
    drawNotice(console);
}

}  // namespace quillfern
