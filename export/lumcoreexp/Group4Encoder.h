#pragma once

#include <cstdint>
#include <vector>

#include "lumcore/base/Bytes.h"

namespace Lumora {

// Two-dimensional (ITU-T T.6) coding of a 1-bit image, as stored in Group 4
// TIFF strips. Input rows are `bytesPerRow` bytes each, top row first, the
// leftmost pixel in the high bit and 1 = black. Codes are packed most
// significant bit first and end with the end-of-block code.
class Group4Encoder {
public:
    // Throws Exception when the input is shorter than height rows, or a row
    // is too short for the width.
    Group4Encoder(const Bytes& input, int width, int height, int bytesPerRow);

    // Codes the whole image; the result holds exactly the bytes written, the
    // unused low bits of the last byte zero.
    Bytes encode();

private:
    // Each line is given by its changing elements (see changesOf).
    void encodeRow(const std::vector<int>& reference, const std::vector<int>& coding);
    void putRun(int length, bool black);
    void putBits(std::uint32_t code, int length);
    void putByte(std::uint8_t byte);
    void ensureRoom(std::size_t bytes);

    Bytes input_;
    int width_;
    int height_;
    int bytesPerRow_;
    Bytes output_;
    std::uint32_t limit_ = 0;    // the output's length; growing starts beyond it
    std::uint32_t written_ = 0;  // whole bytes put so far
    std::uint32_t pending_ = 0;  // bits not yet put, in the low pendingBits_
    int pendingBits_ = 0;
};

}  // namespace Lumora
