#pragma once

#include <cstddef>
#include <cstdint>

// The eight shared receive buffers, one after another in "KXC Buffers Shared
// Memory". Every field keeps its offset; the two address fields hold the data
// area's offset in the mapping, since addresses differ per process.
namespace kxserial {

inline constexpr std::uint32_t kReceiveBufferCount = 8;
inline constexpr std::uint32_t kReceiveDataSize = 4108;

struct ReceiveBuffer {
    std::uint32_t id;
    std::uint32_t length;
    std::uint32_t hostDataOffset;  // +8
    std::uint32_t dataOffset;      // +12
    std::uint8_t data[kReceiveDataSize];
};
static_assert(sizeof(ReceiveBuffer) == 4124);
static_assert(offsetof(ReceiveBuffer, data) == 16);

inline constexpr std::size_t kBuffersSize = kReceiveBufferCount * sizeof(ReceiveBuffer);
static_assert(kBuffersSize == 32992);

// One process other than the host that has the library started, so that the
// host can give back what a client that died still counted or held.
struct ClientRecord {
    std::uint32_t pid;    // 0: a free record
    std::uint32_t flags;  // bit 0: counted in the load count; the rest the caller's
    std::uint64_t startTime;
};

inline constexpr std::uint32_t kClientRecordCount = 64;
inline constexpr std::uint32_t kClientCounted = 1;

// "ZOQ: KXC Connection Shared Data": 12 bytes as laid down, then our event
// words and the client records.
struct LinkDataRecord {
    std::uint32_t loadCount;
    std::uint32_t driverMode;
    std::uint32_t hostClaimed;
    std::uint32_t reserved;
    std::uint32_t loadEvent;    // "ZOQ:KXSERIAL: Shared Load Event"
    std::uint32_t unloadEvent;  // "ZOQ:KXSERIAL: Shared UnLoad Event"
    ClientRecord clients[kClientRecordCount];
};
static_assert(offsetof(LinkDataRecord, hostClaimed) == 8);

}  // namespace kxserial
