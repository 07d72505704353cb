#pragma once

#include <cstdint>
#include <memory>

#include "lumcore/base/Bytes.h"

namespace Lumora {

// Builds a bit stream most significant bit first, stuffing a 0x00 behind
// every 0xFF byte so the reader can tell data from markers.
class BitWriter {
public:
    explicit BitWriter(std::uint32_t initialCapacity);

    // Appends the low `count` bits of `value`; count from 0 to 32.
    void write(std::uint32_t value, int count);
    // The stream so far, its last byte padded with zero bits; the writer is
    // empty afterwards and may be used again.
    Bytes toBytes();

private:
    void flushByte();
    void append(std::uint8_t byte);

    std::unique_ptr<std::uint8_t[]> buffer_;
    std::uint32_t current_ = 0;
    int bitsFree_ = 8;
    std::uint32_t capacity_;
    std::uint32_t length_ = 0;
};

}  // namespace Lumora
