#pragma once

#include <cstdint>
#include <vector>

#include "lumcore/base/InkArray.h"
#include "lumcore/model/ScribbleWalker.h"

namespace Lumora {

// A plane vector of the curve fitter.
struct SplineVector {
    float x = 0.0f;
    float y = 0.0f;

    SplineVector() = default;
    SplineVector(float x, float y) : x(x), y(y) {}

    SplineVector operator+(const SplineVector& v) const { return {x + v.x, y + v.y}; }
    SplineVector operator-(const SplineVector& v) const { return {x - v.x, y - v.y}; }
    SplineVector operator-() const { return {-x, -y}; }
    SplineVector operator*(float f) const { return {x * f, y * f}; }
    float dot(const SplineVector& v) const { return x * v.x + y * v.y; }
    float length() const;
    // The vector scaled to length 1; the zero vector stays zero.
    SplineVector normalized() const;

    friend bool operator==(const SplineVector&, const SplineVector&) = default;
};

// The fitted curves of one stroke: 3k + 1 control points in centimetres for a
// chain of k cubic Bézier curves, each curve starting where the previous ended.
struct SplineData {
    std::int32_t index = 0;  // among the strokes this fitter produced curves for
    std::int32_t firstPoint = 0;
    std::int32_t lastPoint = 0;  // the fitted point count less one
    std::int32_t kind = 6;
    InkArray<SplineVector> controlPoints;
};

// Replaces the points of each stroke of a scribble by a chain of cubic Bézier
// curves that stays within a fixed distance of them (Schneider's least-squares
// fitting with Newton-Raphson reparameterisation, splitting at the worst point).
// One fitter serves one scribble; its results are read after the visit.
class SplineFit : public ScribbleWalker {
public:
    // Squared distances in device points (hundredths of a centimetre).
    static constexpr float errorTolerance = 4.0f;
    static constexpr float iterationError = 16.0f;
    static constexpr int maxIterations = 4;

    SplineFit() = default;
    SplineFit(const SplineFit&) = default;
    SplineFit& operator=(const SplineFit&) = default;
    ~SplineFit() override;

    void startStroke(std::int32_t pointCount) override;
    void thruPoint(float x, float y) override;
    void endStroke() override;

    // One entry per stroke with points, in stroke order; a stroke whose points
    // are all the same (a dot) has that one point as its only control point.
    const std::vector<SplineData>& splines() const { return splines_; }

private:
    struct Range;

    void fitStroke();
    // Fits one range: accepts its curve, or returns the two halves to fit.
    bool fitRange(const Range& range, Range& left, Range& right);
    void acceptCurve(const SplineVector (&curve)[4]);

    std::vector<SplineVector> points_;
    std::int32_t announced_ = 0;
    std::int32_t received_ = 0;
    InkArray<SplineVector> controlPoints_;
    std::vector<SplineData> splines_;
};

}  // namespace Lumora
