#pragma once

#include <pthread.h>

#include <cstddef>
#include <cstdint>

// The shared records of the connection manager, in "KXC Connection Shared
// Memory". Every field keeps its offset. Fields that held handles or addresses
// hold what means the same in every process: offsets into this mapping,
// process ids, device numbers.
namespace kxconnect {

inline constexpr std::uint32_t kStreamCount = 6;
inline constexpr std::uint32_t kMaxSendPayload = 4108;

struct StreamBlock {
    std::uint32_t streamId;
    std::uint32_t open;
    std::uint32_t callbackRegistered;  // +8: the stream-1 callback lives in the host
    char eventName[16];                // "EVENT %02lx"
    std::uint32_t ownerPid;            // +28: the process that opened the stream
    std::uint32_t eventOffset;         // +32: the event word in this mapping
    char semaphoreName[16];            // "SEMAPHORE %02lx"
    std::uint32_t ownerPidSemaphore;   // +52
    std::uint32_t semaphoreOffset;     // +56: the slot's lock in this mapping
    std::uint32_t slot[4];             // buffer id, data offset, payload length, raw flag
    std::uint32_t slotCount;
    std::uint32_t readIndex;
    std::uint32_t writeIndex;
    std::uint32_t held;
    std::uint32_t heldFrame[4];  // +92: buffer id, data offset in its buffer, length, raw flag
    std::uint32_t status[5];     // the stream's last data-transfer status
};
static_assert(sizeof(StreamBlock) == 128);
static_assert(offsetof(StreamBlock, ownerPid) == 28);
static_assert(offsetof(StreamBlock, semaphoreOffset) == 56);
static_assert(offsetof(StreamBlock, slot) == 60);
static_assert(offsetof(StreamBlock, heldFrame) == 92);
static_assert(offsetof(StreamBlock, status) == 108);

struct SessionBlock {
    std::uint32_t loadCount;
    std::uint32_t hostClaimed;
    std::uint32_t unused;
    std::uint32_t linkOpen;
    std::uint32_t openStreams;
    StreamBlock streams[kStreamCount];
    std::uint32_t request;  // 788
    std::uint32_t result;   // 792
    std::uint8_t arg1[4];   // 796: stream id, then the 3-byte stream header of a send
    std::uint32_t arg2;     // 800
    std::uint32_t arg3;     // 804
    std::uint32_t headerLength;
    std::uint8_t payload[kMaxSendPayload];
    std::uint32_t payloadLength;  // 4920
    std::uint32_t sendFlags;
    std::uint32_t lastFramedSend;
    std::uint32_t sendSpacingEventOffset;  // 4932
    std::uint32_t configStored;
    char storedPort[8];
    std::uint32_t storedBaud;
    std::uint32_t messageNumber;
    std::uint32_t lastStatus[5];  // 4956
    std::uint32_t channelOwner;
    std::uint32_t channelLocked;
    std::uint32_t suspended;
    std::uint32_t callbackRunning;
    std::uint32_t hostPid;           // 4992: in place of the notification window
    std::uint32_t notifyRegistered;  // 4996
    std::uint32_t deviceNode;        // 5000: device number of the open port
};
static_assert(offsetof(SessionBlock, streams) == 20);
static_assert(offsetof(SessionBlock, request) == 788);
static_assert(offsetof(SessionBlock, arg1) == 796);
static_assert(offsetof(SessionBlock, arg2) == 800);
static_assert(offsetof(SessionBlock, headerLength) == 808);
static_assert(offsetof(SessionBlock, payload) == 812);
static_assert(offsetof(SessionBlock, payloadLength) == 4920);
static_assert(offsetof(SessionBlock, lastFramedSend) == 4928);
static_assert(offsetof(SessionBlock, configStored) == 4936);
static_assert(offsetof(SessionBlock, storedPort) == 4940);
static_assert(offsetof(SessionBlock, storedBaud) == 4948);
static_assert(offsetof(SessionBlock, lastStatus) == 4956);
static_assert(offsetof(SessionBlock, channelOwner) == 4976);
static_assert(offsetof(SessionBlock, hostPid) == 4992);
static_assert(offsetof(SessionBlock, deviceNode) == 5000);
static_assert(sizeof(SessionBlock) == 5004);

// The session's own events and locks, after the block.
struct SessionSync {
    std::uint32_t messageEvent;  // "Session Message Event"
    std::uint32_t replyEvent;    // "Session Reply Event"
    std::uint32_t loadEvent;     // "ZOQ:KXCONNECT: KXC Connection Shared Load Event"
    std::uint32_t sendSpacingEvent;
    std::uint32_t requestSequence;  // pairs a reply with its request
    std::uint32_t replySequence;
    std::uint32_t streamEvents[kStreamCount];   // "EVENT %02lx"
    pthread_mutex_t sessionLock;                // "Session Message Semaphore"
    pthread_mutex_t streamLocks[kStreamCount];  // "SEMAPHORE %02lx"
    // Who sent the request now in the request area (a pid and its start time,
    // so that a later process reusing the pid is not taken for it).
    std::uint32_t requesterPid;
    std::uint64_t requesterStart;
    // The start time of each stream's owner, beside its pid in the block.
    std::uint64_t ownerStart[kStreamCount];
    // Sends made on each stream, and how many had been made when the frame in
    // the slot, and the one held, arrived: a frame that came before a send
    // cannot answer it.
    std::uint32_t sendCount[kStreamCount];
    std::uint32_t slotAfterSend[kStreamCount];
    std::uint32_t heldAfterSend[kStreamCount];
};

inline constexpr std::size_t kSyncOffset = 5008;
struct SessionMemory {
    SessionBlock block;
    std::uint32_t pad;
    SessionSync sync;
};
static_assert(offsetof(SessionMemory, sync) == kSyncOffset);

}  // namespace kxconnect
