/*
 * Implements the clock interface on the standard library's clocks and hands out one shared
 * instance.
 */
#include "platform/clock/Clock.h"

namespace zoq::platform {

namespace {

class SystemClock final : public Clock {
public:
    std::chrono::steady_clock::time_point steadyNow() const override {
        return std::chrono::steady_clock::now();
    }
    std::chrono::system_clock::time_point wallNow() const override {
        return std::chrono::system_clock::now();
    }
};

}  // namespace

const Clock& systemClock() noexcept {
    // Built once, on the first call, even when several threads race to it.
    static const SystemClock clock;
    return clock;
}

}  // namespace zoq::platform
