#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace zoq::modeltool {

// The tool's only source of randomness. Models must come out byte-identical for
// the same recipe and seed on any machine, so the algorithm is fixed here rather
// than borrowed from the standard library, whose engines and distributions may
// change between versions:
//   - state: xoshiro256** (Blackman and Vigna, 2018), 256 bits;
//   - seeding: the four state words are successive outputs of SplitMix64
//     started at the seed;
//   - per task: the seed is the recipe's seed mixed with the FNV-1a 64-bit hash
//     of the recipe's name and of the task's name, so tasks draw independent
//     streams and adding a task never shifts another's numbers.
class Random {
public:
    explicit Random(uint64_t seed);

    // The stream of one task of one recipe.
    static Random forTask(uint64_t recipeSeed, std::string_view recipe, std::string_view task);

    uint64_t next();
    // Uniform in [0, bound), without modulo bias (rejection of the short last
    // block). bound 0 gives 0.
    uint64_t below(uint64_t bound);
    // An index of `weights` drawn in proportion to its weight; 0 when they
    // are empty or all 0.
    std::size_t weighted(const std::vector<uint32_t>& weights);
    // Uniform in [lo, hi] for integers; lo when hi < lo.
    int64_t between(int64_t lo, int64_t hi);
    // Uniform in [0, 1) with 53 random bits.
    double uniform();
    // Uniform in [lo, hi).
    double uniform(double lo, double hi);
    // Standard normal variate by Marsaglia's polar method (uses only log and
    // sqrt); the second variate of each pair is kept for the next call.
    double normal();
    double normal(double mean, double deviation);

private:
    std::array<uint64_t, 4> state_{};
    double spare_ = 0.0;
    bool hasSpare_ = false;
};

// SplitMix64's step: advances `state` and returns the next output.
uint64_t splitMix64(uint64_t& state);
// FNV-1a, 64 bits.
uint64_t fnv1a64(std::string_view text);

}  // namespace zoq::modeltool
