/*
 * Works out the factor by which tests stretch their time limits, from the kind of build and an
 * environment variable: a sanitized build with the variable at 3 gives 15.
 */
#include "platform/testing/Slowdown.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace zoq::test {
namespace {

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr int kBuildSlowdown = 5;
#else
constexpr int kBuildSlowdown = 1;
#endif
#elif defined(__SANITIZE_ADDRESS__)
constexpr int kBuildSlowdown = 5;
#else
constexpr int kBuildSlowdown = 1;
#endif

int machineSlowdown() {
    const char* value = std::getenv("ZOQ_TEST_SLOWDOWN");
    if (value == nullptr) {
        return 1;
    }
    try {
        const int factor = std::stoi(value);
        // Values outside 1 to 100 count as 1, like text that is no number.
        return factor >= 1 && factor <= 100 ? factor : 1;
    } catch (const std::exception&) {
        return 1;
    }
}

}  // namespace

int slowdown() {
    // Worked out once, so later changes to the variable have no effect.
    static const int factor = kBuildSlowdown * machineSlowdown();
    return factor;
}

}  // namespace zoq::test
