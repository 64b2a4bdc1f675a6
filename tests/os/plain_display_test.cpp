#include "os/plain_display.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "screen/console.h"
#include "screen/plain_text.h"

namespace quillfern {
namespace {

std::string drain(int fd) {
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
        text.append(buffer, std::size_t(n));
    }
    return text;
}

// Two pipes standing in for the output file and the watching terminal.
struct Streams {
    int prompt[2];
    int output[2];
    Streams() {
        EXPECT_EQ(::pipe2(prompt, O_NONBLOCK), 0);
        EXPECT_EQ(::pipe2(output, O_NONBLOCK), 0);
    }
    ~Streams() {
        for (int fd : {prompt[0], prompt[1], output[0], output[1]}) {
            ::close(fd);
        }
    }
};

// Output to a file while the user types the answers: each question shows on
// the watching terminal while its key is awaited, then its answer as the
// screen has it, and nothing else shows there.
TEST(PlainDisplay, AWaitingQuestionIsShownWhereTheUserWatches) {
    Streams streams;
    {
        PlainDisplay display(streams.output[1], streams.prompt[1]);
        Console console;
        console.print("End of something.");
        console.endLine();
        display.present(console);  // no question asked: nothing shows
        console.print("Overwrite /mods/SONG.MOD (Y/n) ? ");
        display.showQuestion(console, 1);
        display.present(console);  // a redraw while the key is awaited
        console.hideCursor();
        console.print("Y");
        console.endLine();
        display.present(console);
        display.finish(console);
    }
    EXPECT_EQ(drain(streams.prompt[0]), "Overwrite /mods/SONG.MOD (Y/n) ? Y\n");
    EXPECT_EQ(drain(streams.output[0]), "End of something.\nOverwrite /mods/SONG.MOD (Y/n) ? Y\n");
}

// A name's characters go out in the character set given, on the watching
// terminal (the rows above the question's own too) and in the output.
TEST(PlainDisplay, CharactersOfNamesInTheCharacterSetGiven) {
    const std::vector<NameCell> name = {NameCell{'?', 0xDC}, NameCell{'?', 0x3A9}, NameCell{'n'}};
    Streams streams;
    {
        PlainDisplay display(streams.output[1], streams.prompt[1],
                             GlyphSet::forCodeset("ISO-8859-1"));
        Console console;
        console.printCells(name);
        console.endLine();
        console.printCells(name);
        console.print(" exists! Overwrite (y/N) ? ");
        display.showQuestion(console, 2);
        console.hideCursor();
        console.print("N");
        display.finish(console);
    }
    EXPECT_EQ(drain(streams.prompt[0]), "\xDC?n\n\xDC?n exists! Overwrite (y/N) ? N\n");
    EXPECT_EQ(drain(streams.output[0]), "\xDC?n\n\xDC?n exists! Overwrite (y/N) ? N\n");
}

// A question of two rows shows both; an answer whose row has scrolled away
// by the time it is shown is still found; a refusal with no line end after
// it is shown when the run ends; without an output file (-q) only the
// questions are written.
TEST(PlainDisplay, QuestionsOfSeveralRowsAndLateAnswersAreShownWhole) {
    Streams streams;
    {
        PlainDisplay display(-1, streams.prompt[1]);
        Console console;
        console.print("Should this MOD file be treated as a 15 samples MOD or ");
        console.endLine();
        console.print("31 samples MOD (1/3/Abort) ? ");
        display.showQuestion(console, 2);
        console.hideCursor();
        console.print("x");
        console.endLine();
        for (int i = 0; i < 30; ++i) {
            console.endLine();
        }
        console.showCursor();
        console.print("OUT.MOD exists! Overwrite (y/N) ? ");
        display.showQuestion(console, 1);
        console.hideCursor();
        console.print("N");
        display.finish(console);
    }
    EXPECT_EQ(drain(streams.prompt[0]),
              "Should this MOD file be treated as a 15 samples MOD or\n"
              "31 samples MOD (1/3/Abort) ? x\n"
              "OUT.MOD exists! Overwrite (y/N) ? N\n");
}

// On the terminal that also gets the text (TERM=dumb) the lines up to each
// question come with it, then its answer, and the end adds the lines after
// them: the terminal holds the text once, as a file would have it.
TEST(PlainDisplay, OnTheTerminalOfTheTextEachLineShowsOnce) {
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_NONBLOCK), 0);
    {
        PlainDisplay display(ends[1], ends[1]);
        Console console;
        console.endLine();
        console.print("Banner");
        console.endLine();
        console.print("Overwrite /mods/SONG.MOD (Y/n) ? ");
        display.showQuestion(console, 1);
        EXPECT_EQ(drain(ends[0]), "\nBanner\nOverwrite /mods/SONG.MOD (Y/n) ? ");
        console.hideCursor();
        console.print("y");
        console.endLine();
        display.present(console);
        console.print("Should this MOD file be treated as a 15 samples MOD or ");
        console.endLine();
        console.print("31 samples MOD (1/3/Abort) ? ");
        console.showCursor();
        display.showQuestion(console, 2);
        EXPECT_EQ(drain(ends[0]),
                  "y\nShould this MOD file be treated as a 15 samples MOD or\n"
                  "31 samples MOD (1/3/Abort) ? ");
        console.hideCursor();
        console.print("3");
        console.endLine();
        for (int i = 0; i < 30; ++i) {
            console.print("work " + std::to_string(i));
            console.endLine();
        }
        console.moveTo(25, 1);
        console.print("row 25");
        display.finish(console);
        const std::string rest = drain(ends[0]);
        EXPECT_TRUE(rest.starts_with("3\nwork 0\n")) << rest;
        EXPECT_EQ(
            "\nBanner\nOverwrite /mods/SONG.MOD (Y/n) ? y\n"
            "Should this MOD file be treated as a 15 samples MOD or\n"
            "31 samples MOD (1/3/Abort) ? " +
                rest,
            renderPlainText(console));
    }
    ::close(ends[0]);
    ::close(ends[1]);
}

// With nobody watching, a question shows nowhere and the output is the
// plain screen alone.
TEST(PlainDisplay, QuestionsWithoutAWatchingTerminalStayInTheOutputOnly) {
    Streams streams;
    {
        PlainDisplay display(streams.output[1]);
        Console console;
        console.print("Overwrite /mods/SONG.MOD (Y/n) ? ");
        display.showQuestion(console, 1);
        console.hideCursor();
        console.print("N");
        console.endLine();
        display.finish(console);
    }
    EXPECT_EQ(drain(streams.prompt[0]), "");
    EXPECT_EQ(drain(streams.output[0]), "Overwrite /mods/SONG.MOD (Y/n) ? N\n");
}

}  // namespace
}  // namespace quillfern
