// The console kept out of sight while the program runs and written as plain
// text at the end, for output that is not a terminal.
#pragma once

#include "screen/display.h"

namespace quillfern {

class PlainDisplay : public Display {
public:
    explicit PlainDisplay(int fd = 1) : fd_{fd} {}

    // Nothing to show until the end: a file or pipe gets the final text only.
    void present(const Console&) override {}
    void finish(const Console& console) override;

private:
    int fd_;
};

}  // namespace quillfern
