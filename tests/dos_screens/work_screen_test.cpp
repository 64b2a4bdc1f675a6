/*
 * Draws the work screen of hand-filled jobs on a Console and reads the cells back: byte, colours,
 * role and, for names, the character. Each test starts from exampleJob, changes the fields it is
 * about and draws with the cursor at row 6; the test that needs a locale's reading of names sets
 * up its own Console first. Rows and columns count from 1. Expected fields include the blanks that
 * fill them, so a field that grows or shrinks shows as a mismatch.
 */
#include "dos_screens/work_screen.h"

#include <gtest/gtest.h>

#include "core/swap_job.h"
#include "dos_screens/title_art.h"
#include "screen/console.h"
#include "support/screen_text.h"

namespace quillfern {
namespace {

using testing::checkCells;

// The count must not be negative: cast to std::size_t it would become a huge length. Callers that
// pad with 57 minus a size therefore need a text of 57 bytes at most.
std::string run(int count, char c) { return std::string(std::size_t(count), c); }

SwapJob exampleJob() {
    SwapJob job;
    job.input.onDisk = "/home/ann/mods/SONG.MOD";
    job.output.name = "Qlf Fern.MOD";
    job.output.target.shownName = job.input.onDisk;
    // The escape sequence and the bell stand in the title so that the cell checks show them kept
    // as glyph bytes, not acted on. The array's remaining bytes are zero, and all 20 are copied.
    const char title[20] = {'F', 'e', 'r', 'n', '\x1b', '[', '2', 'J', '\x07', 0, 0};
    std::copy(std::begin(title), std::end(title), job.header.title.begin());
    job.header.kind = ModuleKind::ThirtyOneSamples;
    job.header.songLength = 12;
    // Row 16 prints this number itself: 7 here, though patterns 0 to 7 are eight.
    job.header.highestPattern = 7;
    job.options.trackA = 1;
    job.options.trackB = 3;
    return job;
}

// Draws from row 6, where the banner and the empty line after the module
// recognition leave the cursor.
Console drawn(const SwapJob& job) {
    Console console;
    // From row 6 the drawing has to end with its first line on row 2, four rows higher, so every
    // expected row is one after scrolling.
    console.moveTo(6, 1);
    drawWorkScreen(console, job);
    return console;
}

// One stretch of cells in a single pair of colours, as long as its text. Cells that no segment
// covers need a check of their own.
struct Segment {
    int row;
    int first;
    std::string text;
    int fg;
    int bg;
};

TEST(WorkScreen, EveryRowCellByCellInItsColours) {
    const SwapJob job = exampleJob();
    const Console screen = drawn(job);
    // The braces make a string of two characters; parentheses would read them as a count and a
    // fill. With 72 lines between two corners and a blank at each end, the frame takes 76 cells,
    // columns 3 to 78.
    const std::string frame = std::string{' ', '\xC0'} + run(72, '\xC4') + "\xD9 ";
    std::string title(job.header.title.begin(), job.header.title.end());
    // A label of 15 cells from column 5 puts the source path at column 20. Its 23 bytes and 34
    // blanks make 57 cells, up to column 76, just before the frame at 77.
    const Segment segments[] = {
        {2, 1, "  ", 7, 0},
        {2, 3, run(76, '\xDC'), 1, 0},
        {2, 79, "  ", 7, 0},
        {3, 1, "  ", 7, 0},
        {3, 3, run(76, ' '), 7, 1},
        {4, 1, "  ", 8, 0},
        {5, 47, "Harbenlode" + run(22, ' '), 14, 1},
        {6, 28, "Version 1.00" + run(7, ' '), 7, 1},
        {6, 75, "    ", 15, 1},
        {7, 3, std::string{' ', '\xDA'} + run(72, '\xC4') + "\xBF ", 7, 1},
        {8, 3, " \xB3", 7, 1},
        {8, 5, "      Source : " + job.input.onDisk + run(57 - int(job.input.onDisk.size()), ' '),
         1, 7},
        {8, 77, "\xB3 ", 7, 1},
        {9, 5, " Destination : " + job.input.onDisk + run(57 - int(job.input.onDisk.size()), ' '),
         1, 7},
        {10, 3, frame, 7, 1},
        {11, 3, std::string{' ', '\xDA'} + run(31, '\xC4'), 7, 1},
        {11, 36, " Source ", 9, 7},
        {11, 44, run(33, '\xC4') + "\xBF ", 7, 1},
        {12, 5, "  Song Title : ", 1, 7},
        {12, 20, title, 1, 7},
        {12, 40, run(37, ' '), 1, 7},
        {13, 5, " Module Type : 31 samples               Song Length : 12 Sequence(s)    ", 1, 7},
        {14, 3, frame, 7, 1},
        {15, 3, std::string{' ', '\xDA'} + run(31, '\xC4'), 7, 1},
        {15, 36, " Process ", 9, 7},
        {15, 45, run(32, '\xC4') + "\xBF ", 7, 1},
        {16, 5, " Tracks to swap : 1 and 3          Number of pattern to process : 7     ", 1, 7},
        {17, 5, " " + run(70, '\xFE') + " ", 1, 7},
        {18, 5, " 0%" + run(64, ' ') + "100% ", 1, 7},
        {19, 3, frame, 7, 1},
        {20, 3, run(76, ' '), 7, 1},
        {22, 3, run(76, ' '), 7, 1},
        {23, 1, "    " + run(75, '\xDF'), 8, 0},
    };
    for (const Segment& s : segments) {
        EXPECT_EQ(checkCells(screen, s.row, s.first, s.text, s.fg, s.bg), "") << "row " << s.row;
    }
    // The shadow on rows 3 to 22; row 23's column 80 is not written.
    for (int row = 3; row <= 22; ++row) {
        EXPECT_EQ(checkCells(screen, row, 79, "\xDB ", 8, 0), "") << "row " << row;
        // Row 3 is left out because its first two cells are still in 7 on 0, which the table above
        // checks; the shadow's colours begin there on row 4.
        if (row > 3) {
            EXPECT_EQ(checkCells(screen, row, 1, "  ", 8, 0), "") << "row " << row;
        }
    }
    // Four blanks and 75 half blocks end at column 79, so column 80 must still equal a default
    // cell.
    EXPECT_EQ(screen.cell(23, 80), Cell{});
    // The colour run of row 6: pairs in 2, 3, ... 15 on blue.
    for (int pair = 0; pair < 14; ++pair) {
        // Pair 0 is columns 47 and 48 in colour 2, pair 13 columns 73 and 74 in colour 15. The
        // four blanks from column 75 are in the table.
        EXPECT_EQ(checkCells(screen, 6, 47 + 2 * pair, "..", 2 + pair, 1), "");
    }
    // Title art in columns 3 to 27, notice line in its two parts.
    for (int row = 4; row <= 6; ++row) {
        EXPECT_EQ(checkCells(screen, row, 3, titleArt()[std::size_t(row - 4)], 7, 1), "");
    }
    // Only the ends of the two parts are probed: the colour has to change between columns 29 and
    // 30. The notice's text is not compared here.
    EXPECT_EQ(screen.cell(21, 3).colours, (Colours{7, 1}));
    EXPECT_EQ(screen.cell(21, 29).colours, (Colours{7, 1}));
    EXPECT_EQ(screen.cell(21, 30).colours, (Colours{15, 1}));
    EXPECT_EQ(screen.cell(21, 78).colours, (Colours{15, 1}));
    // The 22 lines rest on rows 2 to 23 with the cursor below them.
    EXPECT_EQ(screen.cursorRow(), 24);
    EXPECT_EQ(screen.cursorCol(), 1);
    EXPECT_EQ(screen.colours(), (Colours{8, 0}));
}

// The bar's 70 cells, and only they, are marked as the bar: output without
// colours tells by them how far the work got.
TEST(WorkScreen, TheBarCellsAreMarkedAsTheProgressBar) {
    const Console screen = drawn(exampleJob());
    for (int row = 2; row <= 23; ++row) {
        for (int col = 1; col <= kScreenCols; ++col) {
            // Row 17 opens with a blank in column 5, so the 70 blocks run from 6 to 75. The marks
            // are indexed from 0, hence col - 1 below.
            const bool bar = row == 17 && col >= 6 && col <= 75;
            EXPECT_EQ(screen.marks(row)[col - 1].role, bar ? CellRole::ProgressBar : CellRole::Text)
                << row << "," << col;
        }
    }
}

TEST(WorkScreen, FieldsOfEveryWidth) {
    struct Case {
        std::string sourceOnDisk;
        std::string shownName;
        int songLength;
        int highestPattern;
        std::string sourceField;
        std::string destinationField;
        std::string songLengthField;
        std::string highestField;
    };
    // 1 + 51 + 5 bytes fill the field exactly; one more byte forces a cut. The source then loses
    // its last byte, while the destination shows "..." and its last 54 bytes, again 57 cells.
    const std::string fiftySeven = "/" + run(51, 'd') + "/S.MO";
    const std::string fiftyEight = fiftySeven + "D";
    // Numbers start after one blank and the rest of the field is blanks: 19 cells from column 58,
    // 7 from column 70, both ending at column 76 whether the number has one digit or three.
    const Case cases[] = {
        {"/a/S.MOD", "/b/OUT.MOD", 0, 0, "/a/S.MOD", "/b/OUT.MOD", " 0 Sequence(s)     ",
         " 0     "},
        {fiftySeven, "/c/OLD.MOD", 128, 255, fiftySeven, "/c/OLD.MOD", " 128 Sequence(s)   ",
         " 255   "},
        {fiftyEight, fiftyEight, 255, 10, fiftySeven, "..." + fiftyEight.substr(4),
         " 255 Sequence(s)   ", " 10    "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sourceOnDisk);
        SwapJob job = exampleJob();
        job.input.onDisk = c.sourceOnDisk;
        job.output.target.shownName = c.shownName;
        job.header.songLength = c.songLength;
        job.header.highestPattern = c.highestPattern;
        const Console screen = drawn(job);
        const auto field = [](const std::string& text) {
            return text + run(57 - int(text.size()), ' ');
        };
        EXPECT_EQ(checkCells(screen, 8, 20, field(c.sourceField), 1, 7), "");
        EXPECT_EQ(checkCells(screen, 9, 20, field(c.destinationField), 1, 7), "");
        EXPECT_EQ(checkCells(screen, 13, 58, c.songLengthField, 1, 7), "");
        EXPECT_EQ(checkCells(screen, 16, 70, c.highestField, 1, 7), "");
        // The frame cell right after each field shows that a cut or full-width name did not run
        // over it.
        EXPECT_EQ(screen.cell(8, 77).ch, 0xB3);
        EXPECT_EQ(screen.cell(9, 77).ch, 0xB3);
    }
}

// Columns 20 to 76 of a field row hold these cells, then blanks, in 1 on
// 7; "" when they do.
std::string fieldMismatch(const Console& screen, int row, std::vector<NameCell> cells) {
    // This pads a short expectation, but would also cut one longer than 57 without a word, so the
    // cases must not exceed the field.
    cells.resize(57, NameCell{' '});
    for (int i = 0; i < 57; ++i) {
        const Cell& got = screen.cell(row, 20 + i);
        const NameCell& want = cells[std::size_t(i)];
        // A cell with a character carries "?" as its byte, so {'?', 0xFC} wants both "?" and
        // U+00FC. With character 0 the byte itself is the glyph.
        const std::uint8_t byte = want.character == 0 ? want.byte : std::uint8_t{'?'};
        if (got.ch != byte || got.character != want.character || got.colours != Colours{1, 7}) {
            return "row " + std::to_string(row) + " column " + std::to_string(20 + i) + ": 0x" +
                   std::to_string(got.ch) + " U+" + std::to_string(got.character) + ", want 0x" +
                   std::to_string(byte) + " U+" + std::to_string(want.character);
        }
    }
    return "";
}

// Makes one cell per byte, so it suits plain ASCII only; a UTF-8 sequence would become several
// cells.
std::vector<NameCell> asciiCells(const std::string& text) {
    std::vector<NameCell> cells;
    for (char c : text) {
        cells.push_back(NameCell{static_cast<std::uint8_t>(c)});
    }
    return cells;
}

std::vector<NameCell> operator+(std::vector<NameCell> a, const std::vector<NameCell>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// In a UTF-8 locale a name shows as its characters, one cell each, "?"
// for a control, a combining and a wide one, and its code page 437 glyph
// for a byte that is no UTF-8. The fields count cells, so a long name is
// cut between two characters: the source after its first 57, the
// destination before its last 54.
TEST(WorkScreen, NamesShowAsTheLocaleReadsThemAndAreCutBetweenCharacters) {
    const std::optional<NameReader> utf8 = NameReader::forLocaleNamed("C.UTF-8");
    if (!utf8) {
        GTEST_SKIP() << "the locale C.UTF-8 is not installed";
    }
    const NameCell u{'?', 0xFC};  // ü
    // 61 characters in 121 bytes. Counted in cells, the source keeps "/" and 56 letters; a cut
    // after 57 bytes would keep only 28 letters.
    std::string longName = "/";
    for (int i = 0; i < 60; ++i) {
        longName += "\xC3\xBC";
    }
    struct Case {
        const char* what;
        std::string path;
        std::vector<NameCell> source;
        std::vector<NameCell> destination;
    };
    const std::vector<NameCell> unicode =
        asciiCells("/m/") + std::vector<NameCell>{{'?', 0xDC}, {'n'}, {'?', 0xEF}, {'c'},
                                                  {'?', 0xF8}, {'d'}, {'?', 0xE9}} +
        asciiCells(" song.MOD");
    // The four "?" are the combining accent, the wide character, the escape and the bell. The
    // bytes 0x9B and 0xFE are no UTF-8 and stay as glyphs.
    const std::vector<NameCell> hostile =
        asciiCells("/m/e") + std::vector<NameCell>(4, NameCell{'?'}) +
        std::vector<NameCell>{{0x9B}, {0xFE}} + asciiCells(".MOD");
    // The first path's literal is split because a hex escape takes in every hex digit that
    // follows, and the letters "c" and "d" would join it.
    const Case cases[] = {
        {"characters",
         "/m/\xC3\x9Cn\xC3\xAF"
         "c\xC3\xB8"
         "d\xC3\xA9 song.MOD",
         unicode, unicode},
        {"combining, wide, controls, no UTF-8", "/m/e\xCC\x81\xE6\x9B\xB2\x1B\x07\x9B\xFE.MOD",
         hostile, hostile},
        {"longer than the field", longName, asciiCells("/") + std::vector<NameCell>(56, u),
         asciiCells("...") + std::vector<NameCell>(54, u)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SwapJob job = exampleJob();
        job.input.onDisk = c.path;
        job.output.target.shownName = c.path;
        Console screen;
        // The reader has to be in place before the drawing, which turns the names into cells. The
        // helper drawn() makes its own Console and so cannot serve here.
        screen.readNamesWith(*utf8);
        screen.moveTo(6, 1);
        drawWorkScreen(screen, job);
        EXPECT_EQ(fieldMismatch(screen, 8, c.source), "");
        EXPECT_EQ(fieldMismatch(screen, 9, c.destination), "");
        for (int row : {8, 9}) {
            EXPECT_EQ(screen.cell(row, 77), (Cell{0xB3, {7, 1}}));
            EXPECT_EQ(screen.cell(row, 79), (Cell{0xDB, {8, 0}}));
        }
    }
    // The title is bytes of the module: code page 437, whatever the locale.
    SwapJob job = exampleJob();
    // The same two bytes that give one cell in a path must give two here. Copying exactly two
    // leaves out the literal's terminator, and the rest of the example title stays.
    const char title[] = "\xC3\x9C";
    std::copy_n(title, 2, job.header.title.begin());
    Console screen;
    screen.readNamesWith(*utf8);
    screen.moveTo(6, 1);
    drawWorkScreen(screen, job);
    EXPECT_EQ(screen.cell(12, 20), (Cell{0xC3, {1, 7}}));
    EXPECT_EQ(screen.cell(12, 21), (Cell{0x9C, {1, 7}}));
}

TEST(WorkScreen, KindTextsAndTracksLowerFirst) {
    // The kind, not the tag, chooses the text: a Startrekker module read
    // in the 15-sample layout shows its own kind.
    struct Case {
        // Used only to label a failure: it is never put into the job, so the text can come from
        // the kind alone.
        std::string tag;
        ModuleKind kind;
        std::string text;
    };
    const Case cases[] = {
        {"M.K.", ModuleKind::ThirtyOneSamples, "31 samples  "},
        {"M!K!", ModuleKind::ThirtyOneSamples, "31 samples  "},
        {"FLT4", ModuleKind::Startrekker, "Startrekker "},
        {"FLT8", ModuleKind::Startrekker, "Startrekker "},
        {"15SM", ModuleKind::FifteenSamples, "15 samples  "},
    };
    for (const Case& c : cases) {
        SwapJob job = exampleJob();
        job.header.kind = c.kind;
        job.options.trackA = 2;
        job.options.trackB = 4;
        const Console screen = drawn(job);
        EXPECT_EQ(checkCells(screen, 13, 20, c.text, 1, 7), "") << c.tag;
        EXPECT_EQ(checkCells(screen, 16, 22, " 2 and 4 ", 1, 7), "");
    }
}

}  // namespace
}  // namespace quillfern
