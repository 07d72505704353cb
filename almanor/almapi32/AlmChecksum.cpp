#include <array>
#include <cstdint>

#include "almanor/almapi32/almapi32.h"

// The CRC-32 polynomial processed most significant bit first. The tables are
// compile-time constants, so concurrent first callers never race to build
// them. Eight bytes at a time ("slicing by eight"): table k gives the register
// after a byte followed by k zero bytes.
namespace {

constexpr uint32_t kGenerator = 0x04C11DB7u;

using Tables = std::array<std::array<uint32_t, 256>, 8>;

constexpr Tables makeTables() {
    Tables t{};
    for (uint32_t b = 0; b < 256; ++b) {
        uint32_t r = b << 24;
        for (int step = 0; step < 8; ++step) {
            r = (r & 0x80000000u) != 0 ? (r << 1) ^ kGenerator : r << 1;
        }
        t[0][b] = r;
    }
    for (std::size_t k = 1; k < t.size(); ++k) {
        for (uint32_t b = 0; b < 256; ++b) {
            const uint32_t prev = t[k - 1][b];
            t[k][b] = (prev << 8) ^ t[0][prev >> 24];
        }
    }
    return t;
}

constexpr Tables kTables = makeTables();
static_assert(kTables[0][1] == kGenerator);

uint32_t bigEndian(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
}

}  // namespace

extern "C" uint32_t AlmAPIUpdateCrc(uint32_t crc, const void* bytes, uint32_t count) {
    if (bytes == nullptr) {
        return crc;
    }
    const auto* p = static_cast<const unsigned char*>(bytes);
    const auto& t = kTables;
    for (; count >= 8; count -= 8, p += 8) {
        const uint32_t a = crc ^ bigEndian(p);
        const uint32_t b = bigEndian(p + 4);
        crc = t[7][a >> 24] ^ t[6][(a >> 16) & 0xFF] ^ t[5][(a >> 8) & 0xFF] ^ t[4][a & 0xFF] ^
              t[3][b >> 24] ^ t[2][(b >> 16) & 0xFF] ^ t[1][(b >> 8) & 0xFF] ^ t[0][b & 0xFF];
    }
    for (; count > 0; --count, ++p) {
        crc = (crc << 8) ^ t[0][((crc >> 24) ^ *p) & 0xFF];
    }
    return crc;
}
