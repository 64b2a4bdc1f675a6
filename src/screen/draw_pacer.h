// Spaces out the drawing of progress: a large module reports thousands of
// times, and drawing each report would slow the work it reports on.
#pragma once

#include <chrono>
#include <functional>
#include <optional>

namespace quillfern {

class DrawPacer {
public:
    using Clock = std::chrono::steady_clock;
    // About 30 frames a second: smooth to the eye, nothing to the work.
    static constexpr Clock::duration kFrameInterval = std::chrono::milliseconds(33);

    explicit DrawPacer(std::function<Clock::time_point()> now = Clock::now,
                       Clock::duration interval = kFrameInterval)
        : now_{std::move(now)}, interval_{interval} {}

    // Whether a frame may be drawn now; one that may is counted as drawn.
    // It may come a quarter of the interval early: work sized to last one
    // interval (a transfer of the sample data) ends a little before or a
    // little after it, and a frame put off to the end of the next piece of
    // work would leave the screen standing twice as long.
    bool frameDue() {
        const Clock::time_point now = now_();
        if (last_ && now - *last_ < interval_ - interval_ / 4) {
            return false;
        }
        last_ = now;
        return true;
    }
    // A frame drawn out of turn (a flush) starts the interval again.
    void frameDrawn() { last_ = now_(); }

private:
    std::function<Clock::time_point()> now_;
    Clock::duration interval_;
    std::optional<Clock::time_point> last_;
};

}  // namespace quillfern
