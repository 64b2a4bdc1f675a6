#include "oracle/oracle_corpus.h"

#include <fstream>
#include <iterator>
#include <random>

#include "modbuild/module_builder.h"

namespace quillfern::testing {

namespace {

using modbuild::ModuleRecipe;

struct Kind {
    const char* what;
    bool fifteenSamples;
    const char* tag;
    const char* answer;
};

constexpr Kind kKinds[] = {
    {"M.K.", false, "M.K.", ""},
    {"15 samples", true, "", ""},
    {"FLT4 answered 3", false, "FLT4", "3"},
    {"FLT8 answered 3", false, "FLT8", "3"},
};

bool isPairs(const Kind& kind) { return std::string(kind.tag) == "FLT8"; }

ModuleRecipe recipeOf(const Kind& kind, int patterns, std::size_t sampleBytes) {
    if (kind.fifteenSamples) {
        return modbuild::fifteenSampleRecipe(patterns, sampleBytes);
    }
    return modbuild::taggedRecipe(kind.tag, patterns, sampleBytes);
}

class EffectSong {
public:
    EffectSong(const Kind& kind, std::uint32_t seed) : kind_(kind), rng_(seed) {}

    // Three patterns (pairs of blocks for FLT8), played as 0, 1, 2, 1.
    ModuleRecipe make() {
        const bool pairs = isPairs(kind_);
        const int blocks = pairs ? 6 : 3;
        ModuleRecipe recipe = recipeOf(kind_, 1, 0);
        recipe.songLength = 4;
        recipe.orders = {};
        const int step = pairs ? 2 : 1;
        const int played[] = {0, 1, 2, 1};
        for (std::size_t i = 0; i < 4; ++i) {
            recipe.orders[i] = static_cast<std::uint8_t>(played[i] * step);
        }
        recipe.storedPatterns = blocks;
        for (int number = 0; number < 4; ++number) {
            recipe.samples.push_back(squareWave(number));
        }
        for (int block = 0; block < blocks; ++block) {
            recipe.patterns.push_back(block_(block));
        }
        return recipe;
    }

private:
    int below(int n) { return static_cast<int>(rng_() % static_cast<std::uint32_t>(n)); }

    // One effect that acts on the whole song, of a kind picked at random.
    std::pair<int, int> songEffect() {
        const bool tempoKnown = !kind_.fifteenSamples && std::string(kind_.tag) == "M.K.";
        switch (below(8)) {
            case 0:
            case 1:
                return {0xF, 1 + below(6)};
            case 2:
                // A tempo where the kind knows one; where it does not, Fxx
                // from 0x20 sets a speed as well.
                return {0xF, tempoKnown ? 0x60 + below(0xA0) : 0x10 + below(0x30)};
            case 3:
                return {0xE, 0xE1 + below(2)};
            case 4:
                return {0xE, below(2)};
            case 5:
                return {0xE, 0x61 + below(2)};
            case 6:
                return {0xB, below(4)};
            default:
                return {0xD, below(4) * 0x10 + below(10)};
        }
    }

    // Notes on every track in a staggered rhythm; in some rows one to
    // three tracks set an effect of the song's, and some tracks mark the
    // start of a pattern loop.
    modbuild::Pattern block_(int block) {
        modbuild::Pattern cells{};
        for (int row = 0; row < modbuild::kRows; ++row) {
            for (int track = 0; track < modbuild::kTracks; ++track) {
                if ((row + track + block) % 3 == 0) {
                    const auto note = static_cast<std::size_t>((row * 5 + track * 7 + block) % 36);
                    modbuild::setCell(cells, row, track,
                                      modbuild::makeCell(track + 1, modbuild::kAmigaPeriods[note],
                                                         0xC, 0x20 + 8 * track));
                }
            }
        }
        for (int track = 0; track < modbuild::kTracks; ++track) {
            if (below(2) == 0) {
                modbuild::setCell(cells, below(16), track, modbuild::makeCell(0, 0, 0xE, 0x60));
            }
        }
        for (int n = 0; n < 12; ++n) {
            const int row = 16 + below(48);
            const int count = 1 + below(3);
            for (int i = 0; i < count; ++i) {
                const auto [command, param] = songEffect();
                const int track = below(modbuild::kTracks);
                // The note stays; only its effect gives way.
                const auto bytes = modbuild::cell(cells, row, track);
                const int sample = (bytes[0] & 0xF0) | bytes[2] >> 4;
                const int period = (bytes[0] & 0x0F) << 8 | bytes[1];
                modbuild::setCell(cells, row, track,
                                  modbuild::makeCell(sample, period, command, param));
            }
        }
        return cells;
    }

    Kind kind_;
    std::mt19937 rng_;
};

// The example tune, as shipped.
std::vector<std::uint8_t> exampleTune() {
    std::ifstream in(std::string(QUILLFERN_SOURCE_DIR) + "/examples/FERNTUNE.MOD",
                     std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// A note on each track every fourth row, as a player expects patterns.
modbuild::Pattern notes(int block) {
    modbuild::Pattern cells{};
    for (int row = 0; row < modbuild::kRows; row += 4) {
        for (int track = 0; track < modbuild::kTracks; ++track) {
            const auto note = static_cast<std::size_t>((row + track * 3 + block) % 36);
            modbuild::setCell(cells, row, track,
                              modbuild::makeCell(1, modbuild::kAmigaPeriods[note], 0, 0));
        }
    }
    return cells;
}

// Order entries past the song, as trackers leave them: naming patterns
// the file stores, or junk that names patterns it does not.
void addShapes(std::vector<CorpusModule>& corpus, const Kind& kind) {
    const bool pairs = isPairs(kind);
    const int step = pairs ? 2 : 1;
    struct Shape {
        const char* what;
        int songPatterns;
        int stored;
        std::vector<std::pair<int, int>> orders;  // position, pattern (in patterns, not blocks)
    };
    // A 15-sample order table names no pattern above 63.
    const int junk = kind.fifteenSamples ? 40 : 120;
    const std::vector<Shape> shapes = {
        {"patterns stored beyond the song", 2, 5, {{2, 4}, {60, 3}}},
        {"junk past the song", 22, 22, {{100, junk}}},
        {"junk past 128", 22, 22, {{100, pairs ? 100 : 200}}},
    };
    for (const Shape& shape : shapes) {
        ModuleRecipe recipe = recipeOf(kind, shape.songPatterns, 9000);
        for (int i = 0; i < shape.songPatterns; ++i) {
            recipe.orders[std::size_t(i)] = std::uint8_t(i * step);
        }
        for (const auto& [position, pattern] : shape.orders) {
            recipe.orders[std::size_t(position)] = std::uint8_t(pattern * step);
        }
        recipe.storedPatterns = shape.stored * step;
        for (int block = 0; block < recipe.storedPatterns; ++block) {
            recipe.patterns.push_back(notes(block));
        }
        corpus.push_back({std::string(kind.what) + ", " + shape.what, modbuild::buildModule(recipe),
                          kind.answer, pairs});
    }
}

// Two tracks that loop in the same row, each back to where its own loop
// began: rows 0 and 8. Which of them jumps last decides where the song
// goes on, though both count alike.
CorpusModule twoLoopsInOneRow() {
    const Kind& kind = kKinds[0];
    ModuleRecipe recipe = recipeOf(kind, 2, 0);
    for (int number = 0; number < 4; ++number) {
        recipe.samples.push_back(squareWave(number));
    }
    recipe.patterns = {notes(0), notes(1)};
    for (int track = 0; track < 2; ++track) {
        modbuild::setCell(recipe.patterns[0], 8 * track, track,
                          modbuild::makeCell(track + 1, 428, 0xE, 0x60));
        modbuild::setCell(recipe.patterns[0], 16, track,
                          modbuild::makeCell(track + 1, 320, 0xE, 0x62));
    }
    return {"M.K., two loops in one row", modbuild::buildModule(recipe), kind.answer, false};
}

}  // namespace

modbuild::SampleRecipe squareWave(int number) {
    modbuild::SampleRecipe sample;
    sample.name = "square " + std::to_string(number);
    const int halfCycle = 2 << number;
    const int level = 30 + 20 * number;
    for (int i = 0; i < 256; ++i) {
        sample.data.push_back(static_cast<std::int8_t>((i / halfCycle) % 2 != 0 ? -level : level));
    }
    sample.loopStartWords = 0;
    sample.loopLengthWords = 128;
    return sample;
}

std::vector<CorpusModule> oracleCorpus() {
    std::vector<CorpusModule> corpus{{"the example tune", exampleTune(), "", false},
                                     twoLoopsInOneRow()};
    for (const Kind& kind : kKinds) {
        for (std::uint32_t seed = 1; seed <= 10; ++seed) {
            corpus.push_back({std::string(kind.what) + ", effect song " + std::to_string(seed),
                              modbuild::buildModule(EffectSong(kind, seed).make()), kind.answer,
                              isPairs(kind)});
        }
        addShapes(corpus, kind);
    }
    return corpus;
}

}  // namespace quillfern::testing
