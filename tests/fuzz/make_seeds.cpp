// Writes the fuzzer's seed modules into a directory: each kind of header
// the program tells apart, the refusals, and the short and odd inputs
// where lengths and offsets are most easily got wrong. All are small, so
// that libFuzzer can change every byte of them.
#include <cstdio>
#include <string>
#include <vector>

#include "modbuild/module_builder.h"

namespace {

using namespace quillfern::modbuild;

struct Seed {
    const char* name;
    std::vector<std::uint8_t> bytes;
};

// The recipe is taken by value, so the changes stay in this copy. The length is stored as one byte
// without a check: 200 goes in as it is, past the 128 entries of a module's order table.
std::vector<std::uint8_t> withSongLength(ModuleRecipe recipe, int songLength, int order) {
    recipe.songLength = static_cast<std::uint8_t>(songLength);
    recipe.orders[1] = static_cast<std::uint8_t>(order);
    return buildModule(recipe);
}

// A fifteen-sample module carries no signature of its own, so the one laid over it is the only
// mark. The copy overwrites and cannot lengthen the vector: offset plus signature has to fit.
std::vector<std::uint8_t> otherFormat(std::size_t offset, const std::string& signature) {
    std::vector<std::uint8_t> bytes = buildModule(fifteenSampleRecipe(1, 16));
    std::copy(signature.begin(), signature.end(), bytes.begin() + static_cast<long>(offset));
    return bytes;
}

std::vector<Seed> seeds() {
    ModuleRecipe odd = standardRecipe(1, 33);
    odd.title.fill(0xFF);
    odd.trailing = {1, 2, 3};
    // Order 2 lies within the song length of 3 and names pattern 40, while two patterns are
    // stored: a reader going by the highest number expects 41.
    ModuleRecipe shortStored = standardRecipe(2, 0);
    shortStored.orders[2] = 40;
    shortStored.songLength = 3;
    shortStored.storedPatterns = 2;
    // Of the cuts, 1084 bytes keeps the whole header, 512 more adds half of a 1024-byte pattern,
    // and 20 leaves the title alone.
    return {
        {"mk-one-pattern", standardModule(1, 64)},
        {"fifteen-samples", buildModule(fifteenSampleRecipe(2, 100))},
        {"flt4", buildModule(taggedRecipe("FLT4", 2, 50))},
        {"flt8", buildModule(taggedRecipe("FLT8", 1, 10))},
        {"mk-bang", buildModule(taggedRecipe("M!K!", 3, 20))},
        {"eight-channels", buildModule(taggedRecipe("8CHN", 1, 10))},
        {"cd81", buildModule(taggedRecipe("CD81", 1, 10))},
        {"half-a-pattern", truncateModule(standardModule(1, 0), 1084 + 512)},
        {"header-only", truncateModule(standardModule(1, 0), 1084)},
        {"short-fifteen", truncateModule(buildModule(fifteenSampleRecipe(1, 0)), 300)},
        {"twenty-bytes", truncateModule(standardModule(1, 0), 20)},
        {"song-length-zero", withSongLength(standardRecipe(2, 8), 0, 1)},
        {"song-length-200", withSongLength(standardRecipe(2, 8), 200, 1)},
        {"orders-beyond-the-file", buildModule(shortStored)},
        {"odd-title-and-tail", buildModule(odd)},
        {"extended-module", otherFormat(0, "Extended Module: ")},
        {"scream-tracker", otherFormat(44, "SCRM")},
    };
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_fuzz_seeds DIRECTORY\n");
        return 2;
    }
    for (const Seed& seed : seeds()) {
        const std::string path = std::string(argv[1]) + "/" + seed.name + ".mod";
        if (!writeFile(path, seed.bytes)) {
            // perror reads errno, so nothing may come between it and the failed write. Seeds
            // written earlier stay.
            std::perror(path.c_str());
            return 1;
        }
    }
    return 0;
}
