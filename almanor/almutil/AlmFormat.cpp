#include <cstdio>

#include "almanor/almutil/AlmUtil.h"

namespace almutil {
namespace {

bool isIntegerConversion(char c) {
    return c == 'd' || c == 'i' || c == 'u' || c == 'x' || c == 'X' || c == 'o' || c == 'c';
}

// One conversion spec, rebuilt for snprintf with a fixed length modifier.
std::string convert(std::string_view flags, char conversion, const AlmValue& value) {
    std::string spec = "%";
    spec.append(flags);
    char buffer[512];
    if (conversion == 's') {
        spec += 's';
        std::snprintf(buffer, sizeof buffer, spec.c_str(), std::get<std::string>(value).c_str());
    } else if (conversion == 'c') {
        spec += 'c';
        std::snprintf(buffer, sizeof buffer, spec.c_str(),
                      static_cast<int>(std::get<long long>(value)));
    } else {
        spec += "ll";
        spec += conversion;
        std::snprintf(buffer, sizeof buffer, spec.c_str(), std::get<long long>(value));
    }
    return buffer;
}

}  // namespace

std::string format(std::string_view templ, std::span<const AlmValue> values, std::size_t limit) {
    std::string out;
    std::size_t next = 0;
    std::size_t i = 0;
    while (i < templ.size()) {
        if (templ[i] != '%') {
            out += templ[i++];
            continue;
        }
        if (i + 1 < templ.size() && templ[i + 1] == '%') {
            out += '%';
            i += 2;
            continue;
        }
        // Flags, width and precision: digits and the usual flag characters only;
        // '*' takes no argument here and prints literally.
        std::size_t j = i + 1;
        while (j < templ.size() &&
               std::string_view("-+ #0123456789.").find(templ[j]) != std::string_view::npos) {
            ++j;
        }
        const std::size_t flagsEnd = j;
        while (j < templ.size() && (templ[j] == 'l' || templ[j] == 'h')) {
            ++j;
        }
        if (j >= templ.size()) {
            out.append(templ.substr(i));
            break;
        }
        const char conversion = templ[j];
        const std::string_view whole = templ.substr(i, j + 1 - i);
        const std::string_view flags = templ.substr(i + 1, flagsEnd - i - 1);
        const bool wantsText = conversion == 's';
        const bool wantsNumber = isIntegerConversion(conversion);
        const bool fits = flags.size() < 16 && next < values.size() &&
                          ((wantsText && std::holds_alternative<std::string>(values[next])) ||
                           (wantsNumber && std::holds_alternative<long long>(values[next])));
        if (fits) {
            out += convert(flags, conversion, values[next]);
        } else {
            out.append(whole);
        }
        if (next < values.size() && (wantsText || wantsNumber)) {
            ++next;
        }
        i = j + 1;
    }
    if (limit == 0) {
        return {};
    }
    if (out.size() > limit - 1) {
        out.resize(limit - 1);
    }
    return out;
}

}  // namespace almutil
