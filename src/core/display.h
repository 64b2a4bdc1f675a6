// Where the console model is shown: a terminal, or nothing until the end.
#pragma once

namespace quillfern {

class Console;

class Display {
public:
    virtual ~Display() = default;
    // Brings what the user sees up to date with the console. Called before
    // the program waits (a key, a tone) and after each progress update.
    virtual void present(const Console& console) = 0;
    // Leaves the final screen for the user once the run has ended.
    virtual void finish(const Console&) {}
};

}  // namespace quillfern
