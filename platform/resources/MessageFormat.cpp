#include "platform/resources/MessageFormat.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>

#include "platform/text/Utf8.h"

namespace zoq::platform {
namespace {

constexpr int kMaxField = 1024;

struct Spec {
    std::string flags;  // printf flags, each at most once
    int width = 0;
    std::optional<int> precision;
    bool leftAlign = false;
    int bits = 0;  // 8, 16 or 64 from h, hh and the 64-bit modifiers; 0 otherwise
    char conversion = 0;
};

bool isContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

std::size_t codePoints(std::string_view text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return !isContinuationByte(c); }));
}

// The first `count` characters of `text`, never splitting one.
std::string_view firstCharacters(std::string_view text, std::size_t count) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!isContinuationByte(text[i]) && seen++ == count) {
            return text.substr(0, i);
        }
    }
    return text;
}

void appendPadded(std::string& out, std::string_view text, const Spec& spec) {
    const std::size_t length = codePoints(text);
    const std::size_t padding =
        static_cast<std::size_t>(spec.width) > length ? spec.width - length : 0;
    if (!spec.leftAlign) {
        out.append(padding, ' ');
    }
    out += text;
    if (spec.leftAlign) {
        out.append(padding, ' ');
    }
}

void appendUtf8(std::string& out, std::uint64_t code) {
    if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        code = 0xFFFD;
    }
    text::appendUtf8(out, static_cast<char32_t>(code));
}

// snprintf with a format we built ourselves from checked parts, so the
// argument's type always matches its conversion.
template <typename T>
std::string printfChecked(const Spec& spec, const char* length, char conversion, T value) {
    std::string format = "%";
    for (const char flag : spec.flags) {
        // '#' means nothing to d and u, and C leaves it undefined there.
        if (flag != '#' || (conversion != 'd' && conversion != 'u')) {
            format += flag;
        }
    }
    if (spec.width > 0) {
        format += std::to_string(spec.width);
    }
    if (spec.precision) {
        format += "." + std::to_string(*spec.precision);
    }
    format += length;
    format += conversion;
    const int size = std::snprintf(nullptr, 0, format.c_str(), value);
    if (size <= 0) {
        return {};
    }
    std::string text(static_cast<std::size_t>(size) + 1, '\0');
    std::snprintf(text.data(), text.size(), format.c_str(), value);
    text.resize(static_cast<std::size_t>(size));
    return text;
}

std::string plainText(const FormatArg& arg) {
    switch (arg.kind()) {
        case FormatArg::Kind::Signed:
            return std::to_string(arg.asSigned());
        case FormatArg::Kind::Unsigned:
            return std::to_string(arg.asUnsigned());
        case FormatArg::Kind::Double:
            return printfChecked(Spec{}, "", 'g', arg.asDouble());
        case FormatArg::Kind::Text:
            return std::string(arg.asText());
    }
    return {};
}

// A double that fits an integer conversion, as that integer.
std::optional<std::int64_t> integral(double value) {
    if (!std::isfinite(value) || value <= -9.2e18 || value >= 9.2e18) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(value);
}

std::uint64_t narrowUnsigned(std::uint64_t value, bool negative, int bits) {
    if (bits == 8) {
        return value & 0xFF;
    }
    if (bits == 16) {
        return value & 0xFFFF;
    }
    if (bits != 64 && negative) {
        return value & 0xFFFFFFFF;  // what a 32-bit int or long would show
    }
    return value;
}

void appendInteger(std::string& out, const Spec& spec, const FormatArg& arg) {
    const bool isSigned = spec.conversion == 'd' || spec.conversion == 'i';
    std::int64_t signedValue = 0;
    std::uint64_t unsignedValue = 0;
    bool negative = false;
    switch (arg.kind()) {
        case FormatArg::Kind::Text:
            appendPadded(out, arg.asText(), spec);
            return;
        case FormatArg::Kind::Double: {
            const auto value = integral(arg.asDouble());
            if (!value) {
                out += printfChecked(spec, "", 'g', arg.asDouble());
                return;
            }
            signedValue = *value;
            unsignedValue = static_cast<std::uint64_t>(*value);
            negative = *value < 0;
            break;
        }
        case FormatArg::Kind::Signed:
            signedValue = arg.asSigned();
            unsignedValue = static_cast<std::uint64_t>(signedValue);
            negative = signedValue < 0;
            break;
        case FormatArg::Kind::Unsigned:
            unsignedValue = arg.asUnsigned();
            if (isSigned && unsignedValue > static_cast<std::uint64_t>(
                                                std::numeric_limits<std::int64_t>::max())) {
                out +=
                    printfChecked(spec, "ll", 'u', static_cast<unsigned long long>(unsignedValue));
                return;
            }
            signedValue = static_cast<std::int64_t>(unsignedValue);
            break;
    }
    if (isSigned) {
        if (spec.bits == 16) {
            signedValue = static_cast<std::int16_t>(signedValue);
        } else if (spec.bits == 8) {
            // %hhd shows a signed char.
            signedValue = static_cast<std::int8_t>(signedValue);
        }
        out += printfChecked(spec, "ll", 'd', static_cast<long long>(signedValue));
        return;
    }
    out += printfChecked(
        spec, "ll", spec.conversion,
        static_cast<unsigned long long>(narrowUnsigned(unsignedValue, negative, spec.bits)));
}

void appendFloating(std::string& out, const Spec& spec, const FormatArg& arg) {
    double value = 0;
    switch (arg.kind()) {
        case FormatArg::Kind::Text:
            appendPadded(out, arg.asText(), spec);
            return;
        case FormatArg::Kind::Double:
            value = arg.asDouble();
            break;
        case FormatArg::Kind::Signed:
            value = static_cast<double>(arg.asSigned());
            break;
        case FormatArg::Kind::Unsigned:
            value = static_cast<double>(arg.asUnsigned());
            break;
    }
    out += printfChecked(spec, "", spec.conversion, value);
}

void appendCharacter(std::string& out, const Spec& spec, const FormatArg& arg) {
    std::string character;
    switch (arg.kind()) {
        case FormatArg::Kind::Text:
            character = firstCharacters(arg.asText(), 1);
            break;
        case FormatArg::Kind::Signed:
            if (arg.asSigned() != 0) {
                appendUtf8(character, arg.asSigned() < 0 ? 0xFFFD : arg.asSigned());
            }
            break;
        case FormatArg::Kind::Unsigned:
            if (arg.asUnsigned() != 0) {
                appendUtf8(character, arg.asUnsigned());
            }
            break;
        case FormatArg::Kind::Double:
            character = plainText(arg);
            break;
    }
    appendPadded(out, character, spec);
}

void appendText(std::string& out, const Spec& spec, const FormatArg& arg) {
    std::string text = plainText(arg);
    if (spec.precision) {
        text.resize(firstCharacters(text, static_cast<std::size_t>(*spec.precision)).size());
    }
    appendPadded(out, text, spec);
}

// Reads a width or precision at `pos`: digits, or '*' taking the next argument.
// Returns nullopt when a '*' finds no argument.
std::optional<int> readField(std::string_view format, std::size_t& pos,
                             std::span<const FormatArg> args, std::size_t& next) {
    if (pos < format.size() && format[pos] == '*') {
        ++pos;
        if (next >= args.size()) {
            return std::nullopt;
        }
        const FormatArg& arg = args[next++];
        std::int64_t value = 0;
        if (arg.kind() == FormatArg::Kind::Signed) {
            value = arg.asSigned();
        } else if (arg.kind() == FormatArg::Kind::Unsigned) {
            value = static_cast<std::int64_t>(std::min<std::uint64_t>(arg.asUnsigned(), kMaxField));
        }
        return static_cast<int>(std::clamp<std::int64_t>(value, -kMaxField, kMaxField));
    }
    int value = 0;
    while (pos < format.size() && format[pos] >= '0' && format[pos] <= '9') {
        value = std::min(value * 10 + (format[pos] - '0'), kMaxField);
        ++pos;
    }
    return value;
}

// Length modifiers, which only narrow or widen what unsigned conversions show.
int readLength(std::string_view format, std::size_t& pos) {
    const std::string_view rest = format.substr(pos);
    const auto take = [&](std::string_view modifier, int bits) {
        if (rest.starts_with(modifier)) {
            pos += modifier.size();
            return bits;
        }
        return -1;
    };
    for (const auto& [modifier, bits] : {std::pair<std::string_view, int>{"hh", 8},
                                         {"h", 16},
                                         {"ll", 64},
                                         {"I64", 64},
                                         {"I32", 0},
                                         {"l", 0},
                                         {"j", 64},
                                         {"z", 64},
                                         {"t", 64},
                                         {"L", 0},
                                         {"q", 64}}) {
        if (const int taken = take(modifier, bits); taken >= 0) {
            return taken;
        }
    }
    return 0;
}

}  // namespace

std::string formatMessage(std::string_view format, std::span<const FormatArg> args) {
    std::string out;
    out.reserve(format.size());
    std::size_t next = 0;  // the next argument
    std::size_t pos = 0;
    while (pos < format.size()) {
        const std::size_t percent = format.find('%', pos);
        out += format.substr(pos, percent - pos);
        if (percent == std::string_view::npos) {
            break;
        }
        pos = percent + 1;
        if (pos < format.size() && format[pos] == '%') {
            out += '%';
            ++pos;
            continue;
        }

        Spec spec;
        while (pos < format.size() &&
               std::string_view("-+ #0").find(format[pos]) != std::string_view::npos) {
            if (spec.flags.find(format[pos]) == std::string::npos) {
                spec.flags += format[pos];
            }
            ++pos;
        }
        bool missing = false;
        if (const auto width = readField(format, pos, args, next)) {
            if (*width < 0) {
                spec.flags += '-';  // printf's rule for a negative '*' width
            }
            spec.width = std::abs(*width);
        } else {
            missing = true;
        }
        if (pos < format.size() && format[pos] == '.') {
            ++pos;
            if (const auto precision = readField(format, pos, args, next)) {
                if (*precision >= 0) {
                    spec.precision = *precision;
                }
            } else {
                missing = true;
            }
        }
        spec.leftAlign = spec.flags.find('-') != std::string::npos;
        spec.bits = readLength(format, pos);

        const std::string_view asWritten =
            format.substr(percent, std::min(pos + 1, format.size()) - percent);
        if (pos >= format.size()) {
            out += asWritten;  // a '%' cut off at the end
            break;
        }
        spec.conversion = format[pos++];
        if (std::string_view("diuxXocsSeEfFgG").find(spec.conversion) == std::string_view::npos ||
            missing || next >= args.size()) {
            out += asWritten;
            continue;
        }
        const FormatArg& arg = args[next++];
        switch (spec.conversion) {
            case 'c':
                appendCharacter(out, spec, arg);
                break;
            case 's':
            case 'S':
                appendText(out, spec, arg);
                break;
            case 'e':
            case 'E':
            case 'f':
            case 'F':
            case 'g':
            case 'G':
                appendFloating(out, spec, arg);
                break;
            default:
                appendInteger(out, spec, arg);
                break;
        }
    }
    return out;
}

}  // namespace zoq::platform
