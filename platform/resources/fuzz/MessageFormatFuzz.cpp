// Any format text with a fixed mix of arguments: the formatter must give some
// text of bounded size, never a crash or undefined behaviour.
#include "platform/resources/MessageFormat.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view format(reinterpret_cast<const char*>(data), size);
    const std::string text = zoq::platform::formatMessage(
        format, {-1, 7u, "text \xC3\xA9", 2.5, UINT64_MAX, INT64_MIN, 1e308, 0});
    // Each conversion adds at most a capped field (a %f of 1e308 adds its digits).
    if (text.size() > size * (2 * 1024 + 400) + 64) {
        std::abort();
    }
    return 0;
}
