/*
 * Implements Bytes as a handle on one counted BytesValue, which owns the block and tracks its
 * length and capacity. Copying a Bytes copies the handle alone, so writes and length changes reach
 * every copy. The constructors that take data or two buffers build a separate value.
 */
#include "lumcore/base/Bytes.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>

#include "lumcore/base/Exception.h"

namespace Lumora {

class Bytes::BytesValue : public TakesHandle {
public:
    BytesValue() = default;
    explicit BytesValue(std::uint32_t n) : block_(allocate(n)), capacity_(n), length_(n) {}

    char* data() const { return block_.get(); }
    std::uint32_t length() const { return length_; }

    // Within the capacity just the length changes: going from 8 to 3 and back to 6 brings the old
    // bytes 3 to 5 back, not zeros.
    void setLength(std::uint32_t n) {
        if ((block_ && capacity_ >= n) || (!block_ && n == 0)) {
            length_ = n;
            return;
        }
        // Allocated before any member changes, so a failed allocation leaves the buffer as it was.
        auto block = allocate(n);
        if (length_ > 0) {
            std::memcpy(block.get(), block_.get(), std::min(length_, n));
        }
        block_ = std::move(block);
        capacity_ = n;
        length_ = n;
    }

private:
    static std::unique_ptr<char[]> allocate(std::uint32_t n) {
        if (n == 0) {
            return nullptr;
        }
        try {
            // Zero-filled, so no uninitialised memory can reach a file.
            return std::make_unique<char[]>(n);
        } catch (const std::bad_alloc&) {
            throw Exception("unable to allocate Bytes");
        }
    }

    std::unique_ptr<char[]> block_;
    std::uint32_t capacity_ = 0;
    std::uint32_t length_ = 0;
};

Bytes::Bytes() : value_(makeHandle<BytesValue>()) {}

Bytes::Bytes(std::uint32_t n) : value_(makeHandle<BytesValue>(n)) {}

Bytes::Bytes(const char* data, std::uint32_t n) : value_(makeHandle<BytesValue>(n)) {
    // With n at 0 there is no block, and memcpy must not be given a null pointer even for zero
    // bytes.
    if (n > 0) {
        std::memcpy(value_->data(), data, n);
    }
}

namespace {

std::uint32_t joinedLength(const Bytes& a, const Bytes& b) {
    // Compares against the remaining room because the sum itself would wrap around in 32 bits.
    if (a.length() > UINT32_MAX - b.length()) {
        throw Exception("unable to allocate Bytes");
    }
    return a.length() + b.length();
}

}  // namespace

Bytes::Bytes(const Bytes& a, const Bytes& b) : value_(makeHandle<BytesValue>(joinedLength(a, b))) {
    if (a.length() > 0) {
        std::memcpy(value_->data(), a.data(), a.length());
    }
    if (b.length() > 0) {
        std::memcpy(value_->data() + a.length(), b.data(), b.length());
    }
}

// Defaulted here because copying or destroying the handle needs the complete BytesValue.
Bytes::Bytes(const Bytes&) = default;
Bytes& Bytes::operator=(const Bytes&) = default;
Bytes::~Bytes() = default;

char* Bytes::data() {
    return value_->data();
}

const char* Bytes::data() const {
    return value_->data();
}

std::uint32_t Bytes::length() const {
    return value_->length();
}

void Bytes::setLength(std::uint32_t n) {
    value_->setLength(n);
}

// Const applies to the handle, not to the shared bytes, so the reference is writable. It dangles
// once setLength moves the block.
char& Bytes::operator[](std::uint32_t index) const {
    if (index >= value_->length()) {
        throw std::range_error("Bytes::operator[](): invalid index");
    }
    return value_->data()[index];
}

bool operator==(const Bytes& a, const Bytes& b) {
    if (a.value_ == b.value_) {
        return true;
    }
    if (a.length() != b.length()) {
        return false;
    }
    return a.length() == 0 || std::memcmp(a.data(), b.data(), a.length()) == 0;
}

}  // namespace Lumora
