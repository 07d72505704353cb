/*
 * Checks the seeded random generator in two ways. Exact tests pin raw outputs, since the same seed
 * must give the same stream, and check that streams for different tasks differ. Range and
 * statistical tests then draw many values from fixed seeds, so their outcome repeats from run to
 * run and the tolerances need only suit that one stream.
 */
#include "recognition/modeltool/Random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <set>
#include <vector>

using zoq::modeltool::Random;

// The published SplitMix64 sequence for seed 1234567: a change of the
// algorithm would silently change every model built from a seed.
TEST(Random, SplitMix64MatchesItsReferenceSequence) {
    uint64_t state = 1234567;
    const std::vector<uint64_t> expected{6457827717110365317ULL, 3203168211198807973ULL,
                                         9817491932198370423ULL, 4593380528125082431ULL,
                                         16408922859458223821ULL};
    // Each call advances state through its reference, so the values must be compared in this order
    // from the one seed.
    for (const uint64_t value : expected) {
        EXPECT_EQ(zoq::modeltool::splitMix64(state), value);
    }
}

// Pins the class's own stream as well as the mixing function, so a change in how the seed is
// expanded or the state stepped shows here.
TEST(Random, FirstOutputsArePinned) {
    Random random(42);
    EXPECT_EQ(random.next(), 0x15780b2e0c2ec716ULL);
    EXPECT_EQ(random.next(), 0x6104d9866d113a7eULL);
    EXPECT_EQ(random.next(), 0xae17533239e499a1ULL);
    EXPECT_EQ(random.next(), 0xecb8ad4703b360a1ULL);
}

TEST(Random, TasksDrawTheirOwnStreams) {
    const auto first = [](Random r) { return r.next(); };
    EXPECT_EQ(first(Random::forTask(7, "tiny", "split")),
              first(Random::forTask(7, "tiny", "split")));
    // Each entry differs from the others in seed or names, so two equal first outputs would leave
    // fewer than six in the set.
    const std::set<uint64_t> distinct{
        first(Random::forTask(7, "tiny", "split")), first(Random::forTask(8, "tiny", "split")),
        first(Random::forTask(7, "small", "split")), first(Random::forTask(7, "tiny", "ink")),
        // The names are hashed apart, not joined: "ab"+"c" is not "a"+"bc".
        first(Random::forTask(7, "ab", "c")), first(Random::forTask(7, "a", "bc"))};
    EXPECT_EQ(distinct.size(), 6u);
}

TEST(Random, IntegerRangesStayInsideAndCoverTheirValues) {
    Random random(3);
    // An empty range gives 0 instead of dividing by zero or looping.
    EXPECT_EQ(random.below(0), 0u);
    EXPECT_EQ(random.below(1), 0u);
    EXPECT_EQ(random.between(5, 5), 5);
    // Reversed bounds give the first argument.
    EXPECT_EQ(random.between(5, 4), 5);
    std::set<int64_t> seen;
    for (int i = 0; i < 2000; ++i) {
        const int64_t value = random.between(-3, 3);
        ASSERT_GE(value, -3);
        ASSERT_LE(value, 3);
        seen.insert(value);
    }
    // Both ends are included: 3 - (-3) + 1 = 7 values.
    EXPECT_EQ(seen.size(), 7u);
    // The full range must not overflow the span computation.
    (void)random.between(INT64_MIN, INT64_MAX);
    for (int i = 0; i < 1000; ++i) {
        const double u = random.uniform(2.0, 3.0);
        ASSERT_GE(u, 2.0);
        ASSERT_LT(u, 3.0);
    }
}

TEST(Random, NormalVariatesHaveUnitMomentsAndRepeat) {
    Random random(11);
    constexpr int count = 20000;
    double sum = 0.0;
    double squares = 0.0;
    for (int i = 0; i < count; ++i) {
        const double x = random.normal();
        sum += x;
        squares += x * x;
    }
    // The mean of 20000 unit normals has a standard error of about 0.007, and the mean square one
    // of 0.01, so both tolerances leave four or more standard errors.
    EXPECT_NEAR(sum / count, 0.0, 0.03);
    EXPECT_NEAR(squares / count, 1.0, 0.05);

    Random a(5);
    Random b(5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(a.normal(10.0, 2.0), b.normal(10.0, 2.0));
    }
}

TEST(Random, WeightedDrawsFollowTheWeights) {
    Random r(7);
    const std::vector<uint32_t> weights = {5, 0, 1, 4};
    std::vector<int> hits(weights.size(), 0);
    constexpr int DRAWS = 10000;
    for (int i = 0; i < DRAWS; ++i) {
        // at() throws if weighted returns an index past the list.
        ++hits.at(r.weighted(weights));
    }
    EXPECT_EQ(hits[1], 0);
    // Half, a tenth and two fifths of the draws.
    EXPECT_NEAR(hits[0], 5000, 200);
    // The weights sum to 10, so index 2 expects 10000 * 1 / 10 = 1000 hits, with a standard
    // deviation of 30.
    EXPECT_NEAR(hits[2], 1000, 100);
    EXPECT_NEAR(hits[3], 4000, 200);
    // With nothing to choose from the result is 0, which is no valid index into an empty list, so
    // a caller must check for that itself.
    EXPECT_EQ(r.weighted({}), 0u);
    EXPECT_EQ(r.weighted({0, 0}), 0u);
}
