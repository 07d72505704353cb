#include "recognition/engine/common/ScoreMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

TEST(ScoreMathTest, LogAdd) {
    const int32_t s = -5000;
    EXPECT_EQ(LogAdd(-1000000, s), s);
    EXPECT_EQ(LogAdd(s, -1000000), s);
    EXPECT_EQ(LogAdd(-32768, -1000000), -32768);
    EXPECT_EQ(LogAdd(s, s), s + 77);
    EXPECT_EQ(LogAdd(s, s - 600), s + 1);
    EXPECT_EQ(LogAdd(s - 600, s), s + 1);
    EXPECT_EQ(LogAdd(s, s - 601), s);
    EXPECT_EQ(LogAdd(0, -256), 11);  // 256 x log10(1.1) = 10.6
    EXPECT_EQ(LogAddTable()[0], 77);
    EXPECT_EQ(LogAddTable()[LOG_ADD_TABLE_SIZE - 1], 1);
}

TEST(ScoreMathTest, FixedExpCases) {
    int32_t scale = 0;
    uint8_t shift = 0;
    EXPECT_EQ(FixedExp(&scale, &shift, 0, 10), 1023);
    EXPECT_EQ(shift, 10);
    EXPECT_EQ(scale, 1024);

    EXPECT_EQ(FixedExp(&scale, &shift, -20800, 10), 0);
    EXPECT_EQ(shift, 10);
    EXPECT_EQ(scale, 1024);

    const int32_t r = FixedExp(&scale, &shift, 5000, 10);
    EXPECT_EQ(shift, 5);
    EXPECT_EQ(r >> shift, 131);  // e^4.88 = 132.0, the series stops a little short
    EXPECT_NEAR(static_cast<double>(r) / scale, std::exp(5000 / 1024.0), 0.5);

    // Other fraction widths are brought to ten bits first.
    EXPECT_EQ(FixedExp(nullptr, nullptr, 5000 << 2, 12), r);
    EXPECT_EQ(FixedExp(nullptr, nullptr, 2500, 9), r);
    // A shared band end goes to the band listed first.
    FixedExp(&scale, &shift, 4096, 10);
    EXPECT_EQ(shift, 6);
    FixedExp(&scale, &shift, -16, 10);
    EXPECT_EQ(shift, 11);
}

TEST(ScoreMathTest, FixedLogCases) {
    EXPECT_NEAR(FixedLog(131072, 100), 0, 20);
    EXPECT_NEAR(FixedLog(65536, 100), -90853, 20);
    EXPECT_EQ(FixedLog(0, 100), INT32_MIN);
    EXPECT_EQ(FixedLog(-3, 100), INT32_MIN);
    EXPECT_NEAR(FixedLogScore(131072 / 10), -256, 2);
}

TEST(ScoreMathTest, IntegerHelpers) {
    EXPECT_EQ(IntSqrtIter(0), 0);
    EXPECT_EQ(IntSqrtIter(-5), 0);
    EXPECT_EQ(IntSqrtIter(1), 1);
    EXPECT_EQ(IntSqrtIter(1000000), 1000);
    EXPECT_EQ(IntSqrtIter(INT32_MAX), 46340);
    EXPECT_EQ(FloorLog2(1), 0);
    EXPECT_EQ(FloorLog2(2), 1);
    EXPECT_EQ(FloorLog2(1023), 9);
    EXPECT_EQ(FloorLog2(0), 0);
}

// Sweeps both functions over their domains and records the worst relative
// error against the floating-point functions. The logarithm's series works on
// the remainder shifted right by the working precision, so a remainder
// smaller than that is lost: up to ln(1 + 2^-4) where few bits are set below
// the leading one, and most for small arguments.
TEST(ScoreMathTest, AccuracySweep) {
    double worstExp = 0;
    for (int32_t x = -20799; x <= 20 * 1024; x += 7) {
        int32_t scale = 0;
        uint8_t shift = 0;
        const double got = static_cast<double>(FixedExp(&scale, &shift, x, 10)) / scale;
        const double want = std::exp(x / 1024.0);
        if (want * scale >= 1000) {  // below that the integer result has too few digits
            worstExp = std::max(worstExp, std::abs(got - want) / want);
        }
    }
    double worstLog = 0;
    for (int64_t a = 2; a <= INT32_MAX; a = a * 21 / 20 + 1) {
        const double got = FixedLog(static_cast<int32_t>(a), 100) / 131072.0;
        const double want = std::log(a / 131072.0);
        worstLog = std::max(worstLog, std::abs(got - want) / std::max(1.0, std::abs(want)));
    }
    RecordProperty("FixedExpWorstRelativeError", std::to_string(worstExp));
    RecordProperty("FixedLogWorstError", std::to_string(worstLog));
    EXPECT_LT(worstExp, 0.01);
    EXPECT_LT(worstLog, 0.13);
}

}  // namespace
