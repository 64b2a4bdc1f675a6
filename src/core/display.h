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
    // A question stands at the cursor, its text the `rows` rows up to the
    // cursor, and its key is awaited (or was given by an option). The next
    // present() after the cursor is hidden again follows the answer.
    // Where the console is shown live this is one more present().
    virtual void showQuestion(const Console& console, int rows) {
        static_cast<void>(rows);
        present(console);
    }
    // Leaves the final screen for the user once the run has ended.
    virtual void finish(const Console&) {}
};

}  // namespace quillfern
