#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>

#include "device/lumora/Cp1252.h"
#include "device/lumora/DuvAdedozException.h"

namespace Lumora {

// A fixed-width device name field: exactly N Windows-1252 characters, padded
// with spaces, no terminating zero. Strings in and out are UTF-8.
template <std::size_t N>
class CharArray {
public:
    CharArray() { std::memset(chars_, ' ', N); }
    CharArray(std::string_view text) : CharArray() {  // converts like a string
        const std::string bytes = toCp1252(text);
        if (bytes.size() > N) {
            throwNameTooLong(bytes.size(), N);
        }
        std::memcpy(chars_, bytes.data(), bytes.size());
    }
    CharArray(const char* text) : CharArray(std::string_view(text)) {}

    // The characters up to the last non-space one.
    std::string getString() const { return fromCp1252(std::string_view(chars_, strlen())); }
    std::size_t strlen() const {
        std::size_t n = N;
        while (n > 0 && chars_[n - 1] == ' ') {
            --n;
        }
        return n;
    }
    bool isBlank() const { return strlen() == 0; }
    // Fills a blank field with the first N characters of `text`; a field that
    // holds something stays as it is.
    void setContents(std::string_view text) {
        if (!isBlank()) {
            return;
        }
        const std::string bytes = toCp1252(text);
        std::memcpy(chars_, bytes.data(), std::min(bytes.size(), N));
    }

    // The raw field, for the wire.
    const char* data() const { return chars_; }
    void assignRaw(const std::uint8_t* bytes) { std::memcpy(chars_, bytes, N); }

    bool operator==(const CharArray& other) const {
        return std::memcmp(chars_, other.chars_, N) == 0;
    }
    bool operator!=(const CharArray& other) const { return !(*this == other); }

    friend std::ostream& operator<<(std::ostream& out, const CharArray& a) {
        return out << fromCp1252(std::string_view(a.chars_, N));
    }

private:
    char chars_[N];
};

}  // namespace Lumora
