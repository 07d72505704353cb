#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <ostream>
#include <type_traits>

#include "platform/testing/Slowdown.h"

namespace zoq::test {

// A value that other threads change and a test waits on: each change wakes
// the waiters, so that a test waits exactly as long as the other thread takes
// instead of polling with sleeps. The limits are how long a wait may take at
// worst, and grow with slowdown().
template <class T>
class Watched {
public:
    static constexpr std::chrono::milliseconds kLimit{5000};

    explicit Watched(T value = T{}) : value_(value) {}
    Watched(const Watched&) = delete;
    Watched& operator=(const Watched&) = delete;

    T get() const {
        const std::lock_guard lock(mutex_);
        return value_;
    }
    operator T() const { return get(); }  // reads as the value

    void set(T value) {
        {
            const std::lock_guard lock(mutex_);
            value_ = value;
        }
        changed_.notify_all();
    }
    Watched& operator=(T value) {
        set(value);
        return *this;
    }
    T operator++() {
        T now;
        {
            const std::lock_guard lock(mutex_);
            now = ++value_;
        }
        changed_.notify_all();
        return now;
    }

    // Changes the value in place, as `change(T&)` does.
    template <class Change>
    void update(Change change) {
        {
            const std::lock_guard lock(mutex_);
            change(value_);
        }
        changed_.notify_all();
    }

    // Whether `ready(value)` came to hold within `limit`.
    template <class Ready>
    bool waitUntil(Ready ready, std::chrono::milliseconds limit = kLimit) const {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, scaled(limit), [&] { return ready(value_); });
    }

    // Whether the value came to `wanted` (a count: reached it) within `limit`.
    bool waitFor(T wanted, std::chrono::milliseconds limit = kLimit) const {
        return waitUntil([&](const T& now) { return reached(now, wanted); }, limit);
    }

    friend std::ostream& operator<<(std::ostream& out, const Watched& watched) {
        return out << watched.get();
    }

private:
    static bool reached(const T& now, const T& wanted) {
        if constexpr (std::is_same_v<T, bool>) {
            return now == wanted;
        } else {
            return now >= wanted;
        }
    }

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    T value_;
};

}  // namespace zoq::test
