#include "lumcore/base/HashTable.h"

namespace Lumora::detail {

std::uint32_t hashKey(std::string_view key) {
    std::uint32_t h = 0;
    std::uint32_t g = 0;
    for (const char ch : key) {
        // Sign-extend explicitly: bytes of 0x80 and above count as negative.
        const auto c = static_cast<std::int32_t>(static_cast<std::int8_t>(ch));
        h = (h << 4) + static_cast<std::uint32_t>(c);
        g = h & 0xF0000000u;
        if (g != 0) {
            h ^= g >> 24;
        }
    }
    return h ^ g;
}

}  // namespace Lumora::detail
