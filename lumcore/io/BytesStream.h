#pragma once

#include <cstdint>
#include <memory>

#include "lumcore/base/Bytes.h"

namespace Lumora {

// A growable in-memory byte buffer with a write position. Writing inside the
// content overwrites it; writing past its end extends it.
class BytesStream {
public:
    BytesStream() : BytesStream(64) {}
    // The size is both the first capacity and the growth step; 0 means 64.
    explicit BytesStream(std::uint32_t size);
    BytesStream(const BytesStream&) = delete;
    BytesStream& operator=(const BytesStream&) = delete;
    ~BytesStream();

    void appendBytes(const char* data, std::uint32_t n);
    // A copy of the whole content.
    Bytes getBytes() const;
    // Empties the content; the buffer and its capacity stay.
    void reset();
    std::uint32_t tell() const { return before_; }
    // Inside the content the length is kept; past its end the content is
    // extended with zero bytes up to the position.
    void seek(std::uint32_t offset);

    std::uint32_t capacity() const { return capacity_; }
    std::uint32_t length() const { return before_ + after_; }

private:
    // Grows for a write of n bytes, by `step` multiples while small and
    // geometrically past 64 KiB, to more than `needed` bytes; on failure
    // nothing changes.
    void grow(std::uint32_t n, std::uint64_t needed);

    std::uint32_t step_;
    std::uint32_t capacity_;
    std::unique_ptr<char[]> buffer_;
    std::uint32_t before_ = 0;
    std::uint32_t after_ = 0;
};

}  // namespace Lumora
