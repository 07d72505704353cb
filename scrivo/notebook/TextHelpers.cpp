#include "scrivo/notebook/TextHelpers.h"

#include <algorithm>
#include <locale>
#include <stdexcept>

#include "platform/resources/ResourceLibrary.h"
#include "platform/text/Utf8.h"

std::string LoadResourceString(unsigned id) {
    return zoq::platform::resourceString(id);
}

namespace {

// ASCII only, whatever the locale: the order must not change with it.
int upperSigned(char c) {
    const auto value = static_cast<signed char>(c);
    return value >= 'a' && value <= 'z' ? value - ('a' - 'A') : value;
}

// The case mappings of the UTF-8 C locale, which every glibc carries; the
// classic locale (ASCII only) where it is missing.
const std::ctype<wchar_t>& unicodeCharacterType() {
    static const std::locale locale = [] {
        try {
            return std::locale("C.UTF-8");
        } catch (const std::runtime_error&) {
            return std::locale::classic();
        }
    }();
    return std::use_facet<std::ctype<wchar_t>>(locale);
}

}  // namespace

std::string lowerCaseText(std::string_view text) {
    const std::ctype<wchar_t>& type = unicodeCharacterType();
    std::string lower;
    lower.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t length = zoq::platform::text::utf8SequenceLength(text, at);
        if (length == 0) {
            lower += text[at++];
            continue;
        }
        if (length == 1) {
            const char c = text[at++];
            lower += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
            continue;
        }
        const char32_t code = zoq::platform::text::decodeUtf8(text, at, length);
        const auto mapped = static_cast<char32_t>(type.tolower(static_cast<wchar_t>(code)));
        if (mapped == code) {
            // Kept byte for byte, even where the sequence is not the shortest.
            lower.append(text, at, length);
        } else {
            zoq::platform::text::appendUtf8(lower, mapped);
        }
        at += length;
    }
    return lower;
}

int stringCompareNoCase(std::string_view a, std::string_view b) {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        const int ca = upperSigned(a[i]);
        const int cb = upperSigned(b[i]);
        if (ca != cb) {
            return ca < cb ? -1 : 1;
        }
    }
    if (a.size() == b.size()) {
        return 0;
    }
    return a.size() < b.size() ? -1 : 1;
}
