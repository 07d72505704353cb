#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace zoq::test {

// A fuzz harness's cursor over the bytes it is given. Past the end every read
// gives zeros (or nothing), so that a harness never has to check before it
// reads; the stored corpora rely on each read's byte meaning staying as it is.
class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool empty() const { return at_ >= size_; }
    bool more() const { return !empty(); }
    std::size_t left() const { return empty() ? 0 : size_ - at_; }

    std::uint8_t byte() { return empty() ? 0 : data_[at_++]; }

    // sizeof(T) bytes in the machine's order; those past the end are zero.
    template <class T>
    T take() {
        T value{};
        read(&value, sizeof value);
        return value;
    }

    // sizeof(T) bytes, the first the most significant.
    template <class T>
    T bigEndian() {
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i) {
            value = value << 8 | byte();
        }
        return static_cast<T>(value);
    }

    // Up to `wanted` bytes into `out`; returns how many there were.
    std::size_t read(void* out, std::size_t wanted) {
        const std::size_t n = std::min(wanted, left());
        if (n != 0) {
            std::memcpy(out, data_ + at_, n);
        }
        at_ += n;
        return n;
    }

    // Up to `wanted` bytes.
    std::string bytes(std::size_t wanted) {
        std::string out(std::min(wanted, left()), '\0');
        read(out.data(), out.size());
        return out;
    }

    // A length byte, then up to that many bytes.
    std::string counted() {
        const std::size_t wanted = byte();
        return bytes(wanted);
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

}  // namespace zoq::test
