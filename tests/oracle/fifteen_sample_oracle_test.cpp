// Which untagged files are modules, asked of libopenmpt: every 15-sample
// module it opens as a four-channel module must be swapped, whatever its
// shape, and so must the 15-sample versions of the four-track fixtures.
// And an "FLT8" module, which it reads as eight channels, must come out
// with the exchange made in both halves of every pattern.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <libopenmpt/libopenmpt.hpp>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/module_kinds.h"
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

// Offsets of the 15-sample header the shapes are varied in.
constexpr std::size_t kRecords = 20;
constexpr std::size_t kRecordSize = 30;
constexpr std::size_t kSongLength = 470;
constexpr std::size_t kRestart = 471;
constexpr std::size_t kOrders = 472;

std::size_t record(int sample) { return kRecords + static_cast<std::size_t>(sample) * kRecordSize; }

// The channels libopenmpt reads the file with, or 0 when it refuses it.
int channelsOf(const Bytes& file) {
    std::ostringstream log;
    try {
        const openmpt::module module(file, log);
        return module.get_num_channels();
    } catch (const openmpt::exception&) {
        return 0;
    }
}

struct Swapped {
    int exitStatus = -1;
    Bytes output;
};

Swapped swapped(const Bytes& input, const std::string& keys, int trackA, int trackB) {
    TempDir dir;
    CurrentDirectoryScope inside(dir.path());
    dir.writeFile("SONG.MOD", input);
    TestRig rig;
    rig.keyboard.type(keys);
    const RunResult result =
        rig.run({"SONG.MOD", "OUT", std::to_string(trackA), std::to_string(trackB)});
    return {result.exitStatus, testing::fileBytes(dir.at("OUT.MOD"))};
}

// A 15-sample file libopenmpt opens as four channels is taken as a
// 15-sample module; one it refuses may be refused or taken. Every
// `wholeRunEvery`th file it opens also goes through a whole run, which
// must swap it.
// The file's first bytes as the program reads them.
Bytes headerBlockOf(const Bytes& file) {
    Bytes block(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(
                                                 std::min(file.size(), kHeaderBlockSize)));
    block.resize(kHeaderBlockSize, 0);
    return block;
}

struct Tally {
    int opened = 0;
    int refusedByBoth = 0;
};

void expectSwappedWhenOpened(const std::string& what, const Bytes& file, Tally& tally,
                             int wholeRunEvery = 1) {
    SCOPED_TRACE(what);
    const ModuleKind kind = classifyModule(headerBlockOf(file), std::int64_t(file.size())).kind;
    if (channelsOf(file) != 4) {
        tally.refusedByBoth += kind == ModuleKind::NotFourTrack ? 1 : 0;
        return;
    }
    ASSERT_EQ(kind, ModuleKind::FifteenSamples) << "libopenmpt opens it as a four-channel module";
    if (tally.opened++ % wholeRunEvery != 0) {
        return;
    }
    const Swapped run = swapped(file, "", 1, 3);
    ASSERT_EQ(run.exitStatus, 0);
    const testing::PatternStretch stretch = testing::patternStretchOf(file, true);
    EXPECT_EQ(
        testing::firstDifference(testing::expectedSwap(file, stretch, 1, 3), run.output, stretch),
        "");
}

// Notes of the first samples on every fourth cell, so the patterns are
// the kind a player expects, not noise.
modbuild::Pattern notePattern(int number, int samples) {
    modbuild::Pattern cells{};
    for (int row = 0; row < modbuild::kRows; row += 2) {
        const int track = (row / 2 + number) % modbuild::kTracks;
        const auto note = static_cast<std::size_t>((row + number * 5) % 36);
        modbuild::setCell(cells, row, track,
                          modbuild::makeCell(1 + (row / 2) % samples, modbuild::kAmigaPeriods[note],
                                             0xC, 0x20 + row % 32));
    }
    return cells;
}

// One random 15-sample module inside the limits, then at most one field
// moved to an edge: each limit's last value inside and first outside.
class ShapeMaker {
public:
    explicit ShapeMaker(std::uint32_t seed) : rng_(seed) {}

    Bytes make(int edge) {
        ModuleRecipe recipe;
        recipe.fifteenSamples = true;
        for (std::uint8_t& b : recipe.title) {
            b = pick({0, 0, 'a', 'Z', ' ', '7', 0x7E});
        }
        const int samples = 1 + below(15);
        for (int i = 0; i < samples; ++i) {
            modbuild::SampleRecipe sample;
            sample.name = "smp" + std::to_string(i);
            const int words = pick({0, 1, 2, 64, 500, 4000});
            sample.data = modbuild::rawSampleData(static_cast<std::size_t>(words) * 2, rng_());
            sample.volume = pick({0, 1, 20, 48, 64, 64});
            sample.loopLengthWords = 1;
            recipe.samples.push_back(sample);
        }
        recipe.samples[0].volume = 64;
        if (recipe.samples[0].data.empty()) {
            recipe.samples[0].data.assign(128, 9);
        }
        const int highest = pick({0, 1, 7, 31, 63});
        recipe.songLength = static_cast<std::uint8_t>(pick({0, 1, 2, 17, 64, 127, 128}));
        recipe.restart = static_cast<std::uint8_t>(pick({0, 0x78, 127}));
        for (std::uint8_t& order : recipe.orders) {
            order = static_cast<std::uint8_t>(below(highest + 1));
        }
        recipe.orders[static_cast<std::size_t>(below(128))] = static_cast<std::uint8_t>(highest);
        // The order edges come before the patterns, so that every pattern
        // the orders name is stored, as a player wants it.
        if (edge == 13 || edge == 14) {
            recipe.orders[127] = static_cast<std::uint8_t>(edge == 13 ? 63 : 64);
        }
        const bool notes = below(2) == 0;
        const int stored = modbuild::storedPatternCount(recipe);
        for (int p = 0; p < stored; ++p) {
            recipe.patterns.push_back(notes ? notePattern(p, samples) : modbuild::Pattern{});
        }
        Bytes file = modbuild::buildModule(recipe);
        moveToEdge(file, edge);
        return file;
    }

    static constexpr int kEdges = 19;

private:
    // Edge 0 leaves the module as it is.
    void moveToEdge(Bytes& file, int edge) {
        const int sample = below(15);
        const auto control = [&](std::size_t from, int count, std::size_t stride) {
            for (int i = 0; i < count; ++i) {
                file[from + static_cast<std::size_t>(i) * stride] =
                    static_cast<std::uint8_t>(1 + i % 31);
            }
        };
        const auto nameControls = [&](int count) {
            for (int i = 0; i < count; ++i) {
                file[record(i % 15) + static_cast<std::size_t>(i / 15)] = 0x01;
            }
        };
        const auto setWords = [&](unsigned words) {
            file[record(sample) + 22] = static_cast<std::uint8_t>(words >> 8);
            file[record(sample) + 23] = static_cast<std::uint8_t>(words & 0xFF);
            const std::size_t bytes = std::size_t(words) * 2;
            file.resize(file.size() + bytes, 0);
        };
        switch (edge) {
            case 1:
                control(0, 5, 3);
                break;
            case 2:
                control(0, 6, 3);
                break;
            // 48 and 49 bytes spread over the 15 names.
            case 3:
                nameControls(48);
                break;
            case 4:
                nameControls(49);
                break;
            case 5:
                file[record(sample) + 25] = 64;
                break;
            case 6:
                file[record(sample) + 25] = 65;
                break;
            case 7:
                file[record(sample) + 24] = 15;
                break;
            case 8:
                file[record(sample) + 24] = 16;
                break;
            case 9:
                setWords(32768);
                break;
            case 10:
                setWords(32769);
                break;
            case 11:
                file[kSongLength] = 128;
                break;
            case 12:
                file[kSongLength] = 129;
                break;
            case 13:  // order entries 63 and 64, set in make()
            case 14:
                break;
            case 15:  // no sample with data
                for (int s = 0; s < 15; ++s) {
                    file[record(s) + 22] = file[record(s) + 23] = 0;
                }
                break;
            case 16:  // no sample with a volume
                for (int s = 0; s < 15; ++s) {
                    file[record(s) + 25] = 0;
                }
                break;
            case 17:  // the data in one sample, the volume in another
                for (int s = 0; s < 15; ++s) {
                    file[record(s) + 25] = s == 14 ? 40 : 0;
                }
                file[record(14) + 22] = file[record(14) + 23] = 0;
                break;
            case 18:
                file[kRestart] = static_cast<std::uint8_t>(pick({0, 220, 221, 255}));
                break;
            default:
                break;
        }
    }

    int below(int n) { return static_cast<int>(rng_() % static_cast<std::uint32_t>(n)); }
    int pick(std::initializer_list<int> values) {
        return *(values.begin() + below(static_cast<int>(values.size())));
    }

    std::mt19937 rng_;
};

TEST(Oracle, EveryFifteenSampleShapeLibopenmptOpensIsSwapped) {
    Tally tally;
    for (std::uint32_t seed = 1; seed <= 100; ++seed) {
        ShapeMaker maker(seed);
        for (int edge = 0; edge < ShapeMaker::kEdges; ++edge) {
            expectSwappedWhenOpened(
                "seed " + std::to_string(seed) + " edge " + std::to_string(edge), maker.make(edge),
                tally, 10);
        }
    }
    // Both kinds of file occur, or the comparison says nothing.
    EXPECT_GT(tally.opened, 500);
    EXPECT_GT(tally.refusedByBoth, 500);
}

// The one place the header test is wider than "some sample has data and a
// volume": libopenmpt opens a module whose only sample with data is
// silent while a sample without data has a volume, so such a module is
// swapped too.
TEST(Oracle, DataAndVolumeInDifferentSamplesMakeAModule) {
    ModuleRecipe recipe = modbuild::fifteenSampleRecipe(1, 0);
    modbuild::SampleRecipe silent;
    silent.data = modbuild::rawSampleData(200, 3);
    silent.volume = 0;
    modbuild::SampleRecipe empty;
    empty.volume = 64;
    recipe.samples = {empty, silent};
    const Bytes file = modbuild::buildModule(recipe);
    ASSERT_EQ(channelsOf(file), 4);
    const Swapped run = swapped(file, "", 2, 4);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.output.size(), file.size());
}

// A four-track module without its tag and without sample records 16 to 31:
// the layout its 15-sample ancestors had.
Bytes asFifteenSamples(const Bytes& module) {
    Bytes file(module.begin(),
               module.begin() + static_cast<std::ptrdiff_t>(kRecords + 15 * kRecordSize));
    file.insert(file.end(), module.begin() + 950, module.begin() + 1080);
    file.insert(file.end(), module.begin() + 1084, module.end());
    return file;
}

Bytes exampleModule() {
    std::ifstream in(std::string(QUILLFERN_SOURCE_DIR) + "/examples/FERNTUNE.MOD",
                     std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

TEST(Oracle, FifteenSampleVersionsOfFourTrackModulesAreSwapped) {
    struct Source {
        std::string what;
        Bytes module;
    };
    std::vector<Source> sources = {{"the example tune", exampleModule()}};
    for (int patterns : {1, 3, 64, 65}) {
        for (std::size_t sampleBytes : {0, 2, 4000, 65536, 70000}) {
            sources.push_back({std::to_string(patterns) + " patterns, " +
                                   std::to_string(sampleBytes) + " sample bytes",
                               modbuild::standardModule(patterns, sampleBytes)});
            ModuleRecipe noted = modbuild::standardRecipe(patterns, sampleBytes);
            for (int p = 0; p < patterns; ++p) {
                noted.patterns.push_back(notePattern(p, 1));
            }
            sources.push_back({std::to_string(patterns) + " patterns of notes, " +
                                   std::to_string(sampleBytes) + " sample bytes",
                               modbuild::buildModule(noted)});
        }
    }
    ASSERT_GT(sources[0].module.size(), 1084u);
    Tally tally;
    for (const Source& source : sources) {
        expectSwappedWhenOpened(source.what, asFifteenSamples(source.module), tally);
    }
    EXPECT_GT(tally.opened, 10);
}

// Three pairs of blocks, orders 0, 4, 2: notes on all eight channels.
Bytes eightTrackModule() {
    ModuleRecipe recipe = modbuild::taggedRecipe("FLT8", 1, 0);
    recipe.songLength = 3;
    recipe.orders = {};
    recipe.orders[1] = 4;
    recipe.orders[2] = 2;
    recipe.storedPatterns = 6;
    recipe.patterns.clear();
    for (int block = 0; block < 6; ++block) {
        modbuild::Pattern cells{};
        for (int row = 0; row < modbuild::kRows; ++row) {
            for (int track = 0; track < modbuild::kTracks; ++track) {
                const auto note = static_cast<std::size_t>((row * 7 + track * 5 + block * 3) % 36);
                modbuild::setCell(
                    cells, row, track,
                    modbuild::makeCell(1 + (track + block) % 4, modbuild::kAmigaPeriods[note], 0xC,
                                       (row + track * 16 + block) % 64));
            }
        }
        recipe.patterns.push_back(cells);
    }
    for (int number = 0; number < 4; ++number) {
        modbuild::SampleRecipe sample;
        sample.name = "voice " + std::to_string(number);
        sample.data = modbuild::rawSampleData(512, static_cast<std::uint32_t>(number + 1));
        recipe.samples.push_back(sample);
    }
    return modbuild::buildModule(recipe);
}

TEST(Oracle, EightTrackPairsHaveBothHalvesExchanged) {
    static constexpr int kCommands[] = {
        openmpt::module::command_note,   openmpt::module::command_instrument,
        openmpt::module::command_effect, openmpt::module::command_parameter,
        openmpt::module::command_volume,
    };
    const Bytes input = eightTrackModule();
    const Swapped run = swapped(input, "3", 1, 2);
    ASSERT_EQ(run.exitStatus, 0);
    ASSERT_EQ(run.output.size(), input.size());
    std::ostringstream log;
    const openmpt::module before(input, log);
    const openmpt::module after(run.output, log);
    ASSERT_EQ(before.get_num_channels(), 8);
    ASSERT_EQ(after.get_num_channels(), 8);
    ASSERT_EQ(after.get_num_patterns(), before.get_num_patterns());
    ASSERT_EQ(after.get_num_patterns(), 3);
    // Channels 1 and 2 change places, and with them 5 and 6, the same
    // tracks of the pattern's second block.
    const int from[8] = {1, 0, 2, 3, 5, 4, 6, 7};
    int notes = 0;
    for (int pattern = 0; pattern < after.get_num_patterns(); ++pattern) {
        for (int row = 0; row < after.get_pattern_num_rows(pattern); ++row) {
            for (int channel = 0; channel < 8; ++channel) {
                notes += before.get_pattern_row_channel_command(pattern, row, channel,
                                                                openmpt::module::command_note) != 0;
                for (int command : kCommands) {
                    ASSERT_EQ(after.get_pattern_row_channel_command(pattern, row, channel, command),
                              before.get_pattern_row_channel_command(pattern, row, from[channel],
                                                                     command))
                        << "pattern " << pattern << " row " << row << " channel " << channel + 1;
                }
            }
        }
    }
    EXPECT_EQ(notes, 3 * modbuild::kRows * 8);
}

}  // namespace
}  // namespace quillfern
