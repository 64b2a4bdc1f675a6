// The program held to libopenmpt on the oracle corpus: -a rewrites as many
// patterns as libopenmpt reads from each module, and every exchange of two
// tracks whose output libopenmpt plays differently from the input, heard
// in mono with no stereo separation (where a mere exchange of tracks
// cannot be heard), is one the program warns of.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <libopenmpt/libopenmpt.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "oracle/oracle_corpus.h"
#include "support/module_compare.h"
#include "support/report_text.h"
#include "support/temp_dir.h"
#include "support/test_rig.h"

namespace quillfern {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::CorpusModule;
using testing::CurrentDirectoryScope;
using testing::TempDir;
using testing::TestRig;

// Low, so that whole songs render fast; both renders of a pair alike.
constexpr std::int32_t kRate = 8000;
constexpr std::size_t kMostFrames = std::size_t(kRate) * 600;

// The patterns libopenmpt reads, or -1 when it does not open the module.
int libopenmptPatterns(const Bytes& module) {
    std::ostringstream log;
    try {
        const openmpt::module player(module, log);
        return player.get_num_patterns();
    } catch (const openmpt::exception&) {
        return -1;
    }
}

// The number of patterns a listing with -a names: "pattern 0" or
// "patterns 0 to N".
int listedPatterns(const CorpusModule& module) {
    TempDir dir;
    CurrentDirectoryScope inside(dir.path());
    dir.writeFile("SONG.MOD", module.bytes);
    TestRig rig;
    rig.keyboard.type(module.answer);
    const RunResult result = rig.run({"-la", "SONG"});
    if (result.listings.size() != 1 || result.listings[0].lines.empty()) {
        return -1;
    }
    const std::string& first = result.listings[0].lines[0];
    const std::string range = first.substr(first.rfind(", ") + 2);
    return range == "pattern 0" ? 1 : std::stoi(range.substr(range.rfind(' ') + 1)) + 1;
}

TEST(Oracle, AllPatternsRewritesThePatternsLibopenmptReads) {
    int compared = 0;
    for (const CorpusModule& module : testing::oracleCorpus()) {
        SCOPED_TRACE(module.what);
        const int theirs = libopenmptPatterns(module.bytes);
        if (theirs < 0) {
            continue;
        }
        ++compared;
        EXPECT_EQ(listedPatterns(module), module.pairs ? 2 * theirs : theirs);
    }
    EXPECT_GT(compared, 20);
}

// The whole song in mono, with no stereo separation.
std::vector<float> renderMono(const Bytes& module) {
    std::ostringstream log;
    openmpt::module player(module, log);
    player.set_render_param(openmpt::module::RENDER_STEREOSEPARATION_PERCENT, 0);
    player.set_render_param(openmpt::module::RENDER_INTERPOLATIONFILTER_LENGTH, 1);
    std::vector<float> frames(kMostFrames);
    std::size_t done = 0;
    while (done < frames.size()) {
        const std::size_t got = player.read(
            kRate, std::min<std::size_t>(8192, frames.size() - done), frames.data() + done);
        if (got == 0) {
            break;
        }
        done += got;
    }
    frames.resize(done);
    return frames;
}

// The sums of the channels come in another order after an exchange: only
// more than rounding makes a difference one hears.
bool soundsDifferent(const std::vector<float>& a, const std::vector<float>& b) {
    if (a.size() != b.size()) {
        return true;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::fabs(a[i] - b[i]) > 1e-4f) {
            return true;
        }
    }
    return false;
}

struct Swap {
    int exitStatus = -1;
    Bytes output;
    std::vector<std::string> warnings;
};

Swap swapped(const CorpusModule& module, int trackA, int trackB) {
    TempDir dir;
    CurrentDirectoryScope inside(dir.path());
    dir.writeFile("SONG.MOD", module.bytes);
    TestRig rig;
    rig.keyboard.type(module.answer);
    const RunResult result =
        rig.run({"-q", "SONG", "OUT", std::to_string(trackA), std::to_string(trackB)});
    return {result.exitStatus, testing::fileBytes(dir.at("OUT.MOD")),
            testing::reportTexts(result.warnings)};
}

TEST(Oracle, EverySwapThatSoundsDifferentWarns) {
    int different = 0;
    int warned = 0;
    int swaps = 0;
    for (const CorpusModule& module : testing::oracleCorpus()) {
        SCOPED_TRACE(module.what);
        if (libopenmptPatterns(module.bytes) < 0) {
            continue;
        }
        const std::vector<float> before = renderMono(module.bytes);
        for (int a = 1; a <= 4; ++a) {
            for (int b = a + 1; b <= 4; ++b) {
                SCOPED_TRACE("tracks " + std::to_string(a) + " and " + std::to_string(b));
                const Swap swap = swapped(module, a, b);
                ASSERT_EQ(swap.exitStatus, 0);
                ++swaps;
                const bool changed = soundsDifferent(before, renderMono(swap.output));
                different += changed ? 1 : 0;
                warned += swap.warnings.empty() ? 0 : 1;
                if (changed) {
                    ASSERT_EQ(swap.warnings.size(), 1U) << "sounds different, and no warning";
                    EXPECT_TRUE(swap.warnings[0].starts_with(
                        "quillfern: OUT.MOD: the swap changes how the song plays: tracks " +
                        std::to_string(a) + " and " + std::to_string(b) + " "))
                        << swap.warnings[0];
                }
            }
        }
    }
    // Swaps of both sorts, or the comparison says nothing.
    EXPECT_GT(different, swaps / 4);
    EXPECT_LT(different, swaps);
    EXPECT_GE(warned, different);
}

}  // namespace
}  // namespace quillfern
