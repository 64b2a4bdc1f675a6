// A line for stderr as the run leaves it: the file it is about and what it
// says, still in the program's own bytes. The program's main puts it into
// the terminal's characters ("quillfern: PATH: MESSAGE").
#pragma once

#include <string>

namespace quillfern {

struct ReportLine {
    // The file or directory the line is about, as the user can use it
    // (relative when the user's word was, existing parts spelled as on
    // disk): its name's bytes. Empty for a line about no file.
    std::string path;
    // What happened, in code page 437 as the screen's text; empty for no
    // line at all.
    std::string message;

    bool empty() const { return message.empty(); }
    friend bool operator==(const ReportLine&, const ReportLine&) = default;
};

}  // namespace quillfern
