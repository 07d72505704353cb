#include <gtest/gtest.h>

#include <cstdint>

#include "lumcore/base/InkCoverage.h"

namespace {

namespace coverage = Lumora::InkCoverage;

// Coordinates left of or above the image are negative: the rounding must go
// down there too, or a row or pixel is skipped at the edge.
TEST(InkCoverageTest, DivisionRoundsTowardMinusInfinity) {
    struct Case {
        std::int64_t a, b, floor, mod, ceil;
    };
    const Case cases[] = {
        {33, 16, 2, 1, 3},      {32, 16, 2, 0, 2},    {0, 16, 0, 0, 0},
        {-1, 16, -1, 15, 0},    {-16, 16, -1, 0, -1}, {-17, 16, -2, 15, -1},
        {17, -16, -2, -15, -1}, {-17, -16, 1, -1, 2}, {-65537, 65536, -2, 65535, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " / " << c.b);
        EXPECT_EQ(coverage::floorDiv(c.a, c.b), c.floor);
        EXPECT_EQ(coverage::floorMod(c.a, c.b), c.mod);
        EXPECT_EQ(coverage::ceilDiv(c.a, c.b), c.ceil);
    }
}

}  // namespace
