#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

// Byte framing of the device link: start flags, address byte, escaped content,
// PPP FCS-16 and the end flag.
namespace kxserial {

inline constexpr std::uint8_t kStartFlag = 0xC0;
inline constexpr std::uint8_t kEndFlag = 0xC1;
inline constexpr std::uint8_t kEscape = 0x7D;
inline constexpr std::uint8_t kAddressByte = 0x0A;
inline constexpr std::size_t kStartFlagCount = 100;
inline constexpr std::size_t kMaxContent = 4106;      // address byte included
inline constexpr std::size_t kMaxFramedBytes = 4108;  // content and FCS, unescaped
inline constexpr std::size_t kStagingSize = 12318;
inline constexpr std::uint16_t kFcsInitial = 0xFFFF;
inline constexpr std::uint16_t kFcsGoodResidue = 0xF0B8;

std::uint16_t fcs16Update(std::uint16_t fcs, std::uint8_t byte);
std::uint16_t fcs16(std::span<const std::uint8_t> bytes, std::uint16_t fcs = kFcsInitial);

// Frames header + payload and hands the staged bytes to a writer (0 written,
// 1 failed). The whole frame is staged first so that one write carries it.
class LinkEncoder {
public:
    using Writer = std::function<int(const std::uint8_t*, std::size_t)>;

    explicit LinkEncoder(Writer writer) : writer_(std::move(writer)) {}

    // The caller puts the address byte first in the header. Returns the result
    // of the last write.
    int EncodeLinkFrame(std::span<const std::uint8_t> header,
                        std::span<const std::uint8_t> payload);

private:
    void stage(std::uint8_t byte);
    void stageEscaped(std::uint8_t byte);
    void flush();

    Writer writer_;
    std::array<std::uint8_t, kStagingSize> staging_{};
    std::size_t staged_ = 0;
    int lastResult_ = 0;
};

}  // namespace kxserial
