// One run of the program, from the banner to the closing line.
#pragma once

#include <string>
#include <vector>

namespace quillfern {

struct Platform;

struct RunResult {
    int exitStatus = 0;
    // A line for stderr when a failure outside every trap window ended the
    // run; empty otherwise.
    std::string failureReport;
};

// Runs the whole job on the shell's words (the arguments after the
// program's name). Never exits the process.
RunResult runQuillfern(Platform& platform, const std::vector<std::string>& words);

}  // namespace quillfern
