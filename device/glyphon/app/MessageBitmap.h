#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "device/lumora/ByteArray.h"

// The notepad's LCD message pictures: 64 × 32 one-bit images.
namespace glyphon {

inline constexpr int kMessageWidth = 64;
inline constexpr int kMessageHeight = 32;

// A picture's rows: 8 bytes a row, top row first, the most significant bit
// leftmost, 0 for a black pixel.
using MessageRows = std::array<std::uint8_t, 256>;

// The rows of a 1-bit BMP file of exactly 64 × 32 pixels, whichever way up
// it is stored; its palette says which index is black. Nullopt for any other
// file, size or depth, and for a file cut short.
std::optional<MessageRows> readMessageBmp(std::span<const std::uint8_t> file);

// The device bitmap of the rows: four bands of eight rows, one byte per
// pixel column, bit r set when row 8b + r of the column is black.
Lumora::ByteArray<256> deviceBitmapFromRows(const MessageRows& rows);

}  // namespace glyphon
