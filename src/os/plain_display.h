// The console kept out of sight while the program runs and written as plain
// text at the end, for output that is not a terminal.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "core/display.h"
#include "screen/glyph_set.h"

namespace quillfern {

class PlainDisplay : public Display {
public:
    // `fd` receives the final text; -1 for none (-q). `promptFd`, when not
    // -1, is a terminal the user watches while the output goes elsewhere
    // (`quillfern ... > log.txt`, or -q): each question is shown there as
    // plain lines, then its answer as the screen has it, so the run never
    // seems to hang. When both are the same terminal (TERM=dumb), the lines
    // up to each question are shown with it and the end adds the rest, so
    // that every line, each question and its answer among them, shows once.
    explicit PlainDisplay(int fd = 1, int promptFd = -1, GlyphSet glyphs = GlyphSet())
        : fd_{fd},
          promptFd_{promptFd},
          oneStream_{fd >= 0 && fd == promptFd},
          glyphs_{std::move(glyphs)} {}

    void present(const Console& console) override;
    void showQuestion(const Console& console, int rows) override;
    // A file or pipe gets the final text only.
    void finish(const Console& console) override;

private:
    // The question's row counted from the first row the console ever had
    // (rows that scrolled off included), and the column of its answer.
    struct AskedQuestion {
        std::size_t row;
        int answerCol;
    };
    void showAnswer(const Console& console);
    std::string questionLines(const Console& console, int rows) const;

    int fd_;
    int promptFd_;
    bool oneStream_;
    GlyphSet glyphs_;
    std::optional<AskedQuestion> asked_;
    // The rows, counted from the first, that the questions have shown
    // whole with their answers.
    std::size_t shownRows_ = 0;
};

}  // namespace quillfern
