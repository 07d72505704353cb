/*
 * Converts between UTF-8 and the stored string form, in which a character above U+FFFF is kept as
 * two surrogates of three bytes each instead of one four-byte sequence. decodeStored() collects
 * 16-bit codes and joins the pairs; encodeForStorage() collects code points and splits them. The
 * helpers that fetch one code need an index inside the text and move it past what they read. The
 * decoder is the laxer side: it accepts overlong forms, which the encoder refuses.
 */
#include "lumcore/io/Utf.h"

#include <cstdint>

#include "lumcore/base/Exception.h"
#include "platform/text/Utf8.h"

namespace Lumora::utf {
namespace {

bool isHighSurrogate(std::uint32_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}

bool isLowSurrogate(std::uint32_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

using zoq::platform::text::appendUtf8;

// One 16-bit code from the stored bytes; continuation bytes are taken as they
// come, without checking their 10xxxxxx pattern.
std::uint32_t nextStoredCode(std::string_view s, std::size_t& i) {
    const auto byte = [&](std::size_t k) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(s[k]));
    };
    const std::uint32_t lead = byte(i);
    if (lead < 0x80) {
        i += 1;
        return lead;
    }
    // C3 A9 gives 0x03 << 6 | 0x29 = 0xE9. A code cut off by the end of the data fails the size
    // test and, like a four-byte lead, drops to the throw at the bottom.
    if ((lead & 0xE0) == 0xC0 && i + 1 < s.size()) {
        const std::uint32_t c = (lead & 0x1F) << 6 | (byte(i + 1) & 0x3F);
        i += 2;
        return c;
    }
    if ((lead & 0xF0) == 0xE0 && i + 2 < s.size()) {
        const std::uint32_t c =
            (lead & 0x0F) << 12 | (byte(i + 1) & 0x3F) << 6 | (byte(i + 2) & 0x3F);
        i += 3;
        return c;
    }
    throw IOException("Invalid UTF code");
}

// One code point from UTF-8 text, or throws for anything that is not
// well-formed UTF-8 (overlong forms, surrogates, values above U+10FFFF).
std::uint32_t nextCodePoint(std::string_view s, std::size_t& i) {
    const auto lead = static_cast<unsigned char>(s[i]);
    int extra = 0;
    std::uint32_t c = 0;
    std::uint32_t minimum = 0;
    if (lead < 0x80) {
        ++i;
        return lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        // Leads C0 and C1 could only begin overlong forms, and those above F4 only values past
        // U+10FFFF, so they are left to the final branch along with stray continuation bytes.
        extra = 1;
        c = lead & 0x1F;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        extra = 2;
        c = lead & 0x0F;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        extra = 3;
        c = lead & 0x07;
        minimum = 0x10000;
    } else {
        throw IOException("Invalid UTF string");
    }
    // i + extra is the index of the last byte needed, so the loop below stays inside the text.
    if (i + extra >= s.size()) {
        throw IOException("Invalid UTF string");
    }
    for (int k = 1; k <= extra; ++k) {
        const auto next = static_cast<unsigned char>(s[i + k]);
        if ((next & 0xC0) != 0x80) {
            throw IOException("Invalid UTF string");
        }
        c = (c << 6) | (next & 0x3F);
    }
    // Catches what the lead byte alone cannot: E0 80 80 decodes to 0, below its minimum of 0x800,
    // and F4 90 80 80 to 0x110000.
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        throw IOException("Invalid UTF string");
    }
    i += extra + 1;
    return c;
}

}  // namespace

std::string decodeStored(std::string_view stored) {
    std::string out;
    out.reserve(stored.size());
    std::size_t i = 0;
    while (i < stored.size()) {
        std::uint32_t c = nextStoredCode(stored, i);
        if (isHighSurrogate(c)) {
            // A high surrogate at the very end gets 0 as its partner, which is no low surrogate
            // and so throws.
            const std::uint32_t low = i < stored.size() ? nextStoredCode(stored, i) : 0;
            if (!isLowSurrogate(low)) {
                throw IOException("Invalid UTF code");
            }
            // D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        } else if (isLowSurrogate(c)) {
            throw IOException("Invalid UTF code");
        }
        appendUtf8(out, c);
    }
    return out;
}

std::string encodeForStorage(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::uint32_t c = nextCodePoint(text, i);
        // Text behind the first NUL is neither stored nor checked for being valid UTF-8.
        if (c == 0) {
            break;
        }
        if (c < 0x10000) {
            appendUtf8(out, c);
        } else {
            // The reverse of the join in decodeStored(): 0x1F600 less 0x10000 is 0xF600, whose
            // upper bits 0x3D give D83D and whose low ten bits 0x200 give DE00.
            appendUtf8(out, 0xD800 + ((c - 0x10000) >> 10));
            appendUtf8(out, 0xDC00 + ((c - 0x10000) & 0x3FF));
        }
    }
    return out;
}

}  // namespace Lumora::utf
