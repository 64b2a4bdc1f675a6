#include "support/module_run_check.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <vector>

#include "app/run.h"
#include "support/module_compare.h"
#include "support/open_descriptors.h"
#include "support/posix_services.h"
#include "support/report_text.h"
#include "support/test_rig.h"

namespace quillfern::testing {

namespace {

bool writeModule(const std::string& path, std::span<const std::uint8_t> bytes) {
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    std::size_t done = 0;
    while (fd.get() >= 0 && done < bytes.size()) {
        const ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return fd.get() >= 0 && fd.close() == 0;
}

// The whole file in large reads; empty when it cannot be read.
std::vector<std::uint8_t> readModule(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    std::uint8_t buffer[65536];
    for (ssize_t n; fd.get() >= 0 && (n = ::read(fd.get(), buffer, sizeof buffer)) > 0;) {
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    return bytes;
}

// The whole run, from inside `directory`, and back to where it was.
RunResult runThere(const std::string& directory, std::uint8_t startrekkerKey, TestRig& rig,
                   const std::vector<std::string>& words = {"SONG", "OUT", "1", "3"}) {
    rig.keyboard.type(std::string(1, static_cast<char>(startrekkerKey)));
    UniqueFd previous(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (previous.get() < 0 || ::chdir(directory.c_str()) != 0) {
        RunResult failed;
        failed.exitStatus = -1;
        failed.failureReport = {directory, "cannot be entered"};
        return failed;
    }
    RunResult result = rig.run(words);
    if (::fchdir(previous.get()) != 0) {
        result.failureReport.message += "; cannot go back from " + directory;
    }
    return result;
}

// The output must be the swap of one of the two layouts; the one whose
// expectation differs least late is named when neither matches.
std::string checkOutput(std::span<const std::uint8_t> input, const std::vector<std::uint8_t>& out) {
    std::string differences;
    for (bool fifteen : {false, true}) {
        const PatternStretch stretch = patternStretchOf(input, fifteen);
        const std::vector<std::uint8_t> expected = expectedSwap(input, stretch, 1, 3);
        const std::string difference = firstDifference(expected, out, stretch);
        if (difference.empty()) {
            return "";
        }
        differences +=
            std::string(fifteen ? " 15-sample layout: " : " 31-sample layout: ") + difference + ";";
    }
    return "the output is no swap of the input:" + differences;
}

// The status of a run with -a on the same input, answered alike: every
// pattern the order table names must then be in the file.
int allPatternsStatus(const std::string& directory, std::uint8_t key) {
    TestRig rig;
    const int status = runThere(directory, key, rig, {"-a", "SONG", "OUT", "1", "3"}).exitStatus;
    std::filesystem::remove(directory + "/OUT.MOD");
    return status;
}

// The message of the run's warning that the swap changes how the song
// plays, or empty.
std::string playWarning(const RunResult& run) {
    for (const ReportLine& line : run.warnings) {
        if (line.message.starts_with("the swap changes how the song plays: ")) {
            return line.message;
        }
    }
    return "";
}

// The lines after a listing's table: the pairs whose exchange changes how
// the song plays, or the line that none does, then at most one line of
// what -a would add. `warning` is the completed run's line about tracks
// 1 and 3, or empty; the listing's line for them must say the same, and
// is not compared where the run did not complete.
std::string checkListingTail(const std::vector<std::string>& lines,
                             const std::optional<std::string>& warning) {
    const std::string none = "No exchange of two tracks changes how the song plays.";
    std::size_t at = 6;
    std::string pairLine;
    if (at < lines.size() && lines[at] == none) {
        ++at;
    } else {
        const std::size_t first = at;
        for (; at < lines.size() && lines[at].starts_with("tracks "); ++at) {
            if (lines[at].starts_with("tracks 1 and 3: ")) {
                pairLine = lines[at].substr(16);
            }
        }
        if (at == first) {
            return "no line on how the song plays";
        }
    }
    if (warning && pairLine != *warning) {
        return "tracks 1 and 3 listed as \"" + pairLine + "\" after the run's warning \"" +
               *warning + "\"";
    }
    if (at < lines.size() && lines[at].find("-a ") != std::string::npos) {
        ++at;
    }
    return at == lines.size() ? "" : "a line unlike a listing's: " + lines[at];
}

// The listing of the same input, answered alike: it ends as the run did,
// writes nothing, sounds nothing, and lists the module and its four
// tracks exactly when it succeeds, with the run's warning among its
// lines. `-a` when the module's last byte is odd, against a run with -a.
std::string checkListing(const std::string& directory, std::span<const std::uint8_t> module,
                         std::uint8_t key, const RunResult& run) {
    const bool all = !module.empty() && (module.back() & 1) != 0;
    const int runStatus = all ? allPatternsStatus(directory, key) : run.exitStatus;
    const Descriptors descriptorsBefore = openDescriptors();
    TestRig rig;
    const RunResult result = runThere(directory, key, rig, {all ? "-la" : "-l", "SONG"});
    std::string broken;
    const auto fail = [&broken](const std::string& what) { broken += "listing: " + what + ". "; };
    if (result.exitStatus != runStatus) {
        fail("exit status " + std::to_string(result.exitStatus) + " after a run's " +
             std::to_string(runStatus) + " " + reportText(result.failureReport));
    }
    const std::vector<std::string> none;
    const std::vector<std::string>& lines =
        result.listings.size() == 1 ? result.listings[0].lines : none;
    if (result.listings.size() != 1 || lines.empty() == (result.exitStatus == 0)) {
        fail(std::to_string(result.listings.size()) + " files, " + std::to_string(lines.size()) +
             " lines with exit status " + std::to_string(result.exitStatus));
    }
    if (!lines.empty()) {
        if (lines.size() < 7 || !lines[0].starts_with("SONG.MOD: ") ||
            lines[1] != "track  side   notes  samples") {
            fail("lines unlike a listing, the first: " + lines[0]);
        }
        for (std::size_t track = 0; track < 4 && 2 + track < lines.size(); ++track) {
            const std::string& row = lines[2 + track];
            if (!row.starts_with("    " + std::to_string(track + 1) + "  ")) {
                fail("track " + std::to_string(track + 1) + "'s row: " + row);
            }
        }
        std::optional<std::string> warning;
        if (run.exitStatus == 0) {
            warning = playWarning(run);
        }
        if (const std::string tail = checkListingTail(lines, warning); !tail.empty()) {
            fail(tail);
        }
    }
    if (!rig.tones.signals().empty()) {
        fail("a tone sounded");
    }
    if (directoryEntries(directory) != std::vector<std::string>{"SONG.MOD"}) {
        fail("the directory changed");
    }
    if (readModule(directory + "/SONG.MOD") !=
        std::vector<std::uint8_t>(module.begin(), module.end())) {
        fail("the input changed");
    }
    if (const Descriptors after = openDescriptors(); after != descriptorsBefore) {
        fail("the open descriptors went from " + describe(descriptorsBefore) + " to " +
             describe(after));
    }
    return broken;
}

}  // namespace

std::string checkRunOnModule(const std::string& directory, std::span<const std::uint8_t> module) {
    const std::string input = directory + "/SONG.MOD";
    const std::string output = directory + "/OUT.MOD";
    std::filesystem::remove(output);
    if (!writeModule(input, module)) {
        return "cannot write " + input;
    }
    const Descriptors descriptorsBefore = openDescriptors();
    const std::uint8_t key = !module.empty() && (module[0] & 1) != 0 ? '1' : '3';
    // The rig outlives the checks, so a file the run left open under its
    // number is still open when the descriptors are compared.
    TestRig rig;
    const RunResult result = runThere(directory, key, rig);

    std::string broken;
    const auto fail = [&broken](const std::string& what) { broken += what + ". "; };
    if (result.exitStatus != 0 && result.exitStatus != 1) {
        fail("exit status " + std::to_string(result.exitStatus) + " " +
             reportText(result.failureReport));
    }
    const bool written = std::filesystem::exists(output);
    if (written != (result.exitStatus == 0)) {
        fail(written ? "an output after a failed run" : "no output after a completed run");
    }
    if (readModule(input) != std::vector<std::uint8_t>(module.begin(), module.end())) {
        fail("the input changed");
    }
    for (const std::string& name : directoryEntries(directory)) {
        if (name != "SONG.MOD" && name != "OUT.MOD") {
            fail("left behind: " + name);
        }
    }
    if (const Descriptors after = openDescriptors(); after != descriptorsBefore) {
        fail("the open descriptors went from " + describe(descriptorsBefore) + " to " +
             describe(after));
    }
    for (const ReportLine& line : result.warnings) {
        if (line.path != "OUT.MOD" || result.exitStatus != 0) {
            fail("a warning after a run with status " + std::to_string(result.exitStatus) + ": " +
                 reportText(line));
        }
    }
    if (written) {
        const std::vector<std::uint8_t> out = readModule(output);
        // A module is taken whole or not at all: nothing is ever invented.
        if (out.size() != module.size()) {
            fail("an output of " + std::to_string(out.size()) + " bytes from an input of " +
                 std::to_string(module.size()));
        }
        const std::string outputFault = checkOutput(module, out);
        if (!outputFault.empty()) {
            fail(outputFault);
        }
    }
    std::filesystem::remove(output);
    if (broken.empty()) {
        broken = checkListing(directory, module, key, result);
    }
    return broken;
}

}  // namespace quillfern::testing
