#pragma once

#include <string>
#include <vector>

namespace quillfern {

struct Platform;

// Prints the 14-line usage screen from the cursor's line down, then sounds
// the error signal.
void showUsage(Platform& platform);

// One option in the help: its names ("-q, --quiet") and what it does.
struct OptionHelp {
    std::string names;
    std::string help;
};

// The usage screen asked for by an option: the same 14 lines, then the
// options, the exit statuses and an example; no signal, since nothing went
// wrong.
void showHelp(Platform& platform, const std::vector<OptionHelp>& options);

}  // namespace quillfern
