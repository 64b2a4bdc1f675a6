#include "app/options.h"

#include <array>
#include <string_view>

#ifndef QUILLFERN_VERSION
#error "the build gives the package's version as QUILLFERN_VERSION"
#endif

namespace quillfern {

namespace {

using Flag = bool Options::*;

struct OptionName {
    char shortName;
    std::string_view longName;
    Flag flag;
};

constexpr std::array<OptionName, 6> kOptionNames{{
    {'h', "help", &Options::help},
    {'V', "version", &Options::version},
    {'q', "quiet", &Options::quiet},
    {'y', "yes", &Options::yes},
    {'l', "list", &Options::list},
    {'a', "all-patterns", &Options::allPatterns},
}};

void refuse(Options& options, std::string name) {
    if (options.unknown.empty()) {
        options.unknown = std::move(name);
    }
}

// "--name": the one long option that `name` begins, or refused when it
// begins none or several. An argument ("--help=x") is refused as well,
// since no option takes one.
void takeLong(Options& options, const std::string& word) {
    const std::string_view name = std::string_view(word).substr(2);
    const OptionName* match = nullptr;
    int matches = 0;
    for (const OptionName& option : kOptionNames) {
        if (option.longName == name) {
            match = &option;
            matches = 1;
            break;
        }
        if (option.longName.starts_with(name)) {
            match = &option;
            ++matches;
        }
    }
    if (matches != 1 || name.find('=') != std::string_view::npos) {
        refuse(options, word);
        return;
    }
    options.*(match->flag) = true;
}

// "-qy": every letter an option of its own; the first unknown one is named.
void takeBundle(Options& options, const std::string& word) {
    if (word.size() == 1) {
        refuse(options, word);
        return;
    }
    for (char letter : std::string_view(word).substr(1)) {
        bool known = false;
        for (const OptionName& option : kOptionNames) {
            if (option.shortName == letter) {
                options.*(option.flag) = true;
                known = true;
            }
        }
        if (!known) {
            refuse(options, std::string("-") + letter);
        }
    }
}

}  // namespace

Options takeOptions(const std::vector<std::string>& args) {
    Options options;
    bool ended = false;
    for (const std::string& word : args) {
        if (ended || !word.starts_with('-')) {
            options.words.push_back(word);
        } else if (word == "--") {
            ended = true;
        } else if (word.starts_with("--")) {
            takeLong(options, word);
        } else {
            takeBundle(options, word);
        }
    }
    return options;
}

std::string versionLine() { return std::string("quillfern ") + QUILLFERN_VERSION; }

}  // namespace quillfern
