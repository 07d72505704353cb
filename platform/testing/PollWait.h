#pragma once

#include <chrono>
#include <thread>

#include "platform/testing/Slowdown.h"

namespace zoq::test {

// For state that nothing announces, such as words in memory another process
// shares or a count a library keeps to itself: looks every `every` until
// `done()` holds or `limit` (grown by slowdown()) has passed, and says whether
// it came to hold. Wherever the other side gives notice, wait on that instead
// (Watched, processEventsUntil, the process, file and bus waits).
template <class Done>
bool pollUntil(Done done, std::chrono::milliseconds limit,
               std::chrono::milliseconds every = std::chrono::milliseconds(5)) {
    const auto end = std::chrono::steady_clock::now() + scaled(limit);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) {
            return done();
        }
        std::this_thread::sleep_for(every);
    }
    return true;
}

}  // namespace zoq::test
