// Where the output goes, settled once when the output's name is settled and
// read by every later step: the free-space check, the work file's creation,
// the work screen, finishing and discarding.
#pragma once

#include <string>

namespace quillfern {

// What the finished output takes the place of.
enum class Replaces {
    Nothing,    // a new file
    Input,      // the input module itself
    OtherFile,  // another existing file the user agreed to replace
};

struct OutputTarget {
    // The name the Destination line of the work screen shows: the input,
    // the replaced file or the new name, as the user's words gave it.
    std::string shownName;
    // Where the output finally stands; a replaced file is named with its
    // symbolic links followed, so a link stays a link and the file it
    // points to is the one replaced.
    std::string finalPath;
    Replaces replaces = Replaces::Nothing;
    // The directory the work file is made in, beside finalPath: "" for the
    // current directory, else with a closing '/'.
    std::string workDirectory;
    // The same directory as the user can reach it, for the lines that name
    // a file in it: through the directory the user typed, spelled as on
    // disk, when that is the same one; else, where the user typed none or
    // a relative one, relative to the current directory where it lies
    // inside it; else whole.
    std::string userDirectory;
    // The exact name of the work file from its creation until it stands
    // under finalPath: what an incomplete run removes.
    std::string workFile;
};

}  // namespace quillfern
