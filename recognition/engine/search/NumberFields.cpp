#include "recognition/engine/search/NumberFields.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace {

constexpr std::size_t kMostNumberFields = 3;

// The digit fields of a text and the one separator between them.
struct NumberFieldsSplit {
    std::array<std::string_view, kMostNumberFields> fields{};
    std::size_t count = 0;
    char separator = 0;
};

bool isNumberFieldDigit(char c) {
    return c >= '0' && c <= '9';
}

// False when the text is not two or three runs of digits joined by one and
// the same separator.
bool splitNumberFields(std::string_view text, NumberFieldsSplit* out) {
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && isNumberFieldDigit(text[i])) {
            continue;
        }
        if (i == start || out->count == kMostNumberFields) {
            return false;
        }
        out->fields[out->count++] = text.substr(start, i - start);
        if (i == text.size()) {
            break;
        }
        if (out->separator != 0 && out->separator != text[i]) {
            return false;
        }
        out->separator = text[i];
        start = i + 1;
    }
    return out->count >= 2;
}

uint32_t numberFieldValue(std::string_view field) {
    uint32_t value = 0;
    for (const char c : field) {
        value = value * 10 + static_cast<uint32_t>(c - '0');
    }
    return value;
}

bool plausibleTimeFields(const NumberFieldsSplit& t) {
    if (t.fields[0].size() > 2 || numberFieldValue(t.fields[0]) > 24) {
        return false;
    }
    for (std::size_t i = 1; i < t.count; ++i) {
        if (t.fields[i].size() != 2 || numberFieldValue(t.fields[i]) > 59) {
            return false;
        }
    }
    return true;
}

bool plausibleDateFields(const NumberFieldsSplit& t) {
    const std::string_view first = t.fields[0];
    const std::string_view second = t.fields[1];
    const std::string_view third = t.fields[2];
    if (first.size() == 4 && second.size() <= 2 && third.size() <= 2) {
        const uint32_t month = numberFieldValue(second);
        const uint32_t day = numberFieldValue(third);
        return month >= 1 && month <= 12 && day >= 1 && day <= 31;
    }
    if (first.size() > 2 || second.size() > 2 || (third.size() != 2 && third.size() != 4)) {
        return true;  // no date's shape: a phone number, a version
    }
    const uint32_t a = numberFieldValue(first);
    const uint32_t b = numberFieldValue(second);
    return a >= 1 && a <= 31 && b >= 1 && b <= 31 && (a <= 12 || b <= 12);
}

}  // namespace

bool BSNumberFieldsPlausible(std::string_view text) {
    NumberFieldsSplit split;
    if (!splitNumberFields(text, &split)) {
        return true;
    }
    switch (split.separator) {
        case ':':
            return plausibleTimeFields(split);
        case '/':
        case '-':
        case '.':
            return split.count != 3 || plausibleDateFields(split);
        default:
            return true;
    }
}
