/*
 * Holds the index check and the growth rule for the bounds-checked arrays; both report failure by
 * throwing Exception.
 */
#include "lumcore/base/ArrayIndex.h"

#include <limits>
#include <string>

#include "lumcore/base/Exception.h"

namespace Lumora::detail {

void checkArrayIndex(const char* arrayName, std::int32_t index, std::int32_t limit) {
    if (index < 0) {
        throw Exception(std::string("Attempt to access ") + arrayName +
                        " element at negative index!");
    }
    if (index > limit) {
        throw Exception(std::string("Attempt to access ") + arrayName +
                        " element at index > size()!");
    }
}

std::int32_t grownCapacity(std::int32_t capacity) {
    // An array whose capacity was set to 0 must still grow.
    if (capacity <= 0) {
        return 10;
    }
    // Tested before doubling, because signed overflow is undefined. The largest capacity that
    // still doubles is 1073741823, giving 2147483646.
    if (capacity > std::numeric_limits<std::int32_t>::max() / 2) {
        throw Exception("array capacity exhausted");
    }
    return capacity * 2;
}

}  // namespace Lumora::detail
