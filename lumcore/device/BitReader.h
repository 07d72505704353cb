#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "lumcore/base/Bytes.h"

namespace Lumora {

// Reads a bit stream most significant bit first, dropping the 0x00 that
// follows every 0xFF. The bytes must outlive the reader.
//
// Bytes are unstuffed as they are loaded into a 64-bit buffer, so that a
// table-driven decoder can look at the next bits at once (bits()) and take
// as many as its code has (skip()).
class BitReader {
public:
    BitReader(const Bytes& bytes, std::int32_t start);
    // The reader keeps only a pointer into the bytes.
    BitReader(Bytes&& bytes, std::int32_t start) = delete;

    // Both throw BitReaderException past the end of the bytes.
    int readBit() {
        if (count_ == 0) {
            refill();
            if (count_ == 0) {
                throwPastEnd();
            }
        }
        const int bit = static_cast<int>(buffer_ >> 63);
        skip(1);
        return bit;
    }
    std::uint8_t readByte() {
        if (count_ < 8) {
            refill();
            if (count_ < 8) {
                throwPastEnd();
            }
        }
        const auto byte = static_cast<std::uint8_t>(buffer_ >> 56);
        skip(8);
        return byte;
    }

    // Loads bytes until more than 56 bits are buffered or the stream ends.
    void refill() {
        if (count_ > 56) {
            return;
        }
        if (previous_ != 0xFF && next_ + 8 <= size_) {
            std::uint64_t word = 0;
            std::memcpy(&word, data_ + next_, sizeof word);
            if constexpr (std::endian::native == std::endian::little) {
                word = __builtin_bswap64(word);
            }
            if (!hasFF(word)) {
                const int bytes = (64 - count_) / 8;
                const int bits = 8 * bytes;
                buffer_ |= (bytes == 8 ? word : word & ~(~std::uint64_t{0} >> bits)) >> count_;
                count_ += bits;
                next_ += static_cast<std::uint64_t>(bytes);
                previous_ = static_cast<std::uint8_t>(word >> (64 - bits));
                return;
            }
        }
        refillByBytes();
    }
    // The buffered bits from the top; zeros past available().
    std::uint64_t bits() const { return buffer_; }
    int available() const { return count_; }
    // Drops `n` buffered bits, 0 <= n <= available(), n < 64.
    void skip(int n) {
        buffer_ <<= n;
        count_ -= n;
    }

private:
    static bool hasFF(std::uint64_t word) {
        const std::uint64_t inverted = ~word;
        return ((inverted - 0x0101010101010101) & ~inverted & 0x8080808080808080) != 0;
    }
    void refillByBytes();
    [[noreturn]] static void throwPastEnd();

    const unsigned char* data_;
    std::uint64_t next_;
    std::uint64_t size_;
    std::uint64_t buffer_ = 0;
    int count_ = 0;
    // The byte loaded last, whose 0xFF makes a following 0x00 stuffing.
    std::uint8_t previous_ = 0;
};

}  // namespace Lumora
