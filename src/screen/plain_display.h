// The console kept out of sight while the program runs and written as plain
// text at the end, for output that is not a terminal.
#pragma once

#include <string>

#include "core/display.h"
#include "screen/glyph_set.h"

namespace quillfern {

// The text of the cursor's row from column 1 up to the cursor's column:
// what a question shows when it waits.
std::string questionText(const Console& console, const GlyphSet& glyphs = GlyphSet());

class PlainDisplay : public Display {
public:
    // `promptFd`, when not -1, is a terminal the user watches while the
    // output goes elsewhere (`quillfern ... > log.txt`): a question waiting
    // for its key is shown there, so the run does not seem to hang.
    explicit PlainDisplay(int fd = 1, int promptFd = -1, GlyphSet glyphs = GlyphSet())
        : fd_{fd}, promptFd_{promptFd}, glyphs_{std::move(glyphs)} {}

    // A file or pipe gets the final text only.
    void present(const Console& console) override;
    void finish(const Console& console) override;

private:
    int fd_;
    int promptFd_;
    GlyphSet glyphs_;
    bool asking_ = false;
};

}  // namespace quillfern
