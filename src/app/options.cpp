#include "app/options.h"

#include <getopt.h>

#include <array>
#include <string_view>

#ifndef QUILLFERN_VERSION
#error "the build gives the package's version as QUILLFERN_VERSION"
#endif

namespace quillfern {

namespace {

constexpr std::array kOptionRows{
    OptionRow{'h', "help", &Options::help, "this screen"},
    OptionRow{'V', "version", &Options::version, "the version, on one line"},
    OptionRow{'q', "quiet", &Options::quiet, "no screen and no tones; a failure is told on stderr"},
    OptionRow{'y', "yes", &Options::yes, "both overwrite questions answered with Y"},
    OptionRow{'l', "list", &Options::list, "what each track plays, on stdout; nothing is written"},
    OptionRow{'a', "all-patterns", &Options::allPatterns,
              "also the patterns stored beyond the song"},
};

// getopt_long's two descriptions of the rows. The letters begin with "-":
// every word that is no option comes back in its place as the argument of
// "option" 1, whatever POSIXLY_CORRECT says, so the DOS words keep their
// order around the options. No option takes an argument.
constexpr auto kLetters = [] {
    std::array<char, kOptionRows.size() + 2> letters{'-'};
    for (std::size_t i = 0; i < kOptionRows.size(); ++i) {
        letters[i + 1] = kOptionRows[i].letter;
    }
    return letters;
}();

constexpr auto kLongOptions = [] {
    std::array<option, kOptionRows.size() + 1> options{};
    for (std::size_t i = 0; i < kOptionRows.size(); ++i) {
        options[i] = {kOptionRows[i].name, no_argument, nullptr, kOptionRows[i].letter};
    }
    return options;
}();

constexpr int kOtherWord = 1;

void refuse(Options& options, std::string name) {
    if (options.unknown.empty()) {
        options.unknown = std::move(name);
    }
}

void set(Options& options, int letter) {
    for (const OptionRow& row : kOptionRows) {
        if (row.letter == letter) {
            options.*(row.flag) = true;
        }
    }
}

// What getopt_long refused, named as the user can find it on the line: a
// long option as typed, with any "=value" (it is unknown, ambiguous or
// given an argument), a short one as its letter alone.
std::string refusedName(std::string_view word, int letter) {
    if (word.starts_with("--")) {
        return std::string(word);
    }
    return std::string{'-', static_cast<char>(letter)};
}

}  // namespace

std::span<const OptionRow> optionRows() { return kOptionRows; }

Options takeOptions(const std::vector<std::string>& args) {
    // getopt_long wants writable words after a program name.
    std::vector<std::string> words{"quillfern"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    const int argc = static_cast<int>(words.size());

    Options options;
    opterr = 0;
    // 0 rather than 1 makes glibc start afresh: a bundle left half read
    // and POSIXLY_CORRECT as it was are forgotten, for every call.
    optind = 0;
    for (;;) {
        // The word being read: a bundle keeps optind on its word until its
        // last letter is taken.
        const int at = optind == 0 ? 1 : optind;
        const int found =
            getopt_long(argc, argv.data(), kLetters.data(), kLongOptions.data(), nullptr);
        if (found == -1) {
            break;
        }
        if (found == kOtherWord && std::string_view(optarg) == "-") {
            // A lone "-" is no option to getopt_long, but here it names
            // none of the program's words either.
            refuse(options, "-");
        } else if (found == kOtherWord) {
            options.words.emplace_back(optarg);
        } else if (found == '?') {
            refuse(options, refusedName(words[static_cast<std::size_t>(at)], optopt));
        } else {
            set(options, found);
        }
    }
    // What follows "--" is taken as it stands.
    for (int i = optind; i < argc; ++i) {
        options.words.push_back(words[static_cast<std::size_t>(i)]);
    }
    return options;
}

std::string versionLine() { return std::string("quillfern ") + QUILLFERN_VERSION; }

}  // namespace quillfern
