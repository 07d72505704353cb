// The calendar link file's reader over arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "calendar/wendle/WendleFile.h"

// Only a parsed target is checked: empty or refused input returns 0, while a negative pad or time
// traps, which the fuzzer reports as a crash.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto target =
        wendle::parseLinkText(std::string_view(reinterpret_cast<const char*>(data), size));
    if (target && (target->pad < 0 || target->time < 0)) {
        __builtin_trap();
    }
    return 0;
}
