/*
 * Sorts incoming bytes one at a time into framed traffic or raw packets and hands finished ones to
 * the buffer source. While no frame is open ReceiveByte tries raw handling first; otherwise the
 * byte goes to ReceiveLinkByte. Framed content is written straight into the current buffer, while
 * raw bytes collect in rawArea_ and are copied at delivery, which lets a false raw start be
 * replayed as framed bytes.
 */
#include "device/kxserial/LinkReceiver.h"

#include <cstring>

#include "device/kxserial/LinkFraming.h"

namespace kxserial {

void LinkReceiver::reset() {
    hasBuffer_ = false;
    buffer_ = nullptr;
    inFrame_ = false;
    resetFrame();
    leaveRawMode();
    rawCount_ = 0;
    lastByteMs_ = 0;
}

void LinkReceiver::TakeReceiveBuffer() {
    hasBuffer_ = buffers_.takeBuffer(bufferId_, buffer_);
    if (!hasBuffer_) {
        buffer_ = nullptr;
    }
    resetFrame();
}

void LinkReceiver::resetFrame() {
    fcs_ = kFcsInitial;
    escape_ = false;
    count_ = 0;
}

void LinkReceiver::ReceiveByte(std::uint8_t byte, std::int64_t nowMs) {
    // Without a free buffer the byte is dropped, and the next byte tries again.
    if (!hasBuffer_) {
        TakeReceiveBuffer();
        if (!hasBuffer_) {
            return;
        }
    }
    if (nowMs - lastByteMs_ > kRawSilenceMs) {
        leaveRawMode();
    }
    lastByteMs_ = nowMs;

    if (rawPacket_ && ReceiveRawUploadByte(byte)) {
        return;
    }
    if (!inFrame_) {
        if (rawHeader_) {
            ReceiveRawHeaderByte(byte);
            return;
        }
        if (byte == 0x02) {
            rawHeader_ = true;
            rawArea_[0] = byte;
            rawCount_ = 1;
            return;
        }
        if (rawPacket_) {
            return;
        }
    }
    ReceiveLinkByte(byte);
}

void LinkReceiver::ReceiveLinkByte(std::uint8_t byte) {
    switch (byte) {
        case kStartFlag:
            // Every start flag restarts the frame, so a run of them acts as one and an unfinished
            // frame is discarded.
            inFrame_ = true;
            resetFrame();
            return;
        case kEndFlag:
            if (!inFrame_) {
                return;
            }
            inFrame_ = false;
            if (hasBuffer_ && count_ > 2 && fcs_ == kFcsGoodResidue) {
                // Id and length are saved first because TakeReceiveBuffer overwrites the state
                // they come from. The checksum is cut off: 12 received bytes deliver 10.
                const std::uint32_t id = bufferId_;
                const std::uint32_t length = count_ - 2;
                TakeReceiveBuffer();
                buffers_.deliverBuffer(id, length, false);
            } else {
                resetFrame();
            }
            return;
        case kEscape:
            if (inFrame_) {
                escape_ = true;
            }
            return;
        default:
            if (inFrame_) {
                AddFrameByte(byte);
            }
            return;
    }
}

void LinkReceiver::AddFrameByte(std::uint8_t byte) {
    if (escape_) {
        escape_ = false;
        byte ^= 0x20;
    }
    if (count_ >= kMaxFramedBytes || !hasBuffer_) {
        // Too long for any frame, or nowhere to put it: wait for the next start.
        inFrame_ = false;
        resetFrame();
        return;
    }
    // In a full-size frame bytes 4106 and 4107 are the checksum; they go into fcs_ but stay out of
    // the buffer.
    if (count_ < kMaxContent) {
        buffer_[count_] = byte;
    } else {
        overflow_[count_ - kMaxContent] = byte;
    }
    ++count_;
    fcs_ = fcs16Update(fcs_, byte);
}

void LinkReceiver::ReceiveRawHeaderByte(std::uint8_t byte) {
    if (rawCount_ > kRawAreaSize - 1) {
        rawCount_ = 0;
    }
    rawArea_[rawCount_++] = byte;
    if (rawCount_ < 6) {
        return;
    }
    // The sixth byte must be the XOR of the four before it: 02 01 02 03 04 04 passes, as 1^2^3^4 =
    // 4. Otherwise all six are replayed as framed traffic, so a start flag among them still
    // counts.
    if (rawArea_[5] == (rawArea_[1] ^ rawArea_[2] ^ rawArea_[3] ^ rawArea_[4])) {
        rawPacket_ = true;
        DeliverRawPacket(6);
        rawCount_ = 0;
        return;
    }
    leaveRawMode();
    passRawToFramed(6);
}

bool LinkReceiver::ReceiveRawUploadByte(std::uint8_t byte) {
    // A packet with n above 4100 cannot complete within the area; once that is full, its bytes are
    // replayed as framed traffic and raw mode ends.
    if (rawCount_ >= kRawAreaSize) {
        leaveRawMode();
        passRawToFramed(rawCount_);
        rawCount_ = 0;
        return false;
    }
    rawArea_[rawCount_++] = byte;
    switch (rawArea_[0]) {
        case 0x01:
            if (rawCount_ > 4) {
                // The length has its high byte first: 00 0A gives n = 10, and the packet ends at
                // 16 bytes. Raw mode stays on for the next packet.
                const std::uint32_t n = rawArea_[3] * 256u + rawArea_[4];
                if (rawCount_ == n + 6) {
                    DeliverRawPacket(rawCount_);
                    rawCount_ = 0;
                }
            }
            return true;
        case 0x07:
            DeliverRawPacket(1);
            leaveRawMode();
            rawCount_ = 0;
            return true;
        default:
            // No known packet starts with this byte, so raw mode ends and false lets ReceiveByte
            // handle it as ordinary input.
            leaveRawMode();
            rawCount_ = 0;
            return false;
    }
}

void LinkReceiver::DeliverRawPacket(std::uint32_t length) {
    if (!hasBuffer_) {
        return;
    }
    std::memcpy(buffer_, rawArea_.data(), length);
    const std::uint32_t id = bufferId_;
    TakeReceiveBuffer();
    buffers_.deliverBuffer(id, length, true);
}

void LinkReceiver::passRawToFramed(std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i) {
        ReceiveLinkByte(rawArea_[i]);
    }
}

}  // namespace kxserial
