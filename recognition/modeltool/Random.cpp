#include "recognition/modeltool/Random.h"

#include <cmath>

namespace zoq::modeltool {

namespace {

constexpr uint64_t rotl(uint64_t x, int k) {
    return (x << k) | (x >> (64 - k));
}

}  // namespace

uint64_t splitMix64(uint64_t& state) {
    uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

uint64_t fnv1a64(std::string_view text) {
    uint64_t hash = 0xCBF29CE484222325ULL;
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001B3ULL;
    }
    return hash;
}

Random::Random(uint64_t seed) {
    for (auto& word : state_) {
        word = splitMix64(seed);
    }
}

Random Random::forTask(uint64_t recipeSeed, std::string_view recipe, std::string_view task) {
    uint64_t mixed = recipeSeed;
    mixed = splitMix64(mixed) ^ fnv1a64(recipe);
    mixed = splitMix64(mixed) ^ fnv1a64(task);
    return Random(mixed);
}

uint64_t Random::next() {
    const uint64_t result = rotl(state_[1] * 5, 7) * 9;
    const uint64_t t = state_[1] << 17;
    state_[2] ^= state_[0];
    state_[3] ^= state_[1];
    state_[1] ^= state_[2];
    state_[0] ^= state_[3];
    state_[2] ^= t;
    state_[3] = rotl(state_[3], 45);
    return result;
}

uint64_t Random::below(uint64_t bound) {
    if (bound == 0) {
        return 0;
    }
    // Values at or above the largest multiple of bound would favour the low
    // remainders; draw again for them.
    const uint64_t limit = UINT64_MAX - UINT64_MAX % bound;
    uint64_t value = next();
    while (value >= limit) {
        value = next();
    }
    return value % bound;
}

int64_t Random::between(int64_t lo, int64_t hi) {
    if (hi <= lo) {
        return lo;
    }
    const uint64_t span = static_cast<uint64_t>(hi) - static_cast<uint64_t>(lo);
    if (span == UINT64_MAX) {
        return static_cast<int64_t>(next());
    }
    return static_cast<int64_t>(static_cast<uint64_t>(lo) + below(span + 1));
}

std::size_t Random::weighted(const std::vector<uint32_t>& weights) {
    uint64_t total = 0;
    for (const uint32_t w : weights) {
        total += w;
    }
    if (total == 0) {
        return 0;
    }
    uint64_t at = below(total);
    std::size_t i = 0;
    while (i + 1 < weights.size() && at >= weights[i]) {
        at -= weights[i++];
    }
    return i;
}

double Random::uniform() {
    return static_cast<double>(next() >> 11) * 0x1.0p-53;
}

double Random::uniform(double lo, double hi) {
    return lo + (hi - lo) * uniform();
}

double Random::normal() {
    if (hasSpare_) {
        hasSpare_ = false;
        return spare_;
    }
    double u = 0.0;
    double v = 0.0;
    double s = 0.0;
    do {
        u = uniform(-1.0, 1.0);
        v = uniform(-1.0, 1.0);
        s = u * u + v * v;
    } while (s >= 1.0 || s == 0.0);
    const double factor = std::sqrt(-2.0 * std::log(s) / s);
    spare_ = v * factor;
    hasSpare_ = true;
    return u * factor;
}

double Random::normal(double mean, double deviation) {
    return mean + deviation * normal();
}

}  // namespace zoq::modeltool
