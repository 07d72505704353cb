/*
 * Keeps written bytes in one buffer, with the content split at the write position into a part
 * before it and a part after it. Appending and seeking move that split and enlarge the buffer when
 * needed.
 */
#include "lumcore/io/BytesStream.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "lumcore/base/Exception.h"

namespace Lumora {
namespace {

constexpr std::uint32_t defaultStep = 64;
// Past this capacity the buffer doubles, so that large writes stay linear.
constexpr std::uint64_t geometricFrom = std::uint64_t{64} * 1024;

std::unique_ptr<char[]> allocate(std::uint64_t capacity) {
    try {
        return std::make_unique<char[]>(static_cast<std::size_t>(capacity));
    } catch (const std::bad_alloc&) {
        throw Exception("BytesStream buffer allocation failed");
    }
}

}  // namespace

BytesStream::BytesStream(std::uint32_t size)
    : step_(size == 0 ? defaultStep : size), capacity_(step_), buffer_(allocate(capacity_)) {}

BytesStream::~BytesStream() = default;

// A fresh buffer of 64 that takes 64 bytes grows to 64 + 64 * 2 = 192. At 65536, ten more bytes
// would give 65600, which is past the limit, so it doubles to 131072.
void BytesStream::grow(std::uint32_t n, std::uint64_t needed) {
    std::uint64_t capacity =
        std::uint64_t{capacity_} + std::uint64_t{step_} * (std::uint64_t{n} / step_ + 1);
    if (capacity > geometricFrom) {
        capacity = std::max(capacity, std::uint64_t{capacity_} * 2);
    }
    capacity = std::min<std::uint64_t>(capacity, std::numeric_limits<std::uint32_t>::max());
    if (capacity <= needed) {
        throw Exception("BytesStream buffer allocation failed");
    }
    auto buffer = allocate(capacity);
    std::memcpy(buffer.get(), buffer_.get(), capacity_);
    buffer_ = std::move(buffer);
    capacity_ = static_cast<std::uint32_t>(capacity);
}

void BytesStream::appendBytes(const char* data, std::uint32_t n) {
    const std::uint64_t end = std::uint64_t{before_} + n;
    // Reaching the capacity exactly also grows, so at least one spare byte follows a write.
    if (end >= capacity_) {
        grow(n, end);
    }
    if (n > 0) {
        std::memcpy(buffer_.get() + before_, data, n);
    }
    before_ += n;
    // Overwriting uses up the part behind the position: with 6 bytes there, writing 3 leaves 3 and
    // writing 8 leaves none.
    after_ = after_ >= n ? after_ - n : 0;
}

Bytes BytesStream::getBytes() const {
    return Bytes(buffer_.get(), length());
}

void BytesStream::reset() {
    before_ = 0;
    after_ = 0;
}

void BytesStream::seek(std::uint32_t offset) {
    const std::uint32_t content = length();
    if (offset <= content) {
        before_ = offset;
        after_ = content - offset;
        return;
    }
    if (offset > capacity_) {
        grow(offset, offset);
    }
    // Left over from before a reset: the gap must not show old bytes.
    std::memset(buffer_.get() + content, 0, offset - content);
    before_ = offset;
    after_ = 0;
}

}  // namespace Lumora
