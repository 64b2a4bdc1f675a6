#include "screen/plain_display.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "screen/console.h"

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

// Output to a file while the user types the answers: each question shows on
// the watching terminal while its key is awaited, and nothing else does.
TEST(PlainDisplay, AWaitingQuestionIsShownWhereTheUserWatches) {
    int prompt[2];
    int output[2];
    ASSERT_EQ(::pipe2(prompt, O_NONBLOCK), 0);
    ASSERT_EQ(::pipe2(output, O_NONBLOCK), 0);
    {
        PlainDisplay display(output[1], prompt[1]);
        Console console;
        console.print("End of something.");
        console.endLine();
        display.present(console);  // the cursor shows at column 1: no question
        console.print("Overwrite /mods/SONG.MOD (Y/n) ? ");
        display.present(console);
        display.present(console);  // the same question once only
        console.hideCursor();
        console.print("Y");
        console.endLine();
        display.present(console);
        display.finish(console);
    }
    EXPECT_EQ(drain(prompt[0]), "Overwrite /mods/SONG.MOD (Y/n) ? \n");
    EXPECT_EQ(drain(output[0]), "End of something.\nOverwrite /mods/SONG.MOD (Y/n) ? Y\n");
    for (int fd : {prompt[0], prompt[1], output[0], output[1]}) {
        ::close(fd);
    }
}

}  // namespace
}  // namespace quillfern
