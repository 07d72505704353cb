#pragma once

#include <bit>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "lumcore/base/Bytes.h"

namespace Lumora::test {

// Bytes written as spaced hex pairs ("00 0A FF"), so byte tables read as
// they are documented.
inline Bytes hex(std::string_view text) {
    std::string raw;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        raw.push_back(static_cast<char>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16)));
        i += 2;
    }
    return Bytes(raw.data(), static_cast<std::uint32_t>(raw.size()));
}

inline std::string hexOf(const Bytes& bytes) {
    std::string text;
    char pair[4];
    for (std::uint32_t i = 0; i < bytes.length(); ++i) {
        std::snprintf(pair, sizeof pair, i == 0 ? "%02X" : " %02X",
                      static_cast<unsigned char>(bytes.data()[i]));
        text += pair;
    }
    return text;
}

// The hex of ASCII text, for class keys inside records.
inline std::string hexOfText(std::string_view text) {
    return hexOf(Bytes(text.data(), static_cast<std::uint32_t>(text.size())));
}

// A float as the ink streams store it: IEEE single, big-endian.
inline std::string hexOfFloat(float value) {
    const auto bits = std::bit_cast<std::uint32_t>(value);
    char text[16];
    std::snprintf(text, sizeof text, "%02X %02X %02X %02X", bits >> 24, (bits >> 16) & 0xFF,
                  (bits >> 8) & 0xFF, bits & 0xFF);
    return text;
}

}  // namespace Lumora::test
