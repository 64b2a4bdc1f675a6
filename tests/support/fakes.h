// Fakes of the keyboard, the tones, the display, the interrupts, the
// buffer memory and the clock, so a whole run can be driven and observed
// without a terminal.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.h"
#include "core/display.h"
#include "core/keyboard.h"
#include "core/platform.h"
#include "core/tones.h"
#include "dos_screens/screen_rows.h"
#include "screen/console.h"

namespace quillfern::testing {

// Answers with the keys queued; an empty optional in the queue stands for
// an interrupt. When the queue runs dry it answers Esc, as a finished
// pipe does.
class FakeKeyboard : public Keyboard {
public:
    void type(std::string_view keys) {
        for (char c : keys) {
            keys_.push_back(static_cast<std::uint8_t>(c));
        }
    }
    void interrupt() { keys_.push_back(std::nullopt); }
    std::optional<std::uint8_t> readKey() override {
        ++reads_;
        if (keys_.empty()) {
            return kEscapeKey;
        }
        std::optional<std::uint8_t> key = keys_.front();
        keys_.pop_front();
        return key;
    }
    int reads() const { return reads_; }
    std::size_t left() const { return keys_.size(); }

private:
    std::deque<std::optional<std::uint8_t>> keys_;
    int reads_ = 0;
};

// Records every tone, and which signal it belonged to.
class FakeTones : public Tones {
public:
    void play(std::span<const Tone> signal) override {
        signals_.emplace_back(signal.begin(), signal.end());
    }
    const std::vector<std::vector<Tone>>& signals() const { return signals_; }

private:
    std::vector<std::vector<Tone>> signals_;
};

// Counts what is presented and keeps the work screen's status row of each
// time, so a test sees progress reports that later ones cover up;
// `onPresent`, when set, sees the console at each of them, so a test can
// follow every state the screen passes through.
class CountingDisplay : public Display {
public:
    void present(const Console& console) override {
        ++presents_;
        statusRows_.push_back(console.rowText(kProgressStatusRow));
        if (onPresent) {
            onPresent(console);
        }
    }
    int presents() const { return presents_; }
    const std::vector<std::string>& statusRows() const { return statusRows_; }
    std::function<void(const Console&)> onPresent;

private:
    int presents_ = 0;
    std::vector<std::string> statusRows_;
};

class FakeInterrupts : public Interrupts {
public:
    int pendingSignal() override { return signal_; }
    void raise(int signal) { signal_ = signal; }

private:
    int signal_ = 0;
};

// Answers the buffer memory the test chose, plenty for any copy unless
// told otherwise.
class FakeBufferMemory : public BufferMemory {
public:
    static constexpr std::uint32_t kAmple = 1048576;

    void setBytes(std::uint32_t bytes) { bytes_ = bytes; }
    std::uint32_t availableBufferMemory() override { return bytes_; }

private:
    std::uint32_t bytes_ = kAmple;
};

// Time that stands still unless the test moves it: every transfer then
// seems instant, as on storage too fast to time. Moved on by a step at
// each reading, every call seems to take that long: a step of a second
// makes storage too slow for a transfer of more than one unit.
class FakeClock : public Clock {
public:
    TimePoint now() override {
        const TimePoint read = now_;
        now_ += eachReading_;
        return read;
    }
    void advance(TimePoint::duration by) { now_ += by; }
    void advanceEachReading(TimePoint::duration by) { eachReading_ = by; }

private:
    TimePoint now_{};
    TimePoint::duration eachReading_{};
};

inline const std::vector<Tone> kErrorSignal{{2000, 1.3}, {2500, 1.0}};
inline const std::vector<Tone> kSuccessSignal{{2300, 1.5}, {2800, 1.5}};

}  // namespace quillfern::testing
