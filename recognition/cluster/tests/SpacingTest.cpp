/*
 * Checks how the distance between text lines is estimated, from the whole estimate down to the
 * arithmetic beneath it. ClEstimateLineSpacing gets hand-made records that carry a smoothed row
 * profile and a core centre, and yields a spacing class with lower and upper bounds. The other
 * tests call the autocorrelation and its scaling directly, on plain arrays that need no heap.
 */
#include <gtest/gtest.h>

#include <vector>

#include "recognition/cluster/Driver.h"
#include "recognition/cluster/Spacing.h"
#include "recognition/cluster/tests/ClusterFixture.h"

namespace zoq::rec::cluster::test {
namespace {

class Spacing : public ::testing::Test {
protected:
    // A fatal failure here makes the framework skip the test body, so no test runs on a heap that
    // was not created.
    void SetUp() override { ASSERT_EQ(MemCreateHeapIdDir(&heap_), REC_SUCCESS); }
    void TearDown() override { MemDestroyHeapIdDir(&heap_); }

    MemDirectory heap_{};
};

TEST_F(Spacing, OneLineIsUndeterminedWithoutAnArray) {
    int32_t values[] = {1, 5, 9, 5, 1};
    ClStroke head{};
    head.smoothProfile = {5, 20, values};
    ClSpacing spacing{};
    const ClPageBox page{0, 20, 10, 119};
    ASSERT_EQ(ClEstimateLineSpacing(&head, spacing, 1, 1, 5, 0, page, 110, heap_), REC_SUCCESS);
    // A single line has no neighbour to measure against, so both bounds fall back to the page
    // height, counted inclusively: 119 - 20 + 1 = 100.
    EXPECT_EQ(spacing.lower, 100);
    EXPECT_EQ(spacing.upper, 100);
    EXPECT_EQ(spacing.spacingClass, CL_SPACING_UNDETERMINED);
    EXPECT_EQ(spacing.autocorrelation, nullptr);
}

TEST_F(Spacing, CoincidentCentresAreUndetermined) {
    int32_t values[] = {1, 5, 9, 5, 1};
    ClStroke records[2]{};
    for (int32_t i = 0; i < 2; ++i) {
        records[i].smoothProfile = {5, 40, values};
        records[i].coreCentre = 42;
        records[i].top = 44;
        records[i].line = static_cast<uint16_t>(i);
    }
    ClSpacing spacing{};
    const ClPageBox page{0, 40, 10, 44};
    ASSERT_EQ(ClEstimateLineSpacing(records, spacing, 2, 2, 3, 0, page, 110, heap_), REC_SUCCESS);
    EXPECT_EQ(records[0].centre, 42);
    EXPECT_EQ(records[1].centre, 42);
    // The mass is the plain sum of the profile, 1 + 5 + 9 + 5 + 1 = 21. Rows 40 to 44 are
    // symmetric about 42, so the centre of mass matches the core centre.
    EXPECT_EQ(records[0].mass, 21);
    EXPECT_EQ(spacing.spacingClass, CL_SPACING_UNDETERMINED);
    EXPECT_EQ(spacing.lower, 5);
    EXPECT_EQ(spacing.upper, 5);
}

TEST_F(Spacing, TwoLinesWithOnePeakHaveOnePitch) {
    // Two lines of 20 dense rows, 100 apart: the autocorrelation has one
    // peak at 100 behind a deep valley.
    std::vector<int32_t> values(20, 100);
    ClStroke records[2]{};
    for (int32_t i = 0; i < 2; ++i) {
        records[i].smoothProfile = {20, 100 * i, values.data()};
        records[i].coreCentre = 100 * i + 10;
        records[i].top = 100 * i + 19;
        records[i].line = static_cast<uint16_t>(i);
    }
    ClSpacing spacing{};
    const ClPageBox page{0, 0, 50, 119};
    ASSERT_EQ(ClEstimateLineSpacing(records, spacing, 2, 2, 20, 0, page, 110, heap_), REC_SUCCESS);
    // The centre is computed from the ink, not copied from the core centre of 110: rows 100 to 119
    // average 109.5, and the half is dropped.
    EXPECT_EQ(records[1].centre, 109);
    EXPECT_EQ(records[1].mass, 2000);
    EXPECT_EQ(spacing.spacingClass, CL_SPACING_ONE_PITCH);
    EXPECT_EQ(spacing.lower, 100);
    EXPECT_EQ(spacing.upper, 100);
    ASSERT_NE(spacing.autocorrelation, nullptr);
}

// Two bumps of ink 100 rows apart: the autocorrelation falls to a flat
// valley and rises to one peak at lag 100.
TEST(ClusterAutocorrelation, OnePeakWithADeepValleyIsOnePitch) {
    std::vector<int32_t> profile(120, 0);
    for (int32_t i = 0; i < 20; ++i) {
        profile[i] = profile[100 + i] = 100;
    }
    std::vector<int32_t> a(120);
    // Both bounds are passed by reference and may be changed by the call, which is why lo is set
    // again before the second run.
    int32_t lo = 7;
    int32_t hi = 119;
    const ClAutocorrelationPeaks found =
        ClProfileAutocorrelation(profile.data(), 120, a.data(), 20, lo, hi);
    EXPECT_EQ(found.peaks, 1);
    EXPECT_EQ(found.p0, 100);
    EXPECT_TRUE(found.singlePitch);
    // Bumps 20 rows high stop overlapping at lag 20 and meet again after lag 80, so the valley is
    // flat and its middle is reported, (20 + 80) / 2 = 50.
    EXPECT_EQ(found.firstValley, 50);
    // Two dense rows multiply to 10000, halved by the shift to 5000. The 40 inked rows total
    // 200000 at lag 0, so the peak becomes 95000 x 1000 / 200000 = 475.
    EXPECT_EQ(a[100], 1000 * 19 * 5000 / 200000);  // 19 terms at shift 1
    EXPECT_EQ(a[0], a[50]);                        // the central lobe is gone
    EXPECT_EQ(hi, 119);                            // no third valley

    // The same page with a taller core: the peak is too close to count.
    lo = 7;
    EXPECT_FALSE(ClProfileAutocorrelation(profile.data(), 120, a.data(), 50, lo, hi).singlePitch);
}

TEST(ClusterAutocorrelation, SumsStayWithinTheirBoundForHeavyInk) {
    // One product is already 4 x 10^12, far beyond 32 bits, so the sums need wider arithmetic and
    // scaling down before they fit the output.
    std::vector<int32_t> profile(3000, 2000000);
    std::vector<int32_t> a(3000);
    int32_t lo = 7;
    int32_t hi = 2999;
    const ClAutocorrelationPeaks found =
        ClProfileAutocorrelation(profile.data(), 3000, a.data(), 20, lo, hi);
    EXPECT_EQ(found.peaks, 0);
    // With no valley to end it, the central lobe stays, and lag 0 keeps the maximum of 1000.
    EXPECT_EQ(a[0], 1000);
    for (int32_t k = 1; k < 3000; ++k) {
        ASSERT_LE(a[k], 1000);
        ASSERT_LE(a[k], a[k - 1]) << k;  // a flat profile only falls
    }
}

TEST(ClusterAutocorrelation, ScaleTo1000MapsTheMaximum) {
    int32_t a[] = {250, 500, 125, 0};
    ClScaleTo1000(a, 4, 500);
    EXPECT_EQ(a[0], 500);
    EXPECT_EQ(a[1], 1000);
    EXPECT_EQ(a[2], 250);
    // Multiplying 0x40000000 by 1000 overflows 32 bits, so exact results here show that the
    // scaling avoids it.
    int32_t big[] = {0x40000000, 0x20000000};
    ClScaleTo1000(big, 2, 0x40000000);
    EXPECT_EQ(big[0], 1000);
    EXPECT_EQ(big[1], 500);
    int32_t zero[] = {3, 0};
    // A maximum of 0 cannot serve as divisor, so the values must come through unchanged.
    ClScaleTo1000(zero, 2, 0);
    EXPECT_EQ(zero[0], 3);  // 1/1
}

}  // namespace
}  // namespace zoq::rec::cluster::test
