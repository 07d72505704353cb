#include "recognition/modeltool/SyntheticTokens.h"

#include <array>

namespace zoq::modeltool {

namespace {

constexpr std::size_t MOST_NUMBER_DIGITS = 10;
// Weights of the kinds, in the enumeration's order, out of their sum.
constexpr std::array<uint64_t, 4> KIND_WEIGHTS = {3, 3, 2, 2};
constexpr int64_t FIRST_YEAR = 1950;
constexpr int64_t LAST_YEAR = 2049;

std::string digits(int64_t value, std::size_t width) {
    std::string out = std::to_string(value);
    if (out.size() < width) {
        out.insert(0, width - out.size(), '0');
    }
    return out;
}

// A run of `width` digits, run number `field` of a pattern of `kind`.
std::string fillRun(TokenKind kind, std::size_t field, std::size_t width, Random& random) {
    const bool one = width == 1;
    if (kind == TokenKind::Date) {
        switch (field) {
            case 0:
                return std::to_string(one ? random.between(1, 9) : random.between(10, 12));
            case 1:
                return std::to_string(one ? random.between(1, 9) : random.between(10, 31));
            default:
                return width == 4 ? std::to_string(random.between(FIRST_YEAR, LAST_YEAR))
                                  : digits(random.between(0, 99), 2);
        }
    }
    if (kind == TokenKind::Time) {
        if (field == 0) {
            return std::to_string(one ? random.between(0, 9) : random.between(10, 23));
        }
        return digits(random.between(0, 59), 2);
    }
    std::string out;
    for (std::size_t i = 0; i < width; ++i) {
        const int64_t lowest = i == 0 && !one ? 1 : 0;
        out += static_cast<char>('0' + random.between(lowest, 9));
    }
    return out;
}

std::string fill(const DigitPattern& pattern, Random& random) {
    std::string out;
    std::size_t field = 0;
    const std::string& p = pattern.text;
    for (std::size_t i = 0; i < p.size();) {
        if (p[i] != '_') {
            out += p[i++];
            continue;
        }
        std::size_t end = i;
        while (end < p.size() && p[end] == '_') {
            ++end;
        }
        out += fillRun(pattern.kind, field++, end - i, random);
        i = end;
    }
    return out;
}

}  // namespace

std::vector<DigitPattern> digitPatternTable() {
    std::vector<DigitPattern> out;
    for (std::size_t n = 1; n <= MOST_NUMBER_DIGITS; ++n) {
        out.push_back({std::string(n, '_'), TokenKind::Number});
    }
    for (const char* month : {"_", "__"}) {
        for (const char* day : {"_", "__"}) {
            for (const char* year : {"__", "____"}) {
                for (const char* separator : {"/", "-", "."}) {
                    out.push_back(
                        {std::string(month) + separator + day + separator + year, TokenKind::Date});
                }
            }
            out.push_back({std::string(month) + "/" + day, TokenKind::Date});
        }
    }
    for (const char* hour : {"_", "__"}) {
        out.push_back({std::string(hour) + ":__", TokenKind::Time});
        out.push_back({std::string(hour) + ":__:__", TokenKind::Time});
    }
    for (const char* p : {"___-____", "___-___-____", "(___)", "(__)", "(_)", "_._", "_.__",
                          "__.__", "___.__", "_,___", "__,___", "___,___", "-_", "-__"}) {
        out.push_back({p, TokenKind::Other});
    }
    return out;
}

std::vector<std::string> digitPatterns() {
    std::vector<std::string> out;
    for (DigitPattern& p : digitPatternTable()) {
        out.push_back(std::move(p.text));
    }
    return out;
}

std::string foldDigits(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= '0' && c <= '9') {
            c = '_';
        }
    }
    return out;
}

std::string syntheticToken(Random& random) {
    static const std::vector<DigitPattern> table = digitPatternTable();
    uint64_t total = 0;
    for (const uint64_t w : KIND_WEIGHTS) {
        total += w;
    }
    uint64_t pick = random.below(total);
    std::size_t kind = 0;
    while (pick >= KIND_WEIGHTS[kind]) {
        pick -= KIND_WEIGHTS[kind++];
    }
    std::vector<const DigitPattern*> ofKind;
    for (const DigitPattern& p : table) {
        if (static_cast<std::size_t>(p.kind) == kind) {
            ofKind.push_back(&p);
        }
    }
    return fill(*ofKind[random.below(ofKind.size())], random);
}

}  // namespace zoq::modeltool
