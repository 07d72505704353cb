#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "recognition/runtime/StrokeJoin.h"

namespace zoq::rec::test {
namespace {

// The first stroke runs right along y 0 to x 40; at 254 units an inch the
// pen's reach is about ten units.
const std::vector<int32_t> kRunRight = {0, 0, 10, 0, 20, 0, 30, 0, 40, 0};

bool goesOn(const std::vector<int32_t>& before, const std::vector<int32_t>& after,
            int32_t resolution = 254) {
    return StrokeGoesOn(before.data(), static_cast<uint32_t>(before.size() / 2), after.data(),
                        static_cast<uint32_t>(after.size() / 2), resolution);
}

TEST(StrokeJoin, AStrokeStartingWhereThePenWasLiftedGoesOnWhicheverWayItHeads) {
    struct Case {
        const char* what;
        std::vector<int32_t> after;
        bool goesOn;
    };
    // A lift falls in turns and at cusps as often as on straights: the
    // halves' headings say nothing about it.
    const Case cases[] = {
        {"straight on", {45, 1, 50, 1, 60, 2}, true},
        {"at 45 degrees", {46, 0, 56, 10}, true},
        {"back along itself, at a cusp", {41, 0, 31, 0, 21, 0}, true},
        {"square, at a corner", {40, 2, 40, 12, 40, 22}, true},
        {"on the next sample, a pen step away", {48, 5, 58, 5}, true},
        {"just over a millimetre away", {51, 0, 61, 0}, false},
        {"a millimetre off sideways", {40, 11, 50, 11}, false},
        {"a single point: a dot", {44, 0}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(goesOn(kRunRight, c.after), c.goesOn) << c.what;
    }
    EXPECT_FALSE(goesOn({40, 0}, {41, 0, 51, 0})) << "after a dot";
}

TEST(StrokeJoin, TheReachIsAMillimetreAtAnyResolution) {
    // Eight units are 0.8 mm at 254 to the inch and 2 mm at 100; 39 units
    // are just under a millimetre at 1000 to the inch and 2 mm at 500.
    EXPECT_TRUE(goesOn(kRunRight, {48, 0, 58, 0}, 254));
    EXPECT_FALSE(goesOn(kRunRight, {48, 0, 58, 0}, 100));
    EXPECT_TRUE(goesOn(kRunRight, {79, 0, 89, 0}, 1000));
    EXPECT_FALSE(goesOn(kRunRight, {79, 0, 89, 0}, 500));
    EXPECT_FALSE(goesOn(kRunRight, {40, 0, 50, 0}, 0));
    EXPECT_FALSE(goesOn(kRunRight, {40, 0, 50, 0}, -254));
}

TEST(StrokeJoin, FarPointsAndNoPointsAreNeverJoined) {
    // Coordinates at the ends of the range must not overflow the distance.
    const std::vector<int32_t> far = {INT32_MIN, INT32_MIN, INT32_MIN + 5, INT32_MIN};
    EXPECT_FALSE(goesOn(far, {INT32_MAX, INT32_MAX, INT32_MAX - 5, INT32_MAX}));
    EXPECT_FALSE(StrokeGoesOn(nullptr, 2, kRunRight.data(), 5, 254));
    EXPECT_FALSE(StrokeGoesOn(kRunRight.data(), 5, nullptr, 2, 254));
}

}  // namespace
}  // namespace zoq::rec::test
