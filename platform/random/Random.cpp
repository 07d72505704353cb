#include "platform/random/Random.h"

#include <sys/random.h>

#include <cerrno>
#include <system_error>

namespace zoq::platform {

bool randomBytes(void* data, std::size_t size) noexcept {
    auto* out = static_cast<std::uint8_t*>(data);
    std::size_t filled = 0;
    while (filled < size) {
        const ssize_t got = ::getrandom(out + filled, size - filled, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        filled += static_cast<std::size_t>(got);
    }
    return true;
}

std::optional<Uuid> newUuid() noexcept {
    Uuid uuid{};
    if (!randomBytes(uuid.data(), uuid.size())) {
        return std::nullopt;
    }
    uuid[6] = static_cast<std::uint8_t>((uuid[6] & 0x0F) | 0x40);  // version 4
    uuid[8] = static_cast<std::uint8_t>((uuid[8] & 0x3F) | 0x80);  // variant 10
    return uuid;
}

Uuid guidLayout(const Uuid& uuid) noexcept {
    return {uuid[3], uuid[2], uuid[1],  uuid[0],  uuid[5],  uuid[4],  uuid[7],  uuid[6],
            uuid[8], uuid[9], uuid[10], uuid[11], uuid[12], uuid[13], uuid[14], uuid[15]};
}

std::string uuidText(const Uuid& uuid) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < uuid.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            text.push_back('-');
        }
        text.push_back(kHex[uuid[i] >> 4]);
        text.push_back(kHex[uuid[i] & 0x0F]);
    }
    return text;
}

std::string newUuidText() {
    const auto uuid = newUuid();
    if (!uuid) {
        throw std::system_error(errno, std::generic_category(), "no random bytes for a UUID");
    }
    return uuidText(*uuid);
}

}  // namespace zoq::platform
