#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zoq::platform::text {

// Appends `code` (below 0x110000) as 1 to 4 UTF-8 bytes. Surrogate values are
// encoded as they stand, since the stored ink text keeps them; callers that need
// valid Unicode replace them first.
inline void appendUtf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Bytes of the well-formed UTF-8 character starting at `at`; 0 when the bytes
// there start none (a stray continuation byte, a bad lead, a cut sequence).
inline std::size_t utf8SequenceLength(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    if (lead < 0x80) {
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
    } else {
        return 0;
    }
    if (at + length > text.size()) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) {
            return 0;
        }
    }
    return length;
}

// The code point of the well-formed sequence of `length` bytes (as answered
// by utf8SequenceLength) starting at `at`.
inline char32_t decodeUtf8(std::string_view text, std::size_t at, std::size_t length) {
    if (length == 1) {
        return static_cast<unsigned char>(text[at]);
    }
    char32_t code = static_cast<unsigned char>(text[at]) & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        code = (code << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
    }
    return code;
}

}  // namespace zoq::platform::text
