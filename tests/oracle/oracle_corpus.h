// The modules the program's results are held to libopenmpt's on: the
// example tune, songs whose rows set the speed, the tempo, delays,
// filters, loops and jumps on tracks picked at random, in every kind the
// program swaps, and songs whose order tables name patterns beyond the
// song, stored or not. None has trailing bytes or cut samples, which are
// held to the program's own rule alone, and none a song length of 0, with
// which players play patterns the swap leaves alone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "modbuild/module_builder.h"

namespace quillfern::testing {

// A looped square wave, sample `number`: each with its own pitch and
// level, so that a voice that plays longer, shorter or elsewhere is heard,
// and every voice is told apart by ear and by the render.
modbuild::SampleRecipe squareWave(int number);

struct CorpusModule {
    std::string what;
    std::vector<std::uint8_t> bytes;
    // Typed at the Startrekker question: "3" for the 31-sample layout.
    std::string answer;
    // An "FLT8" module: libopenmpt counts a pair of blocks as one pattern.
    bool pairs = false;
};

std::vector<CorpusModule> oracleCorpus();

}  // namespace quillfern::testing
