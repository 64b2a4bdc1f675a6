// The fault sweep: whole runs of the built program with the file-faults
// library preloaded, one failed call each, over every call a clean run
// makes; and what each run must leave behind.
#pragma once

#include <sys/types.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace quillfern::sweep {

using Words = std::vector<std::string>;

// A run's starting point: the files in its directory, its words, its keys.
struct Scenario {
    std::string name;
    Words args;
    std::string keys;
    // Fills the fresh directory the run starts in.
    std::function<void(const testing::TempDir&)> prepare;
};

// The scenarios of the sweep in ctest, or of the fuller one.
std::vector<Scenario> scenarios(bool full);

// How many times each function was called, by the library's names.
using CallCounts = std::map<std::string, unsigned long>;

// One run's faults, in the library's QUILLFERN_FAULTS form.
struct Case {
    std::string rules;
};

// Every call of the clean run, failed with each code that call can give
// (and cut short where it moves bytes); the fuller sweep also fails every
// call from there on and adds a removal that fails throughout.
std::vector<Case> casesFor(const CallCounts& counts, bool full);

// One entry of a directory: its kind ('f', 'd', 'l'), what it holds (a
// link's target), and its permission bits.
struct Entry {
    char kind = 'f';
    std::string content;
    mode_t mode = 0;

    bool operator==(const Entry&) const = default;
};
// Every entry under a directory, by its path relative to it.
using Snapshot = std::map<std::string, Entry>;
Snapshot snapshotOf(const std::string& directory);

// What a run did, as far as the checks need it.
struct Outcome {
    int exitStatus = -1;
    bool timedOut = false;
    std::string err;
    Snapshot after;
};

// "" when the run kept every rule; else the first rule it broke.
// `directory` is the run's directory, as a stderr line names it.
std::string brokenRule(const Outcome& run, const Snapshot& before, const Snapshot& clean,
                       const std::string& directory);

}  // namespace quillfern::sweep
