// -a read back by libopenmpt: in a module whose order table names
// patterns beyond the song, every pattern libopenmpt finds in the output
// reads as the input's with the two channels exchanged, those beyond the
// song included; without -a those stay as they were. And the listing's
// note counts agree with the notes libopenmpt reads in each channel.

#include <gtest/gtest.h>

#include <libopenmpt/libopenmpt.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "modbuild/module_builder.h"
#include "support/module_compare.h"
#include "support/temp_dir.h"
#include "support/test_rig.h"

namespace quillfern {
namespace {

using modbuild::ModuleRecipe;
using testing::CurrentDirectoryScope;
using testing::TempDir;
using testing::TestRig;

using Bytes = std::vector<std::uint8_t>;

constexpr int kChannels = 4;
// The reader takes the pattern count from the highest number in the order table, so this must stay
// one above the largest order set in the recipe: 6 gives 7.
constexpr int kStored = 7;  // patterns 0 to 6; the song plays 0 and 1

// Notes on a staggered quarter of the cells of every pattern, each track
// with its own sample and effect, and each pattern its own pitches.
ModuleRecipe songWithPatternsBeyond(bool fifteenSamples) {
    ModuleRecipe recipe =
        fifteenSamples ? modbuild::fifteenSampleRecipe(2, 0) : modbuild::standardRecipe(2, 0);
    // One sample for each track, a square wave whose half period grows with the track: sample 1
    // holds 40 for i 0 to 3, then -40 for 4 to 7. Cells name sample track + 1, so these must be
    // the first samples in the recipe.
    for (int number = 0; number < kChannels; ++number) {
        modbuild::SampleRecipe sample;
        sample.name = "voice " + std::to_string(number + 1);
        for (int i = 0; i < 200; ++i) {
            sample.data.push_back(static_cast<std::int8_t>((i / (4 + number)) % 2 ? -40 : 40));
        }
        recipe.samples.push_back(sample);
    }
    // These entries lie past the two positions played, so only they point at patterns 5, 6 and 2.
    // Patterns 3 and 4 get no entry here and count as stored only because 6 is named.
    recipe.orders[2] = 5;
    recipe.orders[60] = 6;
    recipe.orders[127] = 2;
    recipe.storedPatterns = kStored;
    // Pattern numbers are positions in this list, so it has to start empty for p to match.
    recipe.patterns.clear();
    for (int p = 0; p < kStored; ++p) {
        modbuild::Pattern cells{};
        for (int row = 0; row < modbuild::kRows; ++row) {
            for (int track = 0; track < kChannels; ++track) {
                // In any row just one of the four tracks has a note, so exchanging two channels
                // moves notes to other rows' cells. Pattern 0 has track 0 on rows 0, 4, 8 and
                // track 1 on rows 3, 7, 11.
                if ((row + track + p) % 4 == 0) {
                    // The remainder keeps the index within three octaves of periods: row 63, track
                    // 3, pattern 6 gives 120, so note 12.
                    const auto note = static_cast<std::size_t>((row + 5 * track + 7 * p) % 36);
                    modbuild::setCell(cells, row, track,
                                      modbuild::makeCell(track + 1, modbuild::kAmigaPeriods[note],
                                                         0xC, 0x10 * track + p));
                }
            }
        }
        recipe.patterns.push_back(cells);
    }
    return recipe;
}

// The output is read while the directory still exists, and whatever the exit status, so callers
// check the status themselves. A null output suits runs that write no module. Locals end in
// reverse order, so the working directory scope closes before the directory it sits in.
RunResult runIn(const Bytes& input, const std::vector<std::string>& words, Bytes* output) {
    TempDir dir;
    CurrentDirectoryScope inside(dir.path());
    dir.writeFile("SONG.MOD", input);
    TestRig rig;
    const RunResult result = rig.run(words);
    if (output != nullptr) {
        *output = testing::fileBytes(dir.at("OUT.MOD"));
    }
    return result;
}

TEST(Oracle, AllPatternsExchangesTheChannelsOfEveryPatternStored) {
    static constexpr int kCommands[] = {
        openmpt::module::command_note,
        openmpt::module::command_instrument,
        openmpt::module::command_effect,
        openmpt::module::command_parameter,
    };
    struct Case {
        const char* what;
        bool fifteenSamples;
        bool allPatterns;
        // Tracks count from 1, as on the command line; libopenmpt's channels count from 0.
        int trackA;
        int trackB;
    };
    const Case cases[] = {
        {"M.K. -a", false, true, 1, 4},
        {"M.K.", false, false, 1, 4},
        {"15 samples -a", true, true, 2, 3},
        {"15 samples", true, false, 2, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes input = modbuild::buildModule(songWithPatternsBeyond(c.fifteenSamples));
        std::vector<std::string> words{"SONG.MOD", "OUT", std::to_string(c.trackA),
                                       std::to_string(c.trackB)};
        if (c.allPatterns) {
            words.insert(words.begin(), "-a");
        }
        Bytes output;
        ASSERT_EQ(runIn(input, words, &output).exitStatus, 0);
        ASSERT_EQ(output.size(), input.size());
        // Takes libopenmpt's messages, which would otherwise go to std::clog. It must outlive the
        // modules, so it is declared before them.
        std::ostringstream log;
        const openmpt::module before(input, log);
        const openmpt::module after(output, log);
        ASSERT_EQ(after.get_num_channels(), kChannels);
        // Without this, patterns beyond the song might go unread and the loop below would prove
        // nothing about them.
        ASSERT_EQ(before.get_num_patterns(), kStored);
        ASSERT_EQ(after.get_num_patterns(), kStored);
        for (int pattern = 0; pattern < kStored; ++pattern) {
            // The song plays patterns 0 and 1; without -a only they change.
            const bool exchanged = c.allPatterns || pattern <= 1;
            for (int row = 0; row < after.get_pattern_num_rows(pattern); ++row) {
                for (int channel = 0; channel < kChannels; ++channel) {
                    // The input channel that this output channel should match. For tracks 1 and 4,
                    // channel 0 reads from 3 and 3 from 0, while 1 and 2 match themselves.
                    int from = channel;
                    if (exchanged && channel == c.trackA - 1) {
                        from = c.trackB - 1;
                    } else if (exchanged && channel == c.trackB - 1) {
                        from = c.trackA - 1;
                    }
                    for (int command : kCommands) {
                        ASSERT_EQ(
                            after.get_pattern_row_channel_command(pattern, row, channel, command),
                            before.get_pattern_row_channel_command(pattern, row, from, command))
                            << "pattern " << pattern << " row " << row << " channel " << channel + 1
                            << " command " << command;
                    }
                }
            }
        }
    }
}

// The listing's notes, with -a over every stored pattern, are the notes
// libopenmpt reads in each channel of those patterns.
TEST(Oracle, ListingCountsTheNotesLibopenmptReads) {
    for (bool fifteenSamples : {false, true}) {
        SCOPED_TRACE(fifteenSamples ? "15 samples" : "M.K.");
        const Bytes input = modbuild::buildModule(songWithPatternsBeyond(fifteenSamples));
        for (bool allPatterns : {false, true}) {
            const RunResult result =
                runIn(input, {allPatterns ? "-la" : "-l", "SONG.MOD"}, nullptr);
            ASSERT_EQ(result.exitStatus, 0);
            ASSERT_EQ(result.listings.size(), 1U);
            const std::vector<std::string>& lines = result.listings[0].lines;
            // Two lines come before the four channel lines.
            ASSERT_GE(lines.size(), 6U);
            std::ostringstream log;
            const openmpt::module module(input, log);
            const int patterns = allPatterns ? kStored : 2;
            for (int channel = 0; channel < kChannels; ++channel) {
                int notes = 0;
                for (int pattern = 0; pattern < patterns; ++pattern) {
                    for (int row = 0; row < module.get_pattern_num_rows(pattern); ++row) {
                        // An empty cell reads as note 0, so the comparison adds 1 for each cell
                        // with a note. With 64 rows a channel has 16 per pattern: 32 for the song,
                        // 112 for all seven.
                        notes += module.get_pattern_row_channel_command(
                                     pattern, row, channel, openmpt::module::command_note) != 0;
                    }
                }
                const std::string& line = lines[std::size_t(2 + channel)];
                // The count sits right after column 11 in a field seven wide; stoi skips its
                // leading blanks.
                EXPECT_EQ(std::stoi(line.substr(12, 7)), notes) << line;
                // From column 21 to the end of the line, so trailing blanks would fail too.
                // Channel 0 expects "1 voice 1".
                EXPECT_EQ(line.substr(21),
                          std::to_string(channel + 1) + " voice " + std::to_string(channel + 1));
            }
        }
    }
}

}  // namespace
}  // namespace quillfern
