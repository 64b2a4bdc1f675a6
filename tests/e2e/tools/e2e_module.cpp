// Writes one module for the end-to-end runs, through the same builder as
// every other fixture, so the scripts never assemble module bytes themselves.
//
//   quillfern_e2e_module OUTPUT [--patterns N] [--sample-bytes N]
//                        [--tag TEXT | --fifteen] [--title-hex HEX]
//
// The title is given in hex so any byte, a control character included, can
// reach it from a script's command line.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "modbuild/module_builder.h"

namespace {

using namespace quillfern::modbuild;

// An unset tag or title means the option was not given. That differs from an empty value:
// --title-hex "" still sets title, and recipeFor() then blanks the recipe's own title.
struct Options {
    std::string output;
    int patterns = 4;
    std::size_t sampleBytes = 4096;
    std::optional<std::string> tag;
    bool fifteen = false;
    std::optional<std::vector<std::uint8_t>> title;
};

// The whole text must be the number: "12x" converts to 12 but stops at the x, so it is refused, as
// is a value too large for Number.
template <typename Number>
bool parseNumber(std::string_view text, Number& value) {
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    return error == std::errc{} && stop == end;
}

// Appends to bytes, so the caller passes an empty vector; after a failure the pairs decoded so far
// stay in it. The size limit keeps the copy in recipeFor() to at most kTitleBytes.
bool parseHex(std::string_view text, std::vector<std::uint8_t>& bytes) {
    if (text.size() % 2 != 0 || text.size() / 2 > kTitleBytes) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); i += 2) {
        unsigned value = 0;
        const auto [stop, error] = std::from_chars(text.data() + i, text.data() + i + 2, value, 16);
        // Comparing stop catches a bad second digit: "4g" reads as 4 without an error, but ends
        // one character early.
        if (error != std::errc{} || stop != text.data() + i + 2) {
            return false;
        }
        bytes.push_back(static_cast<std::uint8_t>(value));
    }
    return true;
}

// Every option takes a value except --fifteen; false on anything unknown.
bool parseOptions(const std::vector<std::string>& args, Options& options) {
    if (args.empty()) {
        return false;
    }
    options.output = args[0];
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& name = args[i];
        if (name == "--fifteen") {
            options.fifteen = true;
            continue;
        }
        if (i + 1 >= args.size()) {
            return false;
        }
        // The next word is the value whatever it looks like, so one that starts with dashes is not
        // read as an option here.
        const std::string& value = args[++i];
        bool good = false;
        if (name == "--patterns") {
            good = parseNumber(value, options.patterns) && options.patterns >= 1 &&
                   options.patterns <= 256;
        } else if (name == "--sample-bytes") {
            good = parseNumber(value, options.sampleBytes);
        } else if (name == "--tag") {
            options.tag = value;
            good = value.size() <= 4;
        } else if (name == "--title-hex") {
            // A fresh vector each time, so a repeated --title-hex replaces the earlier title
            // instead of adding to it.
            options.title.emplace();
            good = parseHex(value, *options.title);
        }
        if (!good) {
            return false;
        }
    }
    // Checked after the loop, so the two options exclude each other in either order.
    return !(options.fifteen && options.tag);
}

ModuleRecipe recipeFor(const Options& options) {
    ModuleRecipe recipe =
        options.fifteen ? fifteenSampleRecipe(options.patterns, options.sampleBytes)
        : options.tag   ? taggedRecipe(*options.tag, options.patterns, options.sampleBytes)
                        : standardRecipe(options.patterns, options.sampleBytes);
    if (options.title) {
        // Cleared first so that nothing of the recipe's own title is left behind a shorter one:
        // "4142" gives 0x41, 0x42, then zeros.
        recipe.title.fill(0);
        std::copy(options.title->begin(), options.title->end(), recipe.title.begin());
    }
    return recipe;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    // Exit status 2 means a bad command line, 1 an output that could not be written.
    if (!parseOptions(std::vector<std::string>(argv + 1, argv + argc), options)) {
        std::fprintf(stderr,
                     "usage: quillfern_e2e_module OUTPUT [--patterns N] [--sample-bytes N]\n"
                     "                            [--tag TEXT | --fifteen] [--title-hex HEX]\n");
        return 2;
    }
    const std::vector<std::uint8_t> bytes = buildModule(recipeFor(options));
    if (!writeFile(options.output, bytes)) {
        std::fprintf(stderr, "quillfern_e2e_module: cannot write %s\n", options.output.c_str());
        return 1;
    }
    return 0;
}
