/*
 * Splits one stream of appended bytes in two: a held prefix, then chunks passed to the write
 * callback as soon as they fill. A last chunk that is not full stays pending for the caller to
 * fetch.
 */
#include "lumcore/pad/AppendBuffer.h"

#include <algorithm>
#include <utility>

#include "lumcore/base/Exception.h"

namespace Lumora {

AppendBuffer::AppendBuffer(std::uint32_t heldLength, std::size_t chunkSize, std::uint64_t limit,
                           Write write)
    : heldLength_(heldLength),
      chunkSize_(std::max<std::size_t>(chunkSize, 1)),
      limit_(limit),
      write_(std::move(write)) {
    held_.reserve(heldLength_);
    if (chunkSize_ != unlimited) {
        pending_.reserve(chunkSize_);
    }
}

void AppendBuffer::append(const char* data, std::size_t size) {
    // Taking the minimum first keeps the unsigned subtraction from wrapping. With a limit of 100
    // and 90 bytes in, 11 more are refused before any of them is stored.
    if (size > limit_ - std::min(limit_, length_)) {
        throw IOException("The pad cannot hold the upload");
    }
    if (held_.size() < heldLength_) {
        const std::size_t take = std::min<std::size_t>(size, heldLength_ - held_.size());
        held_.append(data, take);
        length_ += take;
        data += take;
        size -= take;
    }
    while (size > 0) {
        const std::size_t take = std::min(size, chunkSize_ - pending_.size());
        pending_.append(data, take);
        length_ += take;
        data += take;
        size -= take;
        if (pending_.size() == chunkSize_) {
            // length_ already counts the chunk, so the position is that of its first byte.
            write_(pendingPosition(), pending_);
            pending_.clear();
        }
    }
}

}  // namespace Lumora
