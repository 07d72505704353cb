#include "lumcore/model/PageID.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "lumcore/model/Md5.h"
#include "platform/random/Random.h"

namespace Lumora {
namespace detail {
namespace {

constexpr int kUuidFailed = -1;

// A version-4 UUID from the kernel's random bytes, stored as Windows lays a
// UUID out (little-endian first three fields).
int kernelUuid(std::uint8_t* uuid) {
    const auto made = zoq::platform::newUuid();
    if (!made) {
        return kUuidFailed;
    }
    const zoq::platform::Uuid stored = zoq::platform::guidLayout(*made);
    std::memcpy(uuid, stored.data(), stored.size());
    return 0;
}

std::int64_t clockNow() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

void libcSeed(unsigned seed) {
    std::srand(seed);
}

int libcRandom() {
    // The C library's generator is the fallback's documented source.
    return std::rand();
}

constinit PageIDSources sources{kernelUuid, clockNow, libcSeed, libcRandom};

// 0 until the fallback first seeds the generator, then that time.
constinit std::int64_t seed = 0;

// Never handed out; any fixed value serves.
constexpr std::uint8_t kReservedID[16] = {};

void fallbackID(std::uint8_t* id) {
    for (;;) {
        if (seed == 0) {
            seed = sources.now();
            sources.seedRandom(static_cast<unsigned>(seed));
        }
        // From 128 to 4096 bytes, whatever the generator answers.
        const int n = static_cast<int>(static_cast<unsigned>(sources.random()) % 3969u) + 128;
        std::uint8_t buffer[4096];
        for (int i = 0; i < n; ++i) {
            buffer[i] = static_cast<std::uint8_t>(sources.random() & 0xFF);
        }
        const auto digest = md5Digest(buffer, static_cast<std::size_t>(n));
        std::memcpy(id, digest.data(), digest.size());
        if (std::memcmp(id, kReservedID, sizeof kReservedID) != 0) {
            return;
        }
        seed = 0;
    }
}

}  // namespace

PageIDSources defaultPageIDSources() {
    return {kernelUuid, clockNow, libcSeed, libcRandom};
}

PageIDSources setPageIDSources(const PageIDSources& replacement) {
    const PageIDSources previous = sources;
    sources = replacement;
    seed = 0;
    return previous;
}

}  // namespace detail

void generatePageID(std::uint8_t* id) {
    const int status = detail::sources.createUuid(id);
    if (status == 0 || status == detail::kUuidLocalOnly) {
        return;
    }
    detail::fallbackID(id);
}

}  // namespace Lumora
