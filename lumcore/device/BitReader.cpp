/*
 * Holds the start check, the throw, and the slower refill that loads one byte at a time and drops
 * stuffing.
 */
#include "lumcore/device/BitReader.h"

#include "lumcore/base/Exception.h"

namespace Lumora {

// A start outside the bytes leaves nothing to read.
BitReader::BitReader(const Bytes& bytes, std::int32_t start)
    : data_(reinterpret_cast<const unsigned char*>(bytes.data())),
      next_(start < 0 ? bytes.length() : static_cast<std::uint64_t>(start)),
      size_(bytes.length()) {}

void BitReader::throwPastEnd() {
    throw BitReaderException("attempted to read past end of bit stream");
}

void BitReader::refillByBytes() {
    while (count_ <= 56 && next_ < size_) {
        const std::uint8_t byte = data_[next_++];
        // previous_ outlives the call, so a pair split between two refills is still unstuffed; FF
        // 00 00 loads FF and one zero.
        if (previous_ == 0xFF && byte == 0x00) {
            previous_ = 0x00;
            continue;
        }
        buffer_ |= static_cast<std::uint64_t>(byte) << (56 - count_);
        count_ += 8;
        previous_ = byte;
    }
}

}  // namespace Lumora
