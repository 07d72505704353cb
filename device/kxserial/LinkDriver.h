#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>

#include "device/kxserial/KxSerial.h"
#include "device/kxserial/LinkReceiver.h"
#include "device/kxserial/Transport.h"

namespace kxserial {

// The host's receive buffers: the private free list over the shared buffers,
// and the delivery of finished ones to the link event callback.
class ReceiveBufferPool final : public ReceiveBufferSource {
public:
    void attach(std::uint8_t* base) { base_ = base; }
    std::uint8_t* base() const { return base_; }
    // Ids and offsets written; every buffer not kept by a client is free.
    // False without buffers.
    bool setUp();
    void clear();
    int release(std::uint32_t id);
    std::uint32_t freeCount();
    // Releases every buffer that is not free and not `inUse`.
    void reclaim(const std::function<bool(std::uint32_t)>& inUse);
    void setCallback(LinkEventCallback callback) { callback_ = callback; }

    bool takeBuffer(std::uint32_t& id, std::uint8_t*& data) override;
    void deliverBuffer(std::uint32_t id, std::uint32_t length, bool raw) override;

private:
    std::mutex mutex_;  // "RxBufSemaphoreName": the list is private to the host
    std::array<std::uint32_t, 8> ring_{};
    std::uint32_t head_ = 0;
    std::uint32_t tail_ = 0;
    std::uint32_t count_ = 0;
    // Delivered and not yet released: a stream slot or a client still reads it
    // in place, so a reopened link must not fill it again.
    std::array<bool, 8> kept_{};
    std::uint8_t* base_ = nullptr;
    LinkEventCallback callback_ = nullptr;
};

// The transport of this process, for tests that shorten its waits or fake its USB pipes.
Transport& linkTransport();
ReceiveBufferPool& linkBuffers();

}  // namespace kxserial
