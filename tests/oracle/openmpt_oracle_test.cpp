// The program's output read back and played by libopenmpt, a module
// library that shares nothing with it: the exchanged tracks must read as the
// input's with the two channels exchanged, and each voice must sound the
// same from its new channel as it did from its old one.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <libopenmpt/libopenmpt.hpp>
#include <libopenmpt/libopenmpt_ext.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "modbuild/module_builder.h"
#include "oracle/oracle_corpus.h"
#include "support/module_compare.h"
#include "support/temp_dir.h"
#include "support/test_rig.h"

namespace quillfern {
namespace {

using testing::squareWave;

using modbuild::ModuleRecipe;
using testing::CurrentDirectoryScope;
using testing::TempDir;
using testing::TestRig;

using Bytes = std::vector<std::uint8_t>;

constexpr int kChannels = 4;
constexpr int kPatterns = 3;
constexpr std::int32_t kRate = 44100;
// Enough for the whole song at the default speed, with room to spare.
constexpr std::size_t kMostFrames = 30 * kRate;

// Notes on every track in a staggered rhythm, each track with an effect of
// its own that acts on its channel alone: volume, volume slide, arpeggio,
// vibrato. No track sets the speed or jumps, so the song's course does not
// hang on which channel a cell sits in.
ModuleRecipe noteRecipe(bool fifteenSamples) {
    ModuleRecipe recipe = fifteenSamples ? modbuild::fifteenSampleRecipe(kPatterns, 0)
                                         : modbuild::standardRecipe(kPatterns, 0);
    for (int number = 0; number < kChannels; ++number) {
        recipe.samples.push_back(squareWave(number));
    }
    static constexpr int kEffects[kChannels][2] = {
        {0xC, 0x30}, {0xA, 0x02}, {0x0, 0x37}, {0x4, 0x44}};
    recipe.patterns.clear();
    for (int pattern = 0; pattern < kPatterns; ++pattern) {
        modbuild::Pattern cells{};
        for (int row = 0; row < modbuild::kRows; ++row) {
            for (int track = 0; track < kChannels; ++track) {
                if ((row + track) % 4 != 0) {
                    continue;
                }
                const int sample = (track + row / 8 + pattern) % kChannels + 1;
                const auto note =
                    static_cast<std::size_t>((track * 7 + row * 5 + pattern * 3) % 36);
                const int* effect = kEffects[track];
                modbuild::setCell(cells, row, track,
                                  modbuild::makeCell(sample, modbuild::kAmigaPeriods[note],
                                                     effect[0], effect[1]));
            }
        }
        recipe.patterns.push_back(cells);
    }
    return recipe;
}

struct OracleCase {
    const char* what;
    bool fifteenSamples;
    const char* tag;     // for the 31-sample layout
    const char* answer;  // typed at the Startrekker question
    int trackA;
    int trackB;
};

// Every pair once; on Amiga panning tracks 1 and 4 sit left, 2 and 3 right.
constexpr OracleCase kCases[] = {
    {"M.K.", false, "M.K.", "", 1, 3},
    {"M.K.", false, "M.K.", "", 2, 4},
    {"15 samples", true, "", "", 1, 4},
    {"15 samples", true, "", "", 2, 3},
    {"FLT4 answered 3", false, "FLT4", "3", 1, 2},
    {"FLT4 answered 3", false, "FLT4", "3", 3, 4},
};

Bytes inputModule(const OracleCase& c) {
    ModuleRecipe recipe = noteRecipe(c.fifteenSamples);
    if (!c.fifteenSamples) {
        modbuild::setTag(recipe, c.tag);
    }
    return modbuild::buildModule(recipe);
}

// The input run through the program; empty when the run did not complete.
Bytes swappedByTheProgram(const OracleCase& c, const Bytes& input) {
    TempDir dir;
    CurrentDirectoryScope inside(dir.path());
    dir.writeFile("SONG.MOD", input);
    TestRig rig;
    rig.keyboard.type(c.answer);
    const RunResult result =
        rig.run({"SONG.MOD", "OUT", std::to_string(c.trackA), std::to_string(c.trackB)});
    if (result.exitStatus != 0) {
        return {};
    }
    return testing::fileBytes(dir.at("OUT.MOD"));
}

// The channel (0-based) whose cells land in `channel` by the exchange.
int sourceChannel(const OracleCase& c, int channel) {
    if (channel == c.trackA - 1) {
        return c.trackB - 1;
    }
    if (channel == c.trackB - 1) {
        return c.trackA - 1;
    }
    return channel;
}

// The whole song with every channel but `channel` muted, mono, with no
// stereo separation, so the render is about the voice and not its side.
std::vector<float> renderAlone(const Bytes& module, int channel) {
    std::ostringstream log;
    openmpt::module_ext player(module, log);
    auto* interactive =
        static_cast<openmpt::ext::interactive*>(player.get_interface(openmpt::ext::interactive_id));
    if (interactive == nullptr) {
        ADD_FAILURE() << "libopenmpt offers no interactive interface";
        return {};
    }
    for (int other = 0; other < kChannels; ++other) {
        interactive->set_channel_mute_status(other, other != channel);
    }
    player.set_render_param(openmpt::module::RENDER_STEREOSEPARATION_PERCENT, 0);
    std::vector<float> frames(kMostFrames);
    std::size_t done = 0;
    while (done < frames.size()) {
        const std::size_t got = player.read(
            kRate, std::min<std::size_t>(4096, frames.size() - done), frames.data() + done);
        if (got == 0) {
            break;
        }
        done += got;
    }
    frames.resize(done);
    return frames;
}

std::string firstFrameDifference(const std::vector<float>& expected,
                                 const std::vector<float>& actual) {
    if (expected.size() != actual.size()) {
        return std::to_string(actual.size()) + " frames where " + std::to_string(expected.size()) +
               " were expected";
    }
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (std::fabs(expected[i] - actual[i]) > 1e-6f) {
            char text[96];
            std::snprintf(text, sizeof text, "frame %zu: expected %.9g actual %.9g", i,
                          static_cast<double>(expected[i]), static_cast<double>(actual[i]));
            return text;
        }
    }
    return "";
}

float peakOf(const std::vector<float>& frames) {
    float peak = 0;
    for (float f : frames) {
        peak = std::max(peak, std::fabs(f));
    }
    return peak;
}

TEST(Oracle, OutputCellsReadAsTheInputsWithTheTwoChannelsExchanged) {
    static constexpr int kCommands[] = {
        openmpt::module::command_note,        openmpt::module::command_instrument,
        openmpt::module::command_volumeffect, openmpt::module::command_effect,
        openmpt::module::command_volume,      openmpt::module::command_parameter,
    };
    for (const OracleCase& c : kCases) {
        SCOPED_TRACE(std::string(c.what) + ", tracks " + std::to_string(c.trackA) + " and " +
                     std::to_string(c.trackB));
        const Bytes input = inputModule(c);
        const Bytes output = swappedByTheProgram(c, input);
        ASSERT_EQ(output.size(), input.size());
        std::ostringstream log;
        const openmpt::module before(input, log);
        const openmpt::module after(output, log);
        ASSERT_EQ(before.get_num_channels(), kChannels);
        ASSERT_EQ(after.get_num_channels(), kChannels);
        ASSERT_EQ(after.get_num_patterns(), kPatterns);
        int notes = 0;
        for (int pattern = 0; pattern < kPatterns; ++pattern) {
            const int rows = after.get_pattern_num_rows(pattern);
            ASSERT_EQ(rows, before.get_pattern_num_rows(pattern));
            for (int row = 0; row < rows; ++row) {
                for (int channel = 0; channel < kChannels; ++channel) {
                    const int from = sourceChannel(c, channel);
                    notes += before.get_pattern_row_channel_command(
                                 pattern, row, channel, openmpt::module::command_note) != 0;
                    for (int command : kCommands) {
                        EXPECT_EQ(
                            after.get_pattern_row_channel_command(pattern, row, channel, command),
                            before.get_pattern_row_channel_command(pattern, row, from, command))
                            << "pattern " << pattern << " row " << row << " channel " << channel + 1
                            << " command " << command;
                    }
                }
            }
        }
        // A quarter of all cells hold a note, so the comparison is not of
        // empty cells.
        EXPECT_EQ(notes, kPatterns * modbuild::kRows * kChannels / 4);
    }
}

TEST(Oracle, EachVoiceSoundsFromItsNewChannelAsFromItsOld) {
    for (const OracleCase& c : kCases) {
        SCOPED_TRACE(std::string(c.what) + ", tracks " + std::to_string(c.trackA) + " and " +
                     std::to_string(c.trackB));
        const Bytes input = inputModule(c);
        const Bytes output = swappedByTheProgram(c, input);
        ASSERT_FALSE(output.empty());
        std::vector<std::vector<float>> voices;
        for (int channel = 0; channel < kChannels; ++channel) {
            voices.push_back(renderAlone(input, channel));
        }
        // The two voices exchanged are audible and unlike each other, so a
        // channel left in place would not render the same.
        EXPECT_GT(peakOf(voices[c.trackA - 1]), 0.05f);
        EXPECT_GT(peakOf(voices[c.trackB - 1]), 0.05f);
        EXPECT_NE(firstFrameDifference(voices[c.trackA - 1], voices[c.trackB - 1]), "");
        for (int channel = 0; channel < kChannels; ++channel) {
            SCOPED_TRACE("output channel " + std::to_string(channel + 1));
            EXPECT_EQ(firstFrameDifference(voices[sourceChannel(c, channel)],
                                           renderAlone(output, channel)),
                      "");
        }
    }
}

}  // namespace
}  // namespace quillfern
