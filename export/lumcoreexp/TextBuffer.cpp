/*
 * Turns numbers into text with std::to_chars, which ignores locales, gathers it in one string and
 * hands that to a stream as a single block.
 */
#include "export/lumcoreexp/TextBuffer.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <ostream>

namespace Lumora {

namespace {

template <class Number, class... Format>
void append(std::string& text, Number value, Format... format) {
    // Holds any int or long and any double of six digits, such as -1.23457e-308, so to_chars has
    // room enough.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, format...);
    text.append(buffer, result.ptr);
}

}  // namespace

TextBuffer& TextBuffer::operator<<(int value) {
    append(text_, value);
    return *this;
}

TextBuffer& TextBuffer::operator<<(long value) {
    append(text_, value);
    return *this;
}

TextBuffer& TextBuffer::operator<<(double value) {
    append(text_, value, std::chars_format::general, 6);
    return *this;
}

void TextBuffer::writeTo(std::ostream& out) {
    out.write(text_.data(), static_cast<std::streamsize>(text_.size()));
    text_.clear();
}

int saturatedInt(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    // Both ends are tested before the cast, which is undefined outside int's range: 3e9 stops at
    // 2147483647, while -0.9 is cast to 0.
    if (value >= static_cast<double>(std::numeric_limits<int>::max())) {
        return std::numeric_limits<int>::max();
    }
    if (value <= static_cast<double>(std::numeric_limits<int>::min())) {
        return std::numeric_limits<int>::min();
    }
    return static_cast<int>(value);
}

}  // namespace Lumora
