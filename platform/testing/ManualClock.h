#pragma once

#include <chrono>
#include <mutex>

#include "platform/clock/Clock.h"

namespace zoq::test {

// A clock that stands still until the test moves it on, so that a time-out
// or an interval passes at once and only when the test says. Both of its
// times move together; other threads may read it while the test moves it.
class ManualClock final : public zoq::platform::Clock {
public:
    // Starts at the system's present, so that stamps look like real ones.
    ManualClock()
        : steady_(std::chrono::steady_clock::now()), wall_(std::chrono::system_clock::now()) {}

    std::chrono::steady_clock::time_point steadyNow() const override {
        const std::lock_guard lock(mutex_);
        return steady_;
    }
    std::chrono::system_clock::time_point wallNow() const override {
        const std::lock_guard lock(mutex_);
        return wall_;
    }

    template <class Rep, class Period>
    void advance(std::chrono::duration<Rep, Period> by) {
        const std::lock_guard lock(mutex_);
        steady_ += std::chrono::duration_cast<std::chrono::steady_clock::duration>(by);
        wall_ += std::chrono::duration_cast<std::chrono::system_clock::duration>(by);
    }
    // Sets the time of day alone (a clock put right); the steady time stays.
    void setWall(std::chrono::system_clock::time_point wall) {
        const std::lock_guard lock(mutex_);
        wall_ = wall;
    }

private:
    mutable std::mutex mutex_;
    std::chrono::steady_clock::time_point steady_;
    std::chrono::system_clock::time_point wall_;
};

}  // namespace zoq::test
