#pragma once

#include <chrono>

namespace zoq::test {

// How many times a time limit should grow when a test waits for another
// thread or process to act: 5 in a sanitized build, which runs several times
// slower, else 1; times the whole number in ZOQ_TEST_SLOWDOWN when that is set
// (for a slow or busy machine). Limits on how long something must NOT take
// stay as they are.
int slowdown();

inline int scaledMs(int ms) {
    return ms * slowdown();
}

template <class Rep, class Period>
std::chrono::duration<Rep, Period> scaled(std::chrono::duration<Rep, Period> limit) {
    return limit * slowdown();
}

}  // namespace zoq::test
