#include "lumcore/device/BitReader.h"

#include "lumcore/base/Exception.h"

namespace Lumora {

namespace {

[[noreturn]] void throwPastEnd() {
    throw BitReaderException("attempted to read past end of bit stream");
}

}  // namespace

BitReader::BitReader(const Bytes& bytes, std::int32_t start)
    : data_(reinterpret_cast<const unsigned char*>(bytes.data())),
      position_(start - 1),
      size_(bytes.length()) {}

void BitReader::loadNextByte() {
    // Compared as 64-bit so a start far outside the bytes cannot wrap around.
    auto inside = [this](std::int64_t position) {
        return position >= 0 && position < static_cast<std::int64_t>(size_);
    };
    std::int64_t next = static_cast<std::int64_t>(position_) + 1;
    if (!inside(next)) {
        throwPastEnd();
    }
    if (current_ == 0xFF && data_[next] == 0x00) {
        ++next;
        if (!inside(next)) {
            throwPastEnd();
        }
    }
    position_ = static_cast<std::int32_t>(next);
    current_ = data_[next];
}

int BitReader::readBit() {
    if (bitsLeft_ == 0) {
        loadNextByte();
        bitsLeft_ = 7;
    } else {
        --bitsLeft_;
    }
    return (current_ >> bitsLeft_) & 1;
}

std::uint8_t BitReader::readByte() {
    if (bitsLeft_ == 0) {
        loadNextByte();
        return current_;
    }
    const std::uint8_t previous = current_;
    loadNextByte();
    return static_cast<std::uint8_t>(((previous << (8 - bitsLeft_)) & 0xFF) |
                                     (current_ >> bitsLeft_));
}

}  // namespace Lumora
