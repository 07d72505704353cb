#pragma once

#include <chrono>
#include <cstdint>

// The time a component reads, behind an interface so that a test can move it
// on instead of waiting for it to pass.
namespace zoq::platform {

class Clock {
public:
    virtual ~Clock() = default;
    // For measuring intervals and time-outs: never goes back.
    virtual std::chrono::steady_clock::time_point steadyNow() const = 0;
    // For stamping records and files with the time of day.
    virtual std::chrono::system_clock::time_point wallNow() const = 0;

    // Milliseconds of the steady clock, for code that counts in them.
    std::int64_t steadyMs() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(steadyNow().time_since_epoch())
            .count();
    }
    // Whole seconds since 1970, as records stamp them.
    std::int64_t wallSeconds() const {
        return std::chrono::duration_cast<std::chrono::seconds>(wallNow().time_since_epoch())
            .count();
    }
};

// The system's clocks. Components take a clock and default to this one.
const Clock& systemClock() noexcept;

}  // namespace zoq::platform
