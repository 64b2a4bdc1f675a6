// Fails each call of the C library's file functions that a clean run of
// the program makes, one at a time, with every code that call can give,
// and checks each run against the rules of sweep_checks.cpp. A clean run
// of each scenario first counts the calls; the faulted runs never assume
// that they make the same ones, and count which faults fired.
//
//     quillfern_fault_sweep --program PATH --preload PATH [--full] [--jobs N]
//                           [--only TEXT]
//
// --full adds scenarios, faults from a call on, and a second fault in the
// clean-up (scripts/fault_sweep.sh); --only keeps the scenarios whose name
// holds TEXT. Exit status 0 when every run kept
// every rule, 1 otherwise, 77 (a skip) in a sanitizer build.
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <thread>

#include "faults/file_faults/sweep.h"
#include "support/fault_helpers.h"
#include "support/process_runner.h"

namespace {

using namespace quillfern;
using namespace quillfern::sweep;
using quillfern::testing::TempDir;

struct Options {
    std::string program;
    std::string preload;
    bool full = false;
    unsigned jobs = 0;
    std::string only;
};

Options takeOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        const bool hasValue = i + 1 < argc;
        // Both are used from the runs' own directories.
        if (word == "--program" && hasValue) {
            options.program = std::filesystem::absolute(argv[++i]).string();
        } else if (word == "--preload" && hasValue) {
            options.preload = std::filesystem::absolute(argv[++i]).string();
        } else if (word == "--jobs" && hasValue) {
            options.jobs = static_cast<unsigned>(std::stoul(argv[++i]));
        } else if (word == "--only" && hasValue) {
            options.only = argv[++i];
        } else if (word == "--full") {
            options.full = true;
        }
    }
    if (options.jobs == 0) {
        // The CPUs this process may run on (taskset counts), twice over:
        // a run waits for its disk part of the time.
        cpu_set_t cpus;
        CPU_ZERO(&cpus);
        const int count = ::sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 1;
        options.jobs = static_cast<unsigned>(std::max(count, 1)) * 2;
    }
    return options;
}

// One run of the scenario in a fresh directory, with `rules` (none for
// the clean run); the library's log goes to `log`.
struct Run {
    Snapshot before;
    Outcome outcome;
    std::string directory;
    std::string log;
};

Run runOnce(const Options& options, const Scenario& scenario, const std::string& rules,
            const std::string& log, const TempDir& dir) {
    scenario.prepare(dir);
    Run run;
    run.before = snapshotOf(dir.path());
    testing::ProcessRequest request;
    request.program = options.program;
    request.args = scenario.args;
    request.directory = dir.path();
    request.input = scenario.keys;
    request.environment = {"LD_PRELOAD=" + options.preload, "QUILLFERN_FAULT_LOG=" + log,
                           "QUILLFERN_FAULTS=" + rules};
    request.timeout = std::chrono::seconds(20);
    const testing::ProcessResult result = testing::runProcess(request);
    run.outcome.exitStatus = result.started ? result.exitStatus : -1;
    run.outcome.timedOut = result.timedOut;
    run.outcome.err = result.started ? result.err : "not started: " + result.error;
    run.outcome.after = snapshotOf(dir.path());
    run.directory = std::filesystem::canonical(dir.path()).string();
    run.log = testing::fileText(log);
    return run;
}

CallCounts countsIn(const std::string& log) {
    CallCounts counts;
    std::istringstream in(log);
    for (std::string word, name; in >> word;) {
        unsigned long count = 0;
        if (word == "calls" && in >> name >> count) {
            counts[name] = count;
        }
    }
    return counts;
}

struct Tally {
    std::size_t runs = 0;
    std::size_t fired = 0;
    std::vector<std::string> broken;
};

// Every case of the scenario, `jobs` at a time, each in its own directory.
Tally sweepCases(const Options& options, const Scenario& scenario, const std::vector<Case>& cases,
                 const Snapshot& before, const Snapshot& clean) {
    Tally tally;
    std::mutex lock;
    std::atomic<std::size_t> next{0};
    TempDir logs;
    auto work = [&] {
        for (std::size_t i; (i = next++) < cases.size();) {
            TempDir dir;
            const std::string log = logs.at("case-" + std::to_string(i) + ".log");
            const Run run = runOnce(options, scenario, cases[i].rules, log, dir);
            const std::string broken = brokenRule(run.outcome, before, clean, run.directory);
            const std::lock_guard<std::mutex> guard(lock);
            ++tally.runs;
            tally.fired += run.log.find("fired ") != std::string::npos ? 1 : 0;
            if (!broken.empty()) {
                tally.broken.push_back(scenario.name + ", " + cases[i].rules + ": status " +
                                       std::to_string(run.outcome.exitStatus) + ": " + broken +
                                       "\n    stderr: " + run.outcome.err);
            }
        }
    };
    std::vector<std::thread> workers;
    for (unsigned j = 0; j < options.jobs; ++j) {
        workers.emplace_back(work);
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    return tally;
}

// The clean run counts the calls; then every case runs.
Tally sweepScenario(const Options& options, const Scenario& scenario) {
    TempDir logs;
    TempDir dir;
    const Run clean = runOnce(options, scenario, "", logs.at("clean.log"), dir);
    const CallCounts counts = countsIn(clean.log);
    if (clean.outcome.exitStatus != 0 || !clean.outcome.err.empty() || counts.empty()) {
        Tally tally;
        tally.broken.push_back(scenario.name + ": the clean run failed (status " +
                               std::to_string(clean.outcome.exitStatus) + ", " +
                               std::to_string(counts.size()) +
                               " functions counted): " + clean.outcome.err);
        return tally;
    }
    Tally tally = sweepCases(options, scenario, casesFor(counts, options.full), clean.before,
                             clean.outcome.after);
    // A library that fails nothing would pass every rule: most faults of
    // a run that repeats the clean run's calls must fire.
    if (tally.fired * 2 < tally.runs) {
        tally.broken.push_back(scenario.name + ": only " + std::to_string(tally.fired) + " of " +
                               std::to_string(tally.runs) + " faults fired");
    }
    return tally;
}

}  // namespace

int main(int argc, char** argv) {
    if (quillfern::testing::kBuiltWithSanitizers) {
        std::puts("fault sweep: skipped: a preload and AddressSanitizer do not mix");
        return 77;
    }
    const Options options = takeOptions(argc, argv);
    if (options.program.empty() || options.preload.empty()) {
        std::fputs(
            "usage: quillfern_fault_sweep --program PATH --preload PATH [--full] "
            "[--jobs N] [--only TEXT]\n",
            stderr);
        return 2;
    }
    const auto started = std::chrono::steady_clock::now();
    Tally total;
    for (const Scenario& scenario : scenarios(options.full)) {
        if (scenario.name.find(options.only) == std::string::npos) {
            continue;
        }
        const Tally tally = sweepScenario(options, scenario);
        std::printf("%s: %zu runs, %zu faults fired, %zu broken\n", scenario.name.c_str(),
                    tally.runs, tally.fired, tally.broken.size());
        for (const std::string& broken : tally.broken) {
            std::printf("  %s\n", broken.c_str());
        }
        total.runs += tally.runs;
        total.fired += tally.fired;
        total.broken.insert(total.broken.end(), tally.broken.begin(), tally.broken.end());
    }
    const auto seconds = std::chrono::duration_cast<std::chrono::duration<double>>(
        std::chrono::steady_clock::now() - started);
    std::printf("fault sweep: %zu runs, %zu faults fired, %zu broken, %.1f s with %u jobs\n",
                total.runs, total.fired, total.broken.size(), seconds.count(), options.jobs);
    return total.broken.empty() ? 0 : 1;
}
