// The Linux options that come before the DOS command line, taken by
// getopt_long. Their one list is the table that optionRows() gives: the
// parser, the help and the bash completion (which asks the help) follow it.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace quillfern {

struct Options {
    bool help = false;
    bool version = false;
    // No screen and no tones; a failed run says why on stderr.
    bool quiet = false;
    // Both overwrite questions answered yes without waiting.
    bool yes = false;
    // What each track plays, listed on stdout; nothing is written.
    bool list = false;
    // Every pattern the order table names is rewritten (or listed), not
    // only those the song plays.
    bool allPatterns = false;
    // The first word that looked like an option and is none, as it is to
    // be named: "-x", "--frob", "-" (in a bundle, only the unknown letter).
    std::string unknown;
    // The words left for the command line, in their order.
    std::vector<std::string> words;
};

// One option: its letter, its long name, the flag it sets and its line in
// the help. The parser and the help are made from these rows alone, so an
// option is added with a row and its flag in Options.
struct OptionRow {
    char letter;
    const char* name;
    bool Options::*flag;
    const char* help;
};

std::span<const OptionRow> optionRows();

// Takes the options out of the shell's words: anywhere until "--", short
// ones bundled ("-qy"), long ones by an unambiguous prefix, matched as
// typed. After "--" every word is an ordinary word.
Options takeOptions(const std::vector<std::string>& args);

// Whether the run lists the tracks: -l, and neither help nor a refused
// option, which are answered as without it.
inline bool listsTracks(const Options& options) {
    return options.list && !options.help && options.unknown.empty();
}

// "quillfern" and the package's version.
std::string versionLine();

}  // namespace quillfern
