#pragma once

#include <cstdint>

namespace Lumora::detail {

// Checks an element index for the bounds-checked arrays; `limit` is the
// largest index accepted. Throws Exception with the array's own messages.
void checkArrayIndex(const char* arrayName, std::int32_t index, std::int32_t limit);

// The capacity an array grows to when it is full: twice the old one.
std::int32_t grownCapacity(std::int32_t capacity);

// A requested capacity of zero or less means the default of 10.
constexpr std::int32_t initialCapacity(std::int32_t requested) {
    return requested > 0 ? requested : 10;
}

}  // namespace Lumora::detail
