/*
 * Builds and splits 16- and 32-bit unsigned integers by shifting single bytes, so the pointer
 * needs no alignment. The get and put functions of one order and width undo each other. Nothing
 * checks the pointer: the caller must supply at least two bytes for the 16-bit forms and four for
 * the 32-bit ones.
 */
#pragma once

#include <cstdint>

// Fixed-order integers in stored and exchanged bytes, independent of the
// host's byte order: "Be" reads and writes the most significant byte first,
// "Le" the least significant.
namespace zoq::platform {

constexpr std::uint16_t getBe16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}
constexpr std::uint32_t getBe32(const std::uint8_t* p) {
    // Each byte is widened to 32 unsigned bits before its shift; promoted to int instead, a first
    // byte of 0x80 or more would be shifted into the sign bit.
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           p[3];
}
constexpr std::uint16_t getLe16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
constexpr std::uint32_t getLe32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
}

constexpr void putBe16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 8);
    p[1] = static_cast<std::uint8_t>(v);
}
constexpr void putBe32(std::uint8_t* p, std::uint32_t v) {
    // Each cast keeps the low eight bits of what the shift leaves, so 0x80000001 is stored as 80
    // 00 00 01.
    p[0] = static_cast<std::uint8_t>(v >> 24);
    p[1] = static_cast<std::uint8_t>(v >> 16);
    p[2] = static_cast<std::uint8_t>(v >> 8);
    p[3] = static_cast<std::uint8_t>(v);
}
constexpr void putLe16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
constexpr void putLe32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}

}  // namespace zoq::platform
