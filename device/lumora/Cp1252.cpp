/*
 * Converts text between UTF-8 and Windows-1252 in both directions. Going out, each UTF-8 sequence
 * is decoded to a code point and then encoded as one byte; coming back, each byte is looked up and
 * written as UTF-8. Both directions share one table for 0x80 to 0x9F, the range where the code
 * page differs from Latin-1. Bad input is replaced, not reported.
 */
#include "device/lumora/Cp1252.h"

#include <cstdint>

namespace Lumora {
namespace {

// 0x80 … 0x9F; 0 where the code page has no character (those bytes read as U+FFFD).
constexpr char16_t kHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Code points 0x80 to 0x9F fall through to the table, match nothing there and become "?".
char encodeOne(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
        return static_cast<char>(c);
    }
    for (int i = 0; i < 32; ++i) {
        if (kHigh[i] != 0 && kHigh[i] == c) {
            return static_cast<char>(0x80 + i);
        }
    }
    return '?';
}

// Three bytes are enough, since no table entry or replacement character lies above U+FFFF.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

std::string toCp1252(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<std::uint8_t>(utf8[i]);
        const int extra = lead < 0x80         ? 0
                          : (lead >> 5) == 6  ? 1
                          : (lead >> 4) == 14 ? 2
                          : (lead >> 3) == 30 ? 3
                                              : -1;
        if (extra < 0 || i + static_cast<std::size_t>(extra) >= utf8.size()) {
            out += '?';
            ++i;
            continue;
        }
        // The mask keeps the payload bits of the lead byte. For E2 82 AC, `extra` is 2 and the
        // mask 0x0F, so c goes 0x2, 0x82, 0x20AC, which encodes as 0x80.
        char32_t c = extra == 0 ? lead : lead & (0x3F >> extra);
        bool valid = true;
        for (int k = 1; k <= extra; ++k) {
            const auto next = static_cast<std::uint8_t>(utf8[i + static_cast<std::size_t>(k)]);
            valid = valid && (next & 0xC0) == 0x80;
            c = (c << 6) | (next & 0x3F);
        }
        if (!valid) {
            out += '?';
            // Only the lead byte is skipped, so a valid character right after it is still read.
            ++i;
            continue;
        }
        out += encodeOne(c);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

std::string fromCp1252(std::string_view cp1252) {
    std::string out;
    out.reserve(cp1252.size());
    for (const char ch : cp1252) {
        const auto b = static_cast<std::uint8_t>(ch);
        if (b >= 0x80 && b < 0xA0) {
            const char16_t mapped = kHigh[b - 0x80];
            appendUtf8(out, mapped != 0 ? mapped : 0xFFFD);
        } else {
            appendUtf8(out, b);
        }
    }
    return out;
}

}  // namespace Lumora
