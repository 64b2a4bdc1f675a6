// The console kept out of sight while the program runs and written as plain
// text at the end, for output that is not a terminal.
#pragma once

#include <string>

#include "core/display.h"

namespace quillfern {

// The text of `row` from column 1 up to the cursor's column, as UTF-8:
// what a question shows when it waits.
std::string questionText(const Console& console);

class PlainDisplay : public Display {
public:
    // `promptFd`, when not -1, is a terminal the user watches while the
    // output goes elsewhere (`quillfern ... > log.txt`): a question waiting
    // for its key is shown there, so the run does not seem to hang.
    explicit PlainDisplay(int fd = 1, int promptFd = -1) : fd_{fd}, promptFd_{promptFd} {}

    // A file or pipe gets the final text only.
    void present(const Console& console) override;
    void finish(const Console& console) override;

private:
    int fd_;
    int promptFd_;
    bool asking_ = false;
};

}  // namespace quillfern
