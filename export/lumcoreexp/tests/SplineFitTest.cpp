/*
 * Checks the curve fitter by feeding it strokes in centimetres and inspecting the control points
 * it returns. Small hand-made strokes pin down exact results for lines, corners, repeated points
 * and surplus points, while random and very long strokes check general properties such as
 * closeness and finite values. Most tests go through fit, which drives one fitter in the order
 * start, points, end. A chain of n curves has 3n + 1 control points, because neighbouring curves
 * share an end point.
 */
#include "export/lumcoreexp/SplineFit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "lumcore/model/Scribble.h"
#include "lumcore/model/Stroke.h"

namespace Lumora {
namespace {

using Points = std::vector<std::pair<float, float>>;  // centimetres

// One fitter takes all the strokes, so the splines come back in stroke order and their index
// counts across strokes. The point count is announced before the points and the fitter ignores any
// surplus, so it has to be the stroke's true size.
std::vector<SplineData> fit(const std::vector<Points>& strokes) {
    SplineFit fitter;
    for (const Points& stroke : strokes) {
        fitter.startStroke(static_cast<std::int32_t>(stroke.size()));
        for (const auto& [x, y] : stroke) {
            fitter.thruPoint(x, y);
        }
        fitter.endStroke();
    }
    return fitter.splines();
}

std::vector<SplineVector> controls(const SplineData& data) {
    std::vector<SplineVector> out;
    out.reserve(static_cast<std::size_t>(data.controlPoints.size()));
    for (std::int32_t i = 0; i < data.controlPoints.size(); ++i) {
        out.push_back(data.controlPoints.at(i));
    }
    return out;
}

void expectNear(const SplineVector& actual, float x, float y) {
    EXPECT_NEAR(actual.x, x, 1e-5f);
    EXPECT_NEAR(actual.y, y, 1e-5f);
}

void expectFinite(const std::vector<SplineData>& splines) {
    for (const SplineData& data : splines) {
        for (const SplineVector& p : controls(data)) {
            EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
        }
    }
}

TEST(SplineFitTest, TwoPointsGiveTheChordAtThirds) {
    // The chord is (3, 6) long, so the inner controls lie at (1 + 1, 1 + 2) and (1 + 2, 1 + 4).
    const auto splines = fit({{{1.0f, 1.0f}, {4.0f, 7.0f}}});
    ASSERT_EQ(splines.size(), 1u);
    const auto c = controls(splines[0]);
    ASSERT_EQ(c.size(), 4u);
    expectNear(c[0], 1, 1);
    expectNear(c[1], 2, 3);
    expectNear(c[2], 3, 5);
    expectNear(c[3], 4, 7);
    EXPECT_EQ(splines[0].firstPoint, 0);
    EXPECT_EQ(splines[0].lastPoint, 1);
    EXPECT_EQ(splines[0].kind, 6);
}

TEST(SplineFitTest, StraightStrokeIsOneCurve) {
    Points stroke;
    for (int i = 0; i < 50; ++i) {
        stroke.emplace_back(2.0f + 0.1f * i, 3.0f + 0.05f * i);
    }
    const auto splines = fit({stroke});
    ASSERT_EQ(splines.size(), 1u);
    const auto c = controls(splines[0]);
    ASSERT_EQ(c.size(), 4u);
    expectNear(c[0], 2.0f, 3.0f);
    // The last point has i = 49, hence 49 * 0.1 = 4.9 and 49 * 0.05 = 2.45.
    expectNear(c[3], 2.0f + 4.9f, 3.0f + 2.45f);
}

TEST(SplineFitTest, RightAngleSplitsAtTheCorner) {
    const auto splines = fit({{{1, 1}, {1.5f, 1}, {2, 1}, {2, 1.5f}, {2, 2}}});
    ASSERT_EQ(splines.size(), 1u);
    const auto c = controls(splines[0]);
    // Seven controls are two curves, 2 * 3 + 1. The control they share, index 3, must be the
    // corner itself, so the fit may not round it off.
    ASSERT_EQ(c.size(), 7u);
    expectNear(c[0], 1, 1);
    expectNear(c[3], 2, 1);
    expectNear(c[6], 2, 2);
    EXPECT_EQ(splines[0].lastPoint, 4);
}

TEST(SplineFitTest, PointsBeyondTheAnnouncedCountAreIgnored) {
    SplineFit fitter;
    fitter.startStroke(2);
    fitter.thruPoint(0, 0);
    fitter.thruPoint(3, 0);
    // One point more than announced; if it were kept, the chain would not end at (3, 0).
    fitter.thruPoint(3, 9);
    fitter.endStroke();
    ASSERT_EQ(fitter.splines().size(), 1u);
    const auto c = controls(fitter.splines()[0]);
    ASSERT_EQ(c.size(), 4u);
    expectNear(c[3], 3, 0);
}

TEST(SplineFitTest, RepeatedPointsNeverGiveNaN) {
    // Repeats at the ends, in the middle, a stroke of one repeated point, and
    // a stroke that doubles straight back on itself (a zero tangent at the
    // turn).
    const auto splines = fit({
        {{1, 1}, {1, 1}, {2, 1}, {2, 1}, {2, 1}, {3, 2}, {4, 4}, {4, 4}},
        {{5, 5}, {5, 5}, {5, 5}},
        {{0, 0}, {0.5f, 0}, {1, 0}, {2, 0}, {1, 0}, {0.5f, 0}, {0, 0}},
        {{7, 7}},
    });
    ASSERT_EQ(splines.size(), 4u);  // the one-point strokes yield their point
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(splines[i].index, i);
    }
    EXPECT_EQ(splines[1].controlPoints.size(), 1);
    EXPECT_EQ(splines[3].controlPoints.size(), 1);
    expectNear(controls(splines[1]).front(), 5, 5);
    // Indices count the points left after consecutive repeats are dropped: eight inputs shrink to
    // (1, 1), (2, 1), (3, 2) and (4, 4), so the last is 3 rather than 7.
    EXPECT_EQ(splines[0].lastPoint, 3);
    expectFinite(splines);
    const auto c = controls(splines[0]);
    expectNear(c.front(), 1, 1);
    expectNear(c.back(), 4, 4);
}

TEST(SplineFitTest, StrokesAreVisitedThroughTheWalker) {
    const float xs[] = {0.0f, 1.0f, 2.0f};
    const float ys[] = {0.0f, 0.0f, 0.0f};
    InkArray<Stroke> strokes;
    strokes.add(Stroke(xs, ys, 3));
    // Takes only the first two entries of the same arrays, so this stroke ends at (1, 0).
    strokes.add(Stroke(xs, ys, 2));
    SplineFit fitter;
    Scribble(0, strokes).visitScribble(fitter);
    ASSERT_EQ(fitter.splines().size(), 2u);
    expectNear(controls(fitter.splines()[1]).back(), 1, 0);
}

// Distance from p to the chain, by sampling every curve finely enough that the
// sampling error stays far below the tolerance.
float distanceToChain(const std::vector<SplineVector>& c, SplineVector p) {
    // Stays infinite when the chain has fewer than four controls, since there is then no curve to
    // sample.
    float best = INFINITY;
    for (std::size_t i = 0; i + 3 < c.size(); i += 3) {
        const float polygon = (c[i + 1] - c[i]).length() + (c[i + 2] - c[i + 1]).length() +
                              (c[i + 3] - c[i + 2]).length();
        // A cubic moves at most three times its polygon length per unit of t, so 800 steps per
        // centimetre keep neighbouring samples within 3/8 of a device point. A polygon of 0.5 cm
        // gives 8 + 400 = 408 steps; the 8 serves curves of almost no length.
        const int samples = 8 + static_cast<int>(polygon * 100 * 8);
        for (int k = 0; k <= samples; ++k) {
            const float t = static_cast<float>(k) / samples, s = 1 - t;
            const SplineVector b = c[i] * (s * s * s) + c[i + 1] * (3 * t * s * s) +
                                   c[i + 2] * (3 * t * t * s) + c[i + 3] * (t * t * t);
            best = std::min(best, (b - p).length());
        }
    }
    return best * 100;  // device points
}

TEST(SplineFitTest, EveryPointLiesNearTheFittedChain) {
    std::mt19937 random(2811);
    std::normal_distribution<float> turn(0.0f, 0.5f);
    std::uniform_real_distribution<float> step(0.0f, 0.3f);
    for (int trial = 0; trial < 40; ++trial) {
        const int n = 2 + static_cast<int>(random() % 120);
        Points stroke;
        float x = 10, y = 10, heading = 0;
        for (int i = 0; i < n; ++i) {
            // Snaps to hundredths of a centimetre, the device grid, so very short steps can also
            // produce repeated points.
            stroke.emplace_back(std::round(x * 100) / 100, std::round(y * 100) / 100);
            heading += turn(random);
            const float length = step(random);
            x += length * std::cos(heading);
            y += length * std::sin(heading);
        }
        const auto splines = fit({stroke});
        ASSERT_EQ(splines.size(), 1u);
        const auto c = controls(splines[0]);
        ASSERT_EQ(c.size() % 3, 1u);
        for (const auto& [px, py] : stroke) {
            ASSERT_LE(distanceToChain(c, {px, py}), 4.0f) << "trial " << trial;
        }
    }
}

TEST(SplineFitTest, LongNoisyStrokeFitsWithoutDeepRecursion) {
    std::mt19937 random(7);
    Points stroke;
    for (int i = 0; i < 20000; ++i) {
        stroke.emplace_back(0.01f * i, (random() % 2) * 0.5f);
    }
    const auto splines = fit({stroke});
    ASSERT_EQ(splines.size(), 1u);
    // The height jumps at random between 0 and 0.5 cm every 0.01 cm, which no long curve can
    // follow; 3001 controls mean at least 1000 curves.
    EXPECT_GE(splines[0].controlPoints.size(), 3 * 1000 + 1);
    expectFinite(splines);
}

}  // namespace
}  // namespace Lumora
