#pragma once

#include <cstdint>

#include "lumcore/base/Bytes.h"

namespace Lumora {

// Reads a bit stream most significant bit first, dropping the 0x00 that
// follows every 0xFF. The bytes must outlive the reader.
class BitReader {
public:
    BitReader(const Bytes& bytes, std::int32_t start);
    // The reader keeps only a pointer into the bytes.
    BitReader(Bytes&& bytes, std::int32_t start) = delete;

    // Both throw BitReaderException past the end of the bytes.
    int readBit();
    std::uint8_t readByte();

private:
    void loadNextByte();

    const unsigned char* data_;
    std::int32_t bitsLeft_ = 0;
    std::int32_t position_;
    std::uint8_t current_ = 0;
    std::uint32_t size_;
};

}  // namespace Lumora
