// Where the console model is shown: a terminal, or nothing until the end.
#pragma once

namespace quillfern {

class Console;

class Display {
public:
    virtual ~Display() = default;
    // Brings what the user sees up to date with the console, after a
    // progress update. A display may leave out updates that come faster
    // than the eye follows; the next one, or a flush, shows what they did.
    virtual void present(const Console& console) = 0;
    // The same, at once: before the program waits (a key, a tone), so the
    // user sees the question or the message it is about.
    virtual void flush(const Console& console) { present(console); }
    // A question stands at the cursor, its text the `rows` rows up to the
    // cursor, and its key is awaited (or was given by an option). The next
    // present() after the cursor is hidden again follows the answer.
    // Where the console is shown live this is one more drawing, at once.
    virtual void showQuestion(const Console& console, int rows) {
        static_cast<void>(rows);
        flush(console);
    }
    // Leaves the final screen for the user once the run has ended.
    virtual void finish(const Console&) {}
};

}  // namespace quillfern
