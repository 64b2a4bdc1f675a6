// Where the console model is shown: a terminal, or nothing until the end.
#pragma once

namespace quillfern {

class Console;

class Display {
public:
    virtual ~Display() = default;
    // A progress update stands in the console. A display may hold it back,
    // since updates made with no wait between them cannot all be seen;
    // what it holds back is never lost: it is drawn before the next call
    // that may block (see beforeBlocking), a question, a tone or the end.
    virtual void present(const Console& console) = 0;
    // A call that may block comes next (a file operation on a slow stick
    // or a network share, a sync, a rename): what was held back is drawn
    // now, however little time has passed since the last drawing, so the
    // screen never stands on an old state while the program waits.
    virtual void beforeBlocking(const Console&) {}
    // Everything, at once: before the program waits (a key, a tone), so the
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
