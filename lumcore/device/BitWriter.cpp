/*
 * Packs values into current_ from its top bit down; each full byte goes through flushByte(), which
 * stuffs, into a buffer that append() doubles when needed, until toBytes() takes the result and
 * resets the writer.
 */
#include "lumcore/device/BitWriter.h"

#include <algorithm>
#include <cstring>

namespace Lumora {

BitWriter::BitWriter(std::uint32_t initialCapacity)
    : buffer_(std::make_unique<std::uint8_t[]>(std::max<std::uint32_t>(initialCapacity, 2))),
      capacity_(std::max<std::uint32_t>(initialCapacity, 2)) {}

void BitWriter::write(std::uint32_t value, int count) {
    if (count <= 0) {
        return;
    }
    count = std::min(count, 32);
    // A shift by 32 would be undefined, so a full word skips the mask.
    if (count < 32) {
        value &= (1u << count) - 1;
    }
    while (count > 0) {
        const int take = std::min(count, bitsFree_);
        // With count 3, value 101 and two bits free, the first round places 10 and flushes; the
        // second puts 1 at the top of the next byte.
        const std::uint32_t top = value >> (count - take);
        current_ |= top << (bitsFree_ - take);
        value &= take == count ? 0u : (1u << (count - take)) - 1;
        bitsFree_ -= take;
        count -= take;
        if (bitsFree_ == 0) {
            flushByte();
        }
    }
}

void BitWriter::append(std::uint8_t byte) {
    // Room for a byte and its stuffing byte.
    if (length_ >= capacity_ - 1) {
        const std::uint32_t grown = capacity_ * 2;
        auto buffer = std::make_unique<std::uint8_t[]>(grown);
        std::memcpy(buffer.get(), buffer_.get(), length_);
        buffer_ = std::move(buffer);
        capacity_ = grown;
    }
    buffer_[length_++] = byte;
}

void BitWriter::flushByte() {
    const auto byte = static_cast<std::uint8_t>(current_ & 0xFF);
    append(byte);
    if (byte == 0xFF) {
        append(0x00);
    }
    current_ = 0;
    bitsFree_ = 8;
}

Bytes BitWriter::toBytes() {
    // A padded byte ends in a zero bit, so it is never 0xFF and gets no stuffing.
    if (bitsFree_ != 8) {
        flushByte();
    }
    Bytes bytes(reinterpret_cast<const char*>(buffer_.get()), length_);
    length_ = 0;
    current_ = 0;
    bitsFree_ = 8;
    return bytes;
}

}  // namespace Lumora
