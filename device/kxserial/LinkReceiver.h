#pragma once

#include <array>
#include <cstdint>
#include <optional>

// The receive side of the device link: sorts every received byte into framed
// traffic or raw 1.x upload packets and fills the shared receive buffers.
namespace kxserial {

// What the receiver needs of the receive buffers.
class ReceiveBufferSource {
public:
    virtual ~ReceiveBufferSource() = default;
    // A free buffer's id and data area (4108 bytes), or false when none is free.
    virtual bool takeBuffer(std::uint32_t& id, std::uint8_t*& data) = 0;
    // A finished buffer: `length` bytes of frame content or raw packet.
    virtual void deliverBuffer(std::uint32_t id, std::uint32_t length, bool raw) = 0;
};

class LinkReceiver {
public:
    static constexpr std::uint32_t kRawAreaSize = 4106;
    static constexpr std::int64_t kRawSilenceMs = 10000;

    explicit LinkReceiver(ReceiveBufferSource& buffers) : buffers_(buffers) {}

    // One received byte at time `nowMs` (milliseconds of a monotonic clock).
    void ReceiveByte(std::uint8_t byte, std::int64_t nowMs);
    void TakeReceiveBuffer();
    // Back to the start state, forgetting the current buffer (the link closed).
    void reset();

    bool hasBuffer() const { return hasBuffer_; }
    // The buffer being filled, if any.
    std::optional<std::uint32_t> currentBuffer() const {
        return hasBuffer_ ? std::optional(bufferId_) : std::nullopt;
    }
    bool inRawMode() const { return rawHeader_ || rawPacket_; }
    bool inFrame() const { return inFrame_; }
    std::uint32_t rawCount() const { return rawCount_; }

private:
    void ReceiveLinkByte(std::uint8_t byte);
    void AddFrameByte(std::uint8_t byte);
    void ReceiveRawHeaderByte(std::uint8_t byte);
    bool ReceiveRawUploadByte(std::uint8_t byte);
    void DeliverRawPacket(std::uint32_t length);
    void resetFrame();
    void leaveRawMode() { rawHeader_ = rawPacket_ = false; }
    void passRawToFramed(std::uint32_t count);

    ReceiveBufferSource& buffers_;
    bool hasBuffer_ = false;
    std::uint32_t bufferId_ = 0;
    std::uint8_t* buffer_ = nullptr;

    bool inFrame_ = false;
    bool escape_ = false;
    std::uint32_t count_ = 0;
    std::uint16_t fcs_ = 0xFFFF;
    std::array<std::uint8_t, 2> overflow_{};

    bool rawHeader_ = false;
    bool rawPacket_ = false;
    std::uint32_t rawCount_ = 0;
    std::array<std::uint8_t, kRawAreaSize> rawArea_{};
    std::int64_t lastByteMs_ = 0;
};

}  // namespace kxserial
