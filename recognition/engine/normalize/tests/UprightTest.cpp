#include "recognition/engine/normalize/Upright.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using Values = std::vector<int32_t>;

// A handwritten "n" (y upwards, 100 units tall): a down-stroke, back up and
// over an arch, down again, each straight run drawn in ten steps.
Values uprightN() {
    Values points;
    const auto run = [&points](double x0, double y0, double x1, double y1) {
        for (int i = 0; i < 10; ++i) {
            points.push_back(int32_t(std::lround(x0 + (x1 - x0) * i / 10)));
            points.push_back(int32_t(std::lround(y0 + (y1 - y0) * i / 10)));
        }
    };
    run(0, 100, 0, 0);
    run(0, 0, 0, 70);
    for (int i = 0; i <= 10; ++i) {
        const double a = M_PI * i / 10;
        points.push_back(int32_t(std::lround(30 - 30 * std::cos(a))));
        points.push_back(int32_t(std::lround(70 + 30 * std::sin(a))));
    }
    run(60, 70, 60, 0);
    points.push_back(60);
    points.push_back(0);
    return points;
}

// The points sheared by `slant` about y = 50.
Values sheared(const Values& points, double slant) {
    Values out = points;
    for (size_t i = 0; i < out.size(); i += 2) {
        out[i] = int32_t(std::lround(out[i] + slant * (out[i + 1] - 50)));
    }
    return out;
}

StrokeRecord strokeOf(Values& points) {
    StrokeRecord stroke{};
    stroke.pointCount = static_cast<uint16_t>(points.size() / 2);
    stroke.points = points.data();
    return stroke;
}

// The stroke moved so that its box starts at x = 0.
Values fromLeft(const StrokeRecord& stroke) {
    Values out(stroke.points, stroke.points + size_t{2} * stroke.pointCount);
    for (size_t i = 0; i < out.size(); i += 2) {
        out[i] -= stroke.minX;
    }
    return out;
}

TEST(UprightTest, ALetterDrawnSlantedReadsAsTheUprightOne) {
    Values upright = uprightN();
    StrokeRecord reference = strokeOf(upright);
    ASSERT_EQ(UprightStrokes(&reference, 1), REC_SUCCESS);
    const Values expected = fromLeft(reference);
    // Forward slants of print, italic and script hands, and a backward one.
    for (const double slant : {0.15, 0.3, 0.6, -0.25}) {
        Values points = sheared(uprightN(), slant);
        StrokeRecord stroke = strokeOf(points);
        EXPECT_NEAR(marrin::wordSlant(&stroke, 1), slant, 0.02) << slant;
        ASSERT_EQ(UprightStrokes(&stroke, 1), REC_SUCCESS);
        const Values got = fromLeft(stroke);
        ASSERT_EQ(got.size(), expected.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_LE(std::abs(got[i] - expected[i]), 2) << "slant " << slant << ", value " << i;
        }
        EXPECT_EQ(stroke.xBegin, stroke.points[0]);
        int32_t right = INT32_MIN;
        for (size_t i = 0; i < got.size(); i += 2) {
            right = std::max(right, got[i]);
        }
        EXPECT_EQ(stroke.maxX, right + stroke.minX);
    }
}

TEST(UprightTest, WhereThePenSlowedCountsNoMoreThanWhereItMovedFast) {
    // The same slanted "n" with eight points for every one over its arch,
    // as a pen slowing through a turn leaves them.
    const Values even = sheared(uprightN(), 0.3);
    Values crowded(even.begin(), even.begin() + 40);
    for (size_t i = 40; i < 60; i += 2) {
        for (int k = 0; k < 8; ++k) {
            crowded.push_back(int32_t(std::lround(even[i] + (even[i + 2] - even[i]) * k / 8.0)));
            crowded.push_back(
                int32_t(std::lround(even[i + 1] + (even[i + 3] - even[i + 1]) * k / 8.0)));
        }
    }
    crowded.insert(crowded.end(), even.begin() + 60, even.end());
    Values evenCopy = even;
    StrokeRecord a = strokeOf(evenCopy);
    StrokeRecord b = strokeOf(crowded);
    EXPECT_NEAR(marrin::wordSlant(&a, 1), marrin::wordSlant(&b, 1), 0.02);
}

TEST(UprightTest, InkWithoutUprightStepsIsLeftAsWritten) {
    struct Case {
        const char* name;
        Values points;
    };
    const Case cases[] = {
        {"a bar", {0, 50, 20, 50, 40, 51, 60, 50}},
        {"a dot", {10, 10}},
        {"steps flatter than the window", {0, 0, 10, 5, 20, 10, 30, 15}},
    };
    for (const Case& c : cases) {
        Values points = c.points;
        StrokeRecord stroke = strokeOf(points);
        stroke.minX = -7;  // untouched when nothing moves
        EXPECT_EQ(marrin::wordSlant(&stroke, 1), 0.0) << c.name;
        ASSERT_EQ(UprightStrokes(&stroke, 1), REC_SUCCESS) << c.name;
        EXPECT_EQ(points, c.points) << c.name;
        EXPECT_EQ(stroke.minX, -7) << c.name;
    }
    EXPECT_EQ(UprightStrokes(nullptr, 0), REC_SUCCESS);
    EXPECT_EQ(UprightStrokes(nullptr, 1), REC_INVALID_ARGUMENT);
}

TEST(UprightTest, TheCorrectionStopsAtFortyFiveDegrees) {
    // A stroke leaning at 60 degrees: the window's second pass finds it, and
    // the correction is held at a shift of one unit per unit of height.
    Values points;
    for (int i = 0; i <= 20; ++i) {
        points.push_back(int32_t(std::lround(i * 10 * 1.7)));
        points.push_back(i * 10);
    }
    StrokeRecord stroke = strokeOf(points);
    EXPECT_LE(marrin::wordSlant(&stroke, 1), marrin::UPRIGHT_MOST_SLANT);
}

}  // namespace
