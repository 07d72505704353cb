#pragma once

#include <cstdint>

namespace Lumora {

// Fills 16 bytes with a new page ID: random bytes shaped as a version-4
// UUID, or, when the system's random source fails, the MD5 digest of bytes
// from the C library's random generator. Never fails; one thread at a time.
void generatePageID(std::uint8_t* id);

namespace detail {

// What the generator draws on; tests replace them to reach the fallback.
struct PageIDSources {
    // Fills 16 bytes; returns 0 on success, kUuidLocalOnly when the value is
    // unique on this computer only, anything else on failure.
    int (*createUuid)(std::uint8_t* uuid);
    std::int64_t (*now)();
    void (*seedRandom)(unsigned seed);
    int (*random)();
};

inline constexpr int kUuidLocalOnly = 1824;

PageIDSources defaultPageIDSources();
// Installs new sources and returns the ones they replace. The fallback's seed
// is cleared, so the next fallback seeds again.
PageIDSources setPageIDSources(const PageIDSources& sources);

}  // namespace detail
}  // namespace Lumora
