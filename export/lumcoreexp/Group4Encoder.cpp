#include "export/lumcoreexp/Group4Encoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string_view>
#include <vector>

#include "lumcore/base/Exception.h"

namespace Lumora {

namespace {

struct Code {
    std::uint32_t bits;
    int length;
};

// Codes are written here as they appear in the recommendation's tables.
constexpr Code code(std::string_view text) {
    Code c{0, 0};
    for (const char bit : text) {
        c.bits = c.bits << 1 | (bit == '1' ? 1u : 0u);
        ++c.length;
    }
    return c;
}

constexpr Code passCode = code("0001");
constexpr Code horizontalCode = code("001");
// Vertical modes for a1 - b1 = -3 ... 3.
constexpr std::array<Code, 7> verticalCodes = {code("0000010"), code("000010"), code("010"),
                                               code("1"),       code("011"),    code("000011"),
                                               code("0000011")};
constexpr Code endOfLine = code("000000000001");

constexpr std::array<std::string_view, 64> whiteTerminating = {
    "00110101", "000111",   "0111",     "1000",     "1011",     "1100",     "1110",     "1111",
    "10011",    "10100",    "00111",    "01000",    "001000",   "000011",   "110100",   "110101",
    "101010",   "101011",   "0100111",  "0001100",  "0001000",  "0010111",  "0000011",  "0000100",
    "0101000",  "0101011",  "0010011",  "0100100",  "0011000",  "00000010", "00000011", "00011010",
    "00011011", "00010010", "00010011", "00010100", "00010101", "00010110", "00010111", "00101000",
    "00101001", "00101010", "00101011", "00101100", "00101101", "00000100", "00000101", "00001010",
    "00001011", "01010010", "01010011", "01010100", "01010101", "00100100", "00100101", "01011000",
    "01011001", "01011010", "01011011", "01001010", "01001011", "00110010", "00110011", "00110100"};

constexpr std::array<std::string_view, 64> blackTerminating = {
    "0000110111",   "010",          "11",           "10",           "011",          "0011",
    "0010",         "00011",        "000101",       "000100",       "0000100",      "0000101",
    "0000111",      "00000100",     "00000111",     "000011000",    "0000010111",   "0000011000",
    "0000001000",   "00001100111",  "00001101000",  "00001101100",  "00000110111",  "00000101000",
    "00000010111",  "00000011000",  "000011001010", "000011001011", "000011001100", "000011001101",
    "000001101000", "000001101001", "000001101010", "000001101011", "000011010010", "000011010011",
    "000011010100", "000011010101", "000011010110", "000011010111", "000001101100", "000001101101",
    "000011011010", "000011011011", "000001010100", "000001010101", "000001010110", "000001010111",
    "000001100100", "000001100101", "000001010010", "000001010011", "000000100100", "000000110111",
    "000000111000", "000000100111", "000000101000", "000001011000", "000001011001", "000000101011",
    "000000101100", "000001011010", "000001100110", "000001100111"};

// Make-up codes for 64, 128, ... 1728.
constexpr std::array<std::string_view, 27> whiteMakeUp = {
    "11011",     "10010",     "010111",    "0110111",   "00110110",  "00110111",  "01100100",
    "01100101",  "01101000",  "01100111",  "011001100", "011001101", "011010010", "011010011",
    "011010100", "011010101", "011010110", "011010111", "011011000", "011011001", "011011010",
    "011011011", "010011000", "010011001", "010011010", "011000",    "010011011"};

constexpr std::array<std::string_view, 27> blackMakeUp = {
    "0000001111",    "000011001000",  "000011001001",  "000001011011",  "000000110011",
    "000000110100",  "000000110101",  "0000001101100", "0000001101101", "0000001001010",
    "0000001001011", "0000001001100", "0000001001101", "0000001110010", "0000001110011",
    "0000001110100", "0000001110101", "0000001110110", "0000001110111", "0000001010010",
    "0000001010011", "0000001010100", "0000001010101", "0000001011010", "0000001011011",
    "0000001100100", "0000001100101"};

// Make-up codes for 1792, 1856, ... 2560, the same for both colours.
constexpr std::array<std::string_view, 13> sharedMakeUp = {
    "00000001000",  "00000001100",  "00000001101",  "000000010010", "000000010011",
    "000000010100", "000000010101", "000000010110", "000000010111", "000000011100",
    "000000011101", "000000011110", "000000011111"};

constexpr int longestMakeUp = 2560;

template <std::size_t N>
constexpr std::array<Code, N> codesOf(const std::array<std::string_view, N>& texts) {
    std::array<Code, N> codes{};
    for (std::size_t i = 0; i < N; ++i) {
        codes[i] = code(texts[i]);
    }
    return codes;
}

constexpr auto whiteTerminatingCodes = codesOf(whiteTerminating);
constexpr auto blackTerminatingCodes = codesOf(blackTerminating);
constexpr auto whiteMakeUpCodes = codesOf(whiteMakeUp);
constexpr auto blackMakeUpCodes = codesOf(blackMakeUp);
constexpr auto sharedMakeUpCodes = codesOf(sharedMakeUp);

Code makeUpCode(int length, bool black) {
    const auto index = static_cast<std::size_t>(length / 64 - 1);
    if (index < whiteMakeUpCodes.size()) {
        return black ? blackMakeUpCodes[index] : whiteMakeUpCodes[index];
    }
    return sharedMakeUpCodes[index - whiteMakeUpCodes.size()];
}

// Eight bytes of a row as one word, the leftmost pixel in the high bit.
std::uint64_t wordAt(const std::uint8_t* bytes) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes, sizeof word);
    if constexpr (std::endian::native == std::endian::little) {
        word = __builtin_bswap64(word);
    }
    return word;
}

// The first position at or after `from` whose pixel is not `black`, or the
// width. Runs of the colour are skipped 64 pixels at a time; the row's last
// bytes, too few for a word, one at a time.
int findOther(const std::uint8_t* row, int from, int width, int rowBytes, bool black) {
    const std::uint64_t same = black ? ~std::uint64_t{0} : 0;
    int x = from;
    while (x < width) {
        const int byte = x >> 3;
        const int skip = x & 7;
        if (byte + 8 <= rowBytes) {
            // Bits shifted in from the right are zero: pixels of the next
            // word, looked at in the next step.
            const std::uint64_t other = (wordAt(row + byte) ^ same) << skip;
            if (other != 0) {
                return std::min(width, x + std::countl_zero(other));
            }
            x = (byte + 8) * 8;
        } else {
            const auto other =
                static_cast<std::uint8_t>((row[byte] ^ static_cast<std::uint8_t>(same)) << skip);
            if (other != 0) {
                return std::min(width, x + std::countl_zero(other));
            }
            x = (byte + 1) * 8;
        }
    }
    return width;
}

// The row's changing elements, left to right, after the imaginary white
// pixel before the row: changes to black stand at even indices. Three
// copies of the width follow, so that a look-up one or two changes past the
// last one finds the row's end.
void changesOf(const std::uint8_t* row, int width, int rowBytes, std::vector<int>& changes) {
    changes.clear();
    bool black = false;
    for (int x = findOther(row, 0, width, rowBytes, black); x < width;
         x = findOther(row, x, width, rowBytes, black)) {
        changes.push_back(x);
        black = !black;
    }
    changes.insert(changes.end(), 3, width);
}

}  // namespace

Group4Encoder::Group4Encoder(const Bytes& input, int width, int height, int bytesPerRow)
    : input_(input),
      width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      bytesPerRow_(bytesPerRow) {
    if (bytesPerRow_ < 0 || bytesPerRow_ < (std::int64_t{width_} + 7) / 8) {
        throw Exception("Group 4 rows are shorter than the image width");
    }
    const std::uint64_t size = static_cast<std::uint64_t>(bytesPerRow_) * height_;
    if (size > input_.length()) {
        throw Exception("Group 4 input is shorter than the image");
    }
    limit_ = static_cast<std::uint32_t>(size);
    output_ = Bytes(limit_);
}

void Group4Encoder::ensureRoom(std::size_t bytes) {
    if (bytes <= limit_) {
        return;
    }
    // Grow by a quarter, but always far enough for the write and by more
    // than a byte or two for tiny images.
    std::size_t grown = static_cast<std::size_t>(limit_) + limit_ / 4;
    grown = std::max({grown, bytes, std::size_t{16}});
    if (grown > std::numeric_limits<std::uint32_t>::max()) {
        throw std::bad_alloc();
    }
    limit_ = static_cast<std::uint32_t>(grown);
    output_.setLength(limit_);
}

void Group4Encoder::putBits(std::uint32_t code, int length) {
    // At most seven bits wait from before and a code has at most 13.
    pending_ = pending_ << length | code;
    pendingBits_ += length;
    while (pendingBits_ >= 8) {
        pendingBits_ -= 8;
        putByte(static_cast<std::uint8_t>(pending_ >> pendingBits_));
    }
}

void Group4Encoder::putByte(std::uint8_t byte) {
    ensureRoom(static_cast<std::size_t>(written_) + 1);
    output_.data()[written_++] = static_cast<char>(byte);
}

void Group4Encoder::putRun(int length, bool black) {
    while (length > longestMakeUp + 63) {
        const Code c = makeUpCode(longestMakeUp, black);
        putBits(c.bits, c.length);
        length -= longestMakeUp;
    }
    if (length >= 64) {
        const Code c = makeUpCode(length / 64 * 64, black);
        putBits(c.bits, c.length);
        length %= 64;
    }
    const auto index = static_cast<std::size_t>(length);
    const Code c = black ? blackTerminatingCodes[index] : whiteTerminatingCodes[index];
    putBits(c.bits, c.length);
}

void Group4Encoder::encodeRow(const std::vector<int>& reference, const std::vector<int>& coding) {
    // a0 starts on an imaginary white pixel before the line.
    int a0 = -1;
    bool black = false;  // the colour of a0
    // The first changes right of a0 on each line; a0 only moves right.
    std::size_t r = 0;
    std::size_t c = 0;
    while (a0 < width_) {
        while (coding[c] <= a0) {
            ++c;
        }
        while (reference[r] <= a0) {
            ++r;
        }
        const int a1 = coding[c];
        // b1 is the first change right of a0 to the colour opposite a0's.
        const std::size_t b = r + ((r & 1) != (black ? 1u : 0u) ? 1 : 0);
        const int b1 = reference[b];
        const int b2 = reference[b + 1];
        if (b2 < a1) {
            putBits(passCode.bits, passCode.length);
            a0 = b2;
        } else if (std::abs(a1 - b1) <= 3) {
            const auto mode = static_cast<std::size_t>(a1 - b1) + 3;
            const Code v = verticalCodes[mode];
            putBits(v.bits, v.length);
            a0 = a1;
            black = !black;
        } else {
            const int a2 = coding[c + 1];
            putBits(horizontalCode.bits, horizontalCode.length);
            putRun(a1 - std::max(a0, 0), black);
            putRun(a2 - a1, !black);
            a0 = a2;
        }
    }
}

Bytes Group4Encoder::encode() {
    const auto* rows = reinterpret_cast<const std::uint8_t*>(input_.data());
    // The line above the first row is white: it has no changes.
    std::vector<int> reference(3, width_);
    std::vector<int> coding;
    for (int y = 0; y < height_; ++y) {
        changesOf(rows + static_cast<std::size_t>(y) * bytesPerRow_, width_, bytesPerRow_, coding);
        encodeRow(reference, coding);
        std::swap(reference, coding);
    }
    putBits(endOfLine.bits, endOfLine.length);
    putBits(endOfLine.bits, endOfLine.length);
    if (pendingBits_ > 0) {
        putByte(static_cast<std::uint8_t>(pending_ << (8 - pendingBits_)));
        pendingBits_ = 0;
    }
    output_.setLength(written_);
    return output_;
}

}  // namespace Lumora
