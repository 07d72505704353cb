#include "recognition/modeltool/CharNgramTable.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "recognition/engine/lm/CharNgram.h"

namespace zoq::modeltool {

namespace {

constexpr std::size_t ORDER = 4;
constexpr std::size_t MOST_ENTRIES = 65535;
constexpr uint8_t BLANK = NGRAM_CLASS_SPACE;
constexpr uint16_t ANY_CASE = 7;  // a letter entry serves every case context
constexpr double SCORE_SCALE = 256.0;
constexpr double STEP_UNITS = 8.0;
constexpr double MOST_STEP = 127.0;
constexpr std::size_t DIGITS = 10;
constexpr std::size_t SYMBOLS = 24;

using Gram = std::string;  // class numbers, oldest first

uint8_t classOf(char c) {
    return static_cast<uint8_t>(NgramCharCode(static_cast<unsigned char>(c)) & 0x3F);
}

struct Counts {
    std::map<Gram, uint32_t> grams;
    std::map<Gram, uint32_t> total;     // per context: events after it
    std::map<Gram, uint32_t> distinct;  // per context: classes seen after it
};

Counts count(const std::vector<std::string>& words) {
    Counts c;
    for (const std::string& w : words) {
        Gram padded(1, static_cast<char>(BLANK));
        for (const char ch : w) {
            padded += static_cast<char>(classOf(ch));
        }
        padded += static_cast<char>(BLANK);
        for (std::size_t i = 1; i < padded.size(); ++i) {
            for (std::size_t k = 0; k < ORDER && k <= i; ++k) {
                ++c.grams[padded.substr(i - k, k + 1)];
            }
        }
    }
    for (const auto& [g, n] : c.grams) {
        const Gram context = g.substr(0, g.size() - 1);
        c.total[context] += n;
        ++c.distinct[context];
    }
    return c;
}

// P(last class | the classes before it), interpolated with the shorter
// contexts by the number of classes a context has been seen followed by.
double probability(const Counts& c, const Gram& g) {
    const auto n = [&c](const Gram& key) -> double {
        const auto found = c.grams.find(key);
        return found == c.grams.end() ? 0.0 : double(found->second);
    };
    const double all = double(c.total.at(Gram()));
    if (g.size() == 1) {
        return n(g) / all;
    }
    const Gram context = g.substr(0, g.size() - 1);
    const double lower = probability(c, g.substr(1));
    const auto total = c.total.find(context);
    if (total == c.total.end()) {
        return lower;
    }
    const double types = double(c.distinct.at(context));
    return (n(g) + types * lower) / (double(total->second) + types);
}

uint16_t pattern(const Counts& c, const Gram& g) {
    const auto cls = static_cast<uint8_t>(g.back());
    double p = probability(c, g);
    if (cls == NGRAM_CLASS_DIGIT) {
        p /= double(DIGITS);
    } else if (cls == NGRAM_CLASS_SYMBOL) {
        p /= double(SYMBOLS);
    }
    const double step =
        std::clamp(std::round(-SCORE_SCALE * std::log10(p) / STEP_UNITS), 0.0, MOST_STEP);
    const uint16_t selector = cls < 26 ? ANY_CASE : 0;
    return static_cast<uint16_t>(cls | selector << 6 | static_cast<uint16_t>(step) << 9);
}

void putLe(std::string& out, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
    }
}

}  // namespace

CharNgramTable charNgramTable(const std::vector<std::string>& words) {
    const Counts c = count(words);
    CharNgramTable table;
    // Per level, the n-grams kept, in byte order (so grouped by their
    // context, in the order of the level above).
    std::vector<std::vector<Gram>> levels(ORDER);
    for (std::size_t k = 0; k < ORDER; ++k) {
        std::vector<std::pair<Gram, uint32_t>> candidates;
        for (const auto& [g, n] : c.grams) {
            if (g.size() != k + 1) {
                continue;
            }
            if (k > 0 &&
                !std::binary_search(levels[k - 1].begin(), levels[k - 1].end(), g.substr(0, k))) {
                continue;
            }
            candidates.emplace_back(g, n);
        }
        uint32_t minimum = 1;
        const auto keptAt = [&candidates](uint32_t m) {
            return static_cast<std::size_t>(
                std::count_if(candidates.begin(), candidates.end(),
                              [m](const auto& e) { return e.second >= m; }));
        };
        while (keptAt(minimum) > MOST_ENTRIES) {
            ++minimum;
        }
        for (const auto& [g, n] : candidates) {
            if (n >= minimum) {
                levels[k].push_back(g);
            }
        }
        table.kept.push_back(static_cast<uint32_t>(levels[k].size()));
        table.minimum.push_back(minimum);
    }
    std::string& out = table.bytes;
    putLe(out, ORDER, 1);
    putLe(out, 0, 1);
    putLe(out, levels[0].size(), 2);
    uint64_t offset = 4 + 4 * ORDER;
    for (std::size_t k = 0; k < ORDER; ++k) {
        putLe(out, offset, 4);
        offset += levels[k].size() * (k + 1 < ORDER ? 4 : 2);
    }
    for (std::size_t k = 0; k < ORDER; ++k) {
        std::size_t child = 0;
        for (const Gram& g : levels[k]) {
            putLe(out, pattern(c, g), 2);
            if (k + 1 == ORDER) {
                continue;
            }
            // The first n-gram of the next level that extends this one.
            const std::vector<Gram>& next = levels[k + 1];
            while (child < next.size() && next[child].compare(0, k + 1, g) < 0) {
                ++child;
            }
            putLe(out, child, 2);
        }
    }
    return table;
}

}  // namespace zoq::modeltool
