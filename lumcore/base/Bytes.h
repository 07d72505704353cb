#pragma once

#include <cstdint>
#include <memory>

#include "lumcore/base/Handle.h"

namespace Lumora {

// A shared byte buffer: copies share the bytes, so a change made through one
// copy is seen by all of them.
class Bytes {
public:
    Bytes();
    // n zero bytes.
    explicit Bytes(std::uint32_t n);
    // A copy of n bytes at data.
    Bytes(const char* data, std::uint32_t n);
    // A new buffer holding a's bytes followed by b's.
    Bytes(const Bytes& a, const Bytes& b);
    Bytes(const Bytes&);
    Bytes& operator=(const Bytes&);
    ~Bytes();

    // The first byte, or null when no block was ever allocated.
    char* data();
    const char* data() const;
    std::uint32_t length() const;
    // Changes the length for every copy. Shrinking keeps the block and the
    // bytes beyond the new length; growing past the block moves the bytes
    // into a larger, zero-filled block.
    void setLength(std::uint32_t n);

    // Throws std::range_error for an index at or beyond length().
    char& operator[](std::uint32_t index) const;

    friend bool operator==(const Bytes& a, const Bytes& b);

private:
    class BytesValue;
    Handle<BytesValue> value_;
};

}  // namespace Lumora
