/*
 * Checks how signals become sound: the samples of the square wave, the choice of a console, the
 * terminal bell, and ALSA with the bell as its fallback. The wave is tested first for length and
 * shape; the ALSA tests then use squareWave as their yardstick and compare it with what a file
 * device captured. The bell runs on pseudo-terminals, where a written "#" marks the end of what is
 * read. The ALSA tests change the process's environment, which their fixture puts back.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "os/alsa_tones.h"
#include "os/bell_tones.h"
#include "os/console_tones.h"
#include "os/square_wave.h"
#include "os/tone_selection.h"
#include "support/fakes.h"
#include "support/process_runner.h"
#include "support/pty_pair.h"
#include "support/temp_dir.h"

namespace quillfern {
namespace {

using testing::kErrorSignal;
using testing::kSuccessSignal;
using testing::PtyPair;
using testing::readUntil;

std::vector<std::int16_t> joined(std::vector<std::int16_t> first,
                                 const std::vector<std::int16_t>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

struct ToneLength {
    Tone tone;
    unsigned rate;
    std::size_t samples;
};

TEST(SquareWave, EachToneLastsItsTicksRoundedToTheNearestSample) {
    // The counts are rate * ticks / 18.2, rounded: 44100 * 1.3 / 18.2 is exactly 3150, 44100 * 1.5
    // / 18.2 is 3634.6 and so 3635, and 8000 * 1.5 / 18.2 is 659.3 and so 659. The frequency plays
    // no part.
    const std::vector<ToneLength> lengths{
        {{2000, 1.3}, 44100, 3150}, {{2500, 1.0}, 44100, 2423}, {{2300, 1.5}, 44100, 3635},
        {{2000, 1.3}, 8000, 571},   {{2500, 1.0}, 8000, 440},   {{2800, 1.5}, 8000, 659},
        {{2000, 0.0}, 44100, 0},
    };
    for (const ToneLength& length : lengths) {
        const std::vector<Tone> signal{length.tone};
        EXPECT_EQ(squareWave(signal, length.rate).size(), length.samples)
            << length.tone.hertz << " Hz, " << length.tone.ticks << " ticks at " << length.rate;
    }
}

// Counts the sign changes and checks that the half periods between them
// are all as long as the frequency asks, give or take the one sample the
// rate cannot split.
void expectSquareWaveOf(const std::vector<std::int16_t>& samples, unsigned hertz, unsigned rate) {
    // An empty wave must stop here, since front() needs a sample and size() - 1 below would wrap
    // round to a huge number. ASSERT leaves only this helper; the calling test goes on.
    ASSERT_FALSE(samples.empty());
    EXPECT_EQ(samples.front(), kSquareWaveAmplitude) << "starts on the rising half";
    // Measured in samples and often a fraction: 2000 Hz at 44100 gives 11.025, and 2500 Hz at 8000
    // gives 1.6, which whole samples can only approach.
    const double halfPeriod = static_cast<double>(rate) / (2.0 * hertz);
    std::size_t changes = 0;
    std::size_t runStart = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        ASSERT_EQ(std::abs(samples[i]), kSquareWaveAmplitude) << "sample " << i;
        // A run is measured when the next one begins, so the last run, which the tone's end may
        // cut short, is not compared.
        if (i > 0 && samples[i] != samples[i - 1]) {
            ++changes;
            const double run = static_cast<double>(i - runStart);
            EXPECT_LE(std::abs(run - halfPeriod), 1.0) << "half period ending at " << i;
            runStart = i;
        }
    }
    // There are size() - 1 places where the sign may change: 3150 samples of 2000 Hz at 44100
    // allow about 285.6 changes. The total catches a drift that the leeway on each half period
    // would let through.
    const double expectedChanges = 2.0 * hertz * (samples.size() - 1) / rate;
    EXPECT_LE(std::abs(static_cast<double>(changes) - expectedChanges), 1.0) << hertz << " Hz";
}

TEST(SquareWave, SoundsEachToneAtItsFrequencyAndFullAmplitude) {
    for (unsigned rate : {8000u, 44100u, 48000u}) {
        for (const Tone& tone : {Tone{2000, 1.3}, Tone{2500, 1.0}, Tone{2800, 1.5}, Tone{440, 9}}) {
            SCOPED_TRACE(::testing::Message() << tone.hertz << " Hz at " << rate);
            const std::vector<Tone> signal{tone};
            expectSquareWaveOf(squareWave(signal, rate), tone.hertz, rate);
        }
    }
}

TEST(SquareWave, StartsEachToneOnTheSampleAfterTheToneBefore) {
    for (const std::vector<Tone>& signal : {kErrorSignal, kSuccessSignal}) {
        const std::vector<Tone> first{signal[0]};
        const std::vector<Tone> second{signal[1]};
        // Equality with the two waves laid end to end means that the second tone starts afresh on
        // its rising half, whatever phase the first ended in, and that each length is rounded by
        // itself, not the sum.
        EXPECT_EQ(squareWave(signal, kAlsaSampleRate),
                  joined(squareWave(first, kAlsaSampleRate), squareWave(second, kAlsaSampleRate)));
    }
}

TEST(SquareWave, ZeroHertzIsSilence) {
    const std::vector<Tone> signal{{0, 1.0}};
    const std::vector<std::int16_t> samples = squareWave(signal, kAlsaSampleRate);
    // Silence keeps its time: one tick fills 2423 samples, as many as the one-tick tone has at
    // 44100 in the length table.
    EXPECT_EQ(samples, std::vector<std::int16_t>(2423, 0));
}

class FakeConsoleProbe : public ConsoleProbe {
public:
    std::set<int> consoles;
    std::set<int> sounding;
    std::map<std::string, int> devices;  // a path not here does not open
    std::vector<int> closed;

    bool isVirtualConsole(int fd) override { return consoles.count(fd) != 0; }
    bool canSound(int fd) override { return sounding.count(fd) != 0; }
    int openDevice(const char* path) override {
        const auto found = devices.find(path);
        return found == devices.end() ? -1 : found->second;
    }
    void closeDevice(int fd) override { closed.push_back(fd); }
};

struct ConsoleCase {
    const char* name;
    int outputFd;
    std::set<int> consoles;
    std::set<int> sounding;
    std::map<std::string, int> devices;
    int chosenFd;
    bool owned;
    std::vector<int> closed;
};

TEST(ConsoleTones, ChoosesTheOutputOrAConsoleDeviceThatMaySound) {
    // Descriptor 1 is the output, 5 is /dev/tty0 and 6 is /dev/console. In the first row 1 and 5
    // could both sound, yet an output that is no console rules out the devices too. In the second
    // the fake accepts even -1, so the refusal must come from chooseConsole itself. With "tty0
    // silent", 5 opens but may not sound, so it is closed and 6 is taken. A device that is chosen
    // must not appear among the closed ones.
    const std::vector<ConsoleCase> cases{
        {"not a console", 1, {}, {1, 5}, {{"/dev/tty0", 5}}, -1, false, {}},
        {"no output", -1, {-1}, {-1, 5}, {{"/dev/tty0", 5}}, -1, false, {}},
        {"own console", 1, {1}, {1, 5}, {{"/dev/tty0", 5}}, 1, false, {}},
        {"tty0", 1, {1}, {5, 6}, {{"/dev/tty0", 5}, {"/dev/console", 6}}, 5, true, {}},
        {"tty0 missing", 1, {1}, {6}, {{"/dev/console", 6}}, 6, true, {}},
        {"tty0 silent", 1, {1}, {6}, {{"/dev/tty0", 5}, {"/dev/console", 6}}, 6, true, {5}},
        {"none may sound", 1, {1}, {}, {{"/dev/tty0", 5}, {"/dev/console", 6}}, -1, false, {5, 6}},
    };
    for (const ConsoleCase& c : cases) {
        FakeConsoleProbe probe;
        probe.consoles = c.consoles;
        probe.sounding = c.sounding;
        probe.devices = c.devices;
        const ConsoleChoice choice = chooseConsole(c.outputFd, probe);
        EXPECT_EQ(choice.fd, c.chosenFd) << c.name;
        EXPECT_EQ(choice.owned, c.owned) << c.name;
        EXPECT_EQ(probe.closed, c.closed) << c.name;
    }
}

TEST(BellTones, RingsOncePerSignalOnTheFirstTerminal) {
    PtyPair output;
    PtyPair errors;
    ASSERT_TRUE(output.open() && errors.open());
    // A pipe end is an open descriptor but no terminal, so it tests something other than the -1
    // case.
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    EXPECT_EQ(bellTerminalFd(output.slave, errors.slave), output.slave);
    EXPECT_EQ(bellTerminalFd(ends[1], errors.slave), errors.slave);
    EXPECT_EQ(bellTerminalFd(ends[1], ends[1]), -1);
    EXPECT_EQ(bellTerminalFd(-1, -1), -1);
    ::close(ends[0]);
    ::close(ends[1]);

    BellTones bell(output.slave);
    bell.play(kErrorSignal);
    // An empty signal must stay silent, so the three calls ring twice. The "#" written last lets
    // the read end even if a bell is missing.
    bell.play({});
    bell.play(kSuccessSignal);
    testing::writeAll(output.slave, "#");
    EXPECT_EQ(readUntil(output.master, "#"), "\a\a#");
}

// Sends what the process writes on its error output to a file while alive.
class CapturedStderr {
public:
    CapturedStderr() {
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        // The swap is made on the descriptor, not the stream, so that writes which bypass stdio
        // are caught too.
        file_ = std::tmpfile();
        ::dup2(::fileno(file_), STDERR_FILENO);
    }
    ~CapturedStderr() { restore(); }
    // Ends the capture: the real error output is back before the file is read, so later writes are
    // not collected.
    std::string text() {
        restore();
        std::string captured;
        std::rewind(file_);
        for (int c = std::fgetc(file_); c != EOF; c = std::fgetc(file_)) {
            captured.push_back(static_cast<char>(c));
        }
        return captured;
    }

private:
    // Reached from both text() and the destructor; saved_ at -1 makes the second run do nothing.
    // The flush must come before the switch, or buffered text would miss the file.
    void restore() {
        if (saved_ >= 0) {
            std::fflush(stderr);
            ::dup2(saved_, STDERR_FILENO);
            ::close(saved_);
            saved_ = -1;
        }
    }
    int saved_ = -1;
    std::FILE* file_ = nullptr;
};

// ALSA configured by a file of the test's own: its default device, when
// there is one, writes the samples to a file instead of a sound card.
class AlsaTonesTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/quillfern_alsa_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        directory_ = pattern;
        // Copied because the setenv below may invalidate the text getenv returned. If it stays
        // empty, TearDown unsets the variable.
        if (const char* found = std::getenv("ALSA_CONFIG_PATH")) {
            previousConfig_ = found;
        }
        ::setenv("ALSA_CONFIG_PATH", configPath().c_str(), 1);
    }
    void TearDown() override {
        if (previousConfig_) {
            ::setenv("ALSA_CONFIG_PATH", previousConfig_->c_str(), 1);
        } else {
            ::unsetenv("ALSA_CONFIG_PATH");
        }
        std::remove(capturePath().c_str());
        std::remove(configPath().c_str());
        ::rmdir(directory_.c_str());
    }

    // Without a device the file is still made, but empty: ALSA_CONFIG_PATH replaces the usual
    // configuration, so no default device is defined. With one, the file plugin copies the samples
    // to the capture and its null slave discards them. The stream closes on return, so the text is
    // written out before ALSA reads it.
    void configure(bool withDevice) {
        std::ofstream config(configPath());
        if (withDevice) {
            config << "pcm.!default {\n    type file\n    slave.pcm { type null }\n"
                   << "    file \"" << capturePath() << "\"\n    format \"raw\"\n}\n";
        }
    }

    // The captured samples, read as the little-endian 16-bit words they are.
    std::vector<std::int16_t> captured() const {
        std::ifstream file(capturePath(), std::ios::binary);
        const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(file), {}};
        std::vector<std::int16_t> samples;
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
            // The shift binds before the |, and the cast restores the sign: bytes 0x18 0xFC make
            // 0xFC18, or 64536, which becomes -1000.
            samples.push_back(static_cast<std::int16_t>(bytes[i] | bytes[i + 1] << 8));
        }
        return samples;
    }

    std::string configPath() const { return directory_ + "/asound.conf"; }
    std::string capturePath() const { return directory_ + "/captured.raw"; }

private:
    std::string directory_;
    std::optional<std::string> previousConfig_;
};

TEST_F(AlsaTonesTest, PlaysTheSignalAsOneSquareWave) {
    configure(true);
    const std::unique_ptr<Tones> tones = openAlsaTones(nullptr);
    ASSERT_NE(tones, nullptr);
    tones->play(kErrorSignal);
    // Read while tones is still open, so play must have delivered the whole signal by the time it
    // returns.
    EXPECT_EQ(captured(), squareWave(kErrorSignal, kAlsaSampleRate));
}

TEST_F(AlsaTonesTest, OffTheConsoleTheSystemTonesComeThroughAlsa) {
    configure(true);
    PtyPair terminal;
    ASSERT_TRUE(terminal.open());
    const std::unique_ptr<Tones> tones = makeSystemTones(terminal.slave);
    tones->play(kSuccessSignal);
    EXPECT_EQ(captured(), squareWave(kSuccessSignal, kAlsaSampleRate));
    testing::writeAll(terminal.slave, "#");
    EXPECT_EQ(readUntil(terminal.master, "#"), "#") << "no bell as well";
}

TEST_F(AlsaTonesTest, WithoutADeviceTheBellRingsAndAlsaSaysNothing) {
    configure(false);
    PtyPair terminal;
    ASSERT_TRUE(terminal.open());
    CapturedStderr errors;
    EXPECT_EQ(openAlsaTones(nullptr), nullptr);
    const std::unique_ptr<Tones> tones = makeSystemTones(terminal.slave);
    tones->play(kErrorSignal);
    EXPECT_EQ(errors.text(), "");
    testing::writeAll(terminal.slave, "#");
    EXPECT_EQ(readUntil(terminal.master, "#"), "\a#");
}

// The dynamic loader names every library it brings in (LD_DEBUG=files), so
// a whole run of the program shows whether the sound library came in.
TEST_F(AlsaTonesTest, TheSoundLibraryIsLoadedOnlyWhenASignalIsToSound) {
    configure(true);
    testing::TempDir dir;
    dir.writeFile("EMPTY.MOD", "");
    struct Case {
        std::vector<std::string> args;
        bool sounds;
    };
    const Case cases[] = {
        {{"EMPTY", "OUT", "1", "2"}, false},  // "Not present." ends without a signal
        {{"/?"}, true},                       // the usage screen ends with one
        {{"-q", "/?"}, false},                // whose tones -q silences
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args.back());
        // A capture left by the row before would pass for this row's sound.
        std::remove(capturePath().c_str());
        testing::ProcessRequest request;
        request.args = c.args;
        request.directory = dir.path();
        request.inputFromDevNull = true;
        request.environment = {"LD_DEBUG=files"};
        const testing::ProcessResult result = testing::runProcess(request);
        ASSERT_TRUE(result.started) << result.error;
        // A library linked in the ordinary way would be named in the silent rows too, so this
        // holds only while it is loaded at run time, on demand.
        EXPECT_EQ(result.err.find("libasound.so.2") != std::string::npos, c.sounds);
        EXPECT_EQ(captured().empty(), !c.sounds);
    }
}

}  // namespace
}  // namespace quillfern
