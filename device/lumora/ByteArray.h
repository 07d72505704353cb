#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Lumora {

// Bitmap data of a fixed size (256 for a whole device bitmap, 128 for a half).
template <std::size_t N>
class ByteArray {
public:
    ByteArray() { std::memset(bytes_, 0, N); }
    explicit ByteArray(const std::uint8_t* bytes) { std::memcpy(bytes_, bytes, N); }
    // A whole bitmap from its two halves.
    ByteArray(const ByteArray<N / 2>& first, const ByteArray<N / 2>& second) requires(N == 256) {
        std::memcpy(bytes_, first.data(), N / 2);
        std::memcpy(bytes_ + N / 2, second.data(), N / 2);
    }

    static constexpr std::size_t length() { return N; }
    const std::uint8_t* data() const { return bytes_; }
    std::uint8_t* data() { return bytes_; }

    bool operator==(const ByteArray& other) const {
        return std::memcmp(bytes_, other.bytes_, N) == 0;
    }
    bool operator!=(const ByteArray& other) const { return !(*this == other); }

private:
    std::uint8_t bytes_[N];
};

}  // namespace Lumora
