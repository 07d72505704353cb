#include <array>
#include <cstdint>

#include "almanor/almapi32/almapi32.h"

// The CRC-32 polynomial processed most significant bit first. The table is a
// compile-time constant, so concurrent first callers never race to build it.
namespace {

constexpr uint32_t kGenerator = 0x04C11DB7u;

constexpr std::array<uint32_t, 256> makeTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t b = 0; b < 256; ++b) {
        uint32_t r = b << 24;
        for (int step = 0; step < 8; ++step) {
            r = (r & 0x80000000u) != 0 ? (r << 1) ^ kGenerator : r << 1;
        }
        table[b] = r;
    }
    return table;
}

constexpr std::array<uint32_t, 256> kTable = makeTable();
static_assert(kTable[1] == kGenerator);

}  // namespace

extern "C" uint32_t AlmAPIUpdateCrc(uint32_t crc, const void* bytes, uint32_t count) {
    if (bytes == nullptr) {
        return crc;
    }
    const auto* p = static_cast<const unsigned char*>(bytes);
    for (uint32_t i = 0; i < count; ++i) {
        crc = (crc << 8) ^ kTable[((crc >> 24) ^ p[i]) & 0xFFu];
    }
    return crc;
}
