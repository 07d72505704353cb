#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>

namespace Lumora {

// The new bytes of one pad update (the copied events, then the new index) on
// their way into the file, where they land at the old index offset. The first
// `heldLength` bytes, those that will cover the old index, stay here until the
// update ends, so that the old index stays whole until then; the bytes after
// them go to `write` in chunks of exactly `chunkSize` bytes as they come, each
// with its position among the new bytes.
class AppendBuffer {
public:
    using Write = std::function<void(std::uint64_t position, std::string_view bytes)>;
    static constexpr std::size_t unlimited = std::numeric_limits<std::size_t>::max();

    // Past `limit` new bytes, append throws IOException.
    AppendBuffer(std::uint32_t heldLength, std::size_t chunkSize, std::uint64_t limit, Write write);

    void append(const char* data, std::size_t size);
    void append(std::string_view bytes) { append(bytes.data(), bytes.size()); }

    // Bytes appended so far.
    std::uint64_t length() const { return length_; }
    // The first bytes, up to the held length.
    const std::string& held() const { return held_; }
    // Bytes after the held ones not handed to `write` yet, and their position.
    const std::string& pending() const { return pending_; }
    std::uint64_t pendingPosition() const { return length_ - pending_.size(); }

private:
    std::uint32_t heldLength_;
    std::size_t chunkSize_;
    std::uint64_t limit_;
    Write write_;
    std::uint64_t length_ = 0;
    std::string held_;
    std::string pending_;
};

}  // namespace Lumora
