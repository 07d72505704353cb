/*
 * Builds one outgoing link frame in a staging buffer and computes the checksum that both
 * directions use. EncodeLinkFrame passes bytes through stage or stageEscaped into the buffer, and
 * flush hands them to the writer. The checksum covers the bytes as they were before escaping, so a
 * receiver has to unescape before it checks.
 */
#include "device/kxserial/LinkFraming.h"

namespace kxserial {
namespace {

// Each entry is the checksum effect of one byte value, lowest bit first, so fcs16Update needs one
// lookup instead of eight steps.
constexpr std::array<std::uint16_t, 256> makeFcsTable() {
    std::array<std::uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned v = i;
        for (int bit = 0; bit < 8; ++bit) {
            v = (v & 1) ? (v >> 1) ^ 0x8408 : v >> 1;
        }
        table[i] = static_cast<std::uint16_t>(v);
    }
    return table;
}

constexpr auto kFcsTable = makeFcsTable();

bool needsEscape(std::uint8_t byte) {
    return byte == kEscape || byte == kStartFlag || byte == kEndFlag;
}

}  // namespace

std::uint16_t fcs16Update(std::uint16_t fcs, std::uint8_t byte) {
    return static_cast<std::uint16_t>(kFcsTable[(fcs ^ byte) & 0xFF] ^ (fcs >> 8));
}

std::uint16_t fcs16(std::span<const std::uint8_t> bytes, std::uint16_t fcs) {
    for (const std::uint8_t b : bytes) {
        fcs = fcs16Update(fcs, b);
    }
    return fcs;
}

int LinkEncoder::EncodeLinkFrame(std::span<const std::uint8_t> header,
                                 std::span<const std::uint8_t> payload) {
    staged_ = 0;
    lastResult_ = 0;
    for (std::size_t i = 0; i < kStartFlagCount; ++i) {
        stage(kStartFlag);
    }
    std::uint16_t fcs = kFcsInitial;
    for (const auto part : {header, payload}) {
        for (const std::uint8_t b : part) {
            stageEscaped(b);
            fcs = fcs16Update(fcs, b);
        }
    }
    // The complement goes out low byte first; this is what makes the receiver's running sum over
    // content and checksum end at kFcsGoodResidue.
    fcs = static_cast<std::uint16_t>(~fcs);
    stageEscaped(static_cast<std::uint8_t>(fcs & 0xFF));
    stageEscaped(static_cast<std::uint8_t>(fcs >> 8));
    stage(kEndFlag);
    // The largest content, 4106 bytes, stages at most 100 + 2 * 4108 + 1 = 8317 bytes, so it fits
    // one write.
    flush();
    return lastResult_;
}

void LinkEncoder::stage(std::uint8_t byte) {
    if (staged_ == staging_.size()) {
        flush();
    }
    staging_[staged_++] = byte;
}

void LinkEncoder::stageEscaped(std::uint8_t byte) {
    // 0xC0 goes out as 0x7D 0xE0, so a flag value never appears inside the content.
    if (needsEscape(byte)) {
        stage(kEscape);
        stage(byte ^ 0x20);
    } else {
        stage(byte);
    }
}

void LinkEncoder::flush() {
    if (staged_ == 0) {
        return;
    }
    lastResult_ = writer_(staging_.data(), staged_);
    staged_ = 0;
}

}  // namespace kxserial
