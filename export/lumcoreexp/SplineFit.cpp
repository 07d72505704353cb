/*
 * Fits pen strokes with chains of cubic Bézier curves by least squares. For each stroke
 * startStroke, thruPoint and endStroke must come in that order: points gather in points_, scaled
 * from centimetres to hundredths, and endStroke has them fitted and appends the result to
 * splines_. fitStroke works through a stack of point ranges; fitRange either hands a curve to
 * acceptCurve, which scales it back and extends controlPoints_, or splits the range at its worst
 * point and gives both halves the same tangent line there.
 */
#include "export/lumcoreexp/SplineFit.h"

#include <algorithm>
#include <cmath>

namespace Lumora {

namespace {

using Curve = SplineVector[4];

// De Casteljau evaluation of a Bézier curve of degree 1 to 3 at t.
SplineVector bezierPoint(const SplineVector* points, int degree, double t) {
    SplineVector work[4];
    std::copy(points, points + degree + 1, work);
    const auto s = static_cast<float>(t);
    for (int level = 1; level <= degree; ++level) {
        for (int j = 0; j <= degree - level; ++j) {
            work[j] = work[j] * (1.0f - s) + work[j + 1] * s;
        }
    }
    return work[0];
}

double squaredDistance(const SplineVector& a, const SplineVector& b) {
    const double dx = static_cast<double>(a.x) - b.x;
    const double dy = static_cast<double>(a.y) - b.y;
    return dx * dx + dy * dy;
}

double b0(double u) {
    return (1 - u) * (1 - u) * (1 - u);
}
double b1(double u) {
    return 3 * u * (1 - u) * (1 - u);
}
double b2(double u) {
    return 3 * u * u * (1 - u);
}
double b3(double u) {
    return u * u * u;
}

// One Newton-Raphson step from u towards the parameter of the curve point
// nearest to p.
double newtonStep(const Curve& q, const SplineVector& p, double u) {
    SplineVector q1[3];
    SplineVector q2[2];
    for (int i = 0; i < 3; ++i) {
        q1[i] = (q[i + 1] - q[i]) * 3.0f;
    }
    for (int i = 0; i < 2; ++i) {
        q2[i] = (q1[i + 1] - q1[i]) * 2.0f;
    }
    const SplineVector qu = bezierPoint(q, 3, u);
    const SplineVector q1u = bezierPoint(q1, 2, u);
    const SplineVector q2u = bezierPoint(q2, 1, u);
    const SplineVector off = qu - p;
    // Half the derivative of the squared distance between curve and p, which vanishes at the
    // nearest point; the denominator is the derivative of this expression.
    const double numerator =
        static_cast<double>(off.x) * q1u.x + static_cast<double>(off.y) * q1u.y;
    const double denominator =
        static_cast<double>(q1u.x) * q1u.x + static_cast<double>(q1u.y) * q1u.y +
        static_cast<double>(off.x) * q2u.x + static_cast<double>(off.y) * q2u.y;
    if (denominator == 0.0) {
        return u;
    }
    return u - numerator / denominator;
}

// Puts the inner control points at one and two thirds of the chord, so the curve point moves
// evenly with t: from 0 to 30 they lie at 10 and 20.
void straightCurve(const SplineVector& first, const SplineVector& last, Curve& curve) {
    const SplineVector v = (last - first) * (1.0f / 3.0f);
    curve[0] = first;
    curve[1] = first + v;
    curve[2] = last - v;
    curve[3] = last;
}

}  // namespace

float SplineVector::length() const {
    return std::sqrt(x * x + y * y);
}

SplineVector SplineVector::normalized() const {
    const float len = length();
    if (len == 0.0f) {
        return *this;
    }
    return {x / len, y / len};
}

// Indices into points_, both included, with a direction for each end. Both tangents point into the
// range, ta forwards from first and tb backwards from last, so positive multiples move the inner
// control points inwards.
struct SplineFit::Range {
    std::size_t first;
    std::size_t last;
    SplineVector ta;
    SplineVector tb;
};

SplineFit::~SplineFit() = default;

void SplineFit::startStroke(std::int32_t pointCount) {
    announced_ = std::max<std::int32_t>(pointCount, 0);
    received_ = 0;
    points_.clear();
    points_.reserve(static_cast<std::size_t>(announced_));
}

void SplineFit::thruPoint(float x, float y) {
    // Repeats count as received too: with 3 announced, the points A, A, B store A and B, and a
    // fourth call is ignored.
    if (received_ >= announced_) {
        return;
    }
    ++received_;
    // Pen input often repeats a point; a repeat would make a zero tangent and
    // a zero chord, so only distinct consecutive points are fitted.
    const SplineVector point(x * 100.0f, y * 100.0f);
    if (!points_.empty() && points_.back() == point) {
        return;
    }
    points_.push_back(point);
}

void SplineFit::endStroke() {
    // A single point has no direction to fit a curve along: a stroke that
    // never moves (a dot) keeps its one point.
    if (points_.size() == 1) {
        SplineData data;
        data.index = static_cast<std::int32_t>(splines_.size());
        data.controlPoints.add(points_.front() * 0.01f);
        splines_.push_back(std::move(data));
    } else if (points_.size() >= 2) {
        fitStroke();
        SplineData data;
        data.index = static_cast<std::int32_t>(splines_.size());
        data.lastPoint = static_cast<std::int32_t>(points_.size() - 1);
        data.controlPoints = controlPoints_;
        splines_.push_back(std::move(data));
    }
    points_.clear();
    points_.shrink_to_fit();
}

void SplineFit::fitStroke() {
    controlPoints_.removeAll();
    const std::size_t n = points_.size();
    const SplineVector t1 = (points_[1] - points_[0]).normalized();
    const SplineVector t2 = (points_[n - 2] - points_[n - 1]).normalized();

    // Splits can nest as deep as the stroke has points, so the ranges wait on
    // a stack of our own rather than the call stack; the left half is always
    // fitted first, keeping the curves in stroke order.
    std::vector<Range> pending{{0, n - 1, t1, t2}};
    while (!pending.empty()) {
        const Range range = pending.back();
        pending.pop_back();
        Range left;
        Range right;
        // A split lies strictly inside its range, so both halves are shorter and splitting ends at
        // the latest with ranges of two points.
        if (!fitRange(range, left, right)) {
            pending.push_back(right);
            pending.push_back(left);
        }
    }
}

bool SplineFit::fitRange(const Range& range, Range& left, Range& right) {
    const std::size_t first = range.first;
    const std::size_t last = range.last;
    const SplineVector* d = points_.data();
    Curve curve;

    if (last == first + 1) {
        straightCurve(d[first], d[last], curve);
        acceptCurve(curve);
        return true;
    }

    const std::size_t count = last - first + 1;
    // Parameters start as the share of the path length reached at each point: steps of 3 and 7
    // give 0, 0.3 and 1. The total is above zero because thruPoint drops consecutive repeats.
    std::vector<double> u(count, 0.0);
    for (std::size_t i = 1; i < count; ++i) {
        u[i] = u[i - 1] + std::sqrt(squaredDistance(d[first + i], d[first + i - 1]));
    }
    const double total = u[count - 1];
    for (std::size_t i = 1; i < count; ++i) {
        u[i] /= total;
    }

    // Fits the curve to the current u with both ends fixed and the inner control points held to
    // the tangents. Only their distances alphaA and alphaB are unknown, found from a 2 by 2 linear
    // system.
    const auto generate = [&] {
        double c00 = 0, c01 = 0, c11 = 0, x0 = 0, x1 = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const double a0x = range.ta.x * b1(u[i]), a0y = range.ta.y * b1(u[i]);
            const double a1x = range.tb.x * b2(u[i]), a1y = range.tb.y * b2(u[i]);
            c00 += a0x * a0x + a0y * a0y;
            c01 += a0x * a1x + a0y * a1y;
            c11 += a1x * a1x + a1y * a1y;
            const double base0 = b0(u[i]) + b1(u[i]);
            const double base1 = b2(u[i]) + b3(u[i]);
            const double tx = d[first + i].x - (d[first].x * base0 + d[last].x * base1);
            const double ty = d[first + i].y - (d[first].y * base0 + d[last].y * base1);
            x0 += a0x * tx + a0y * ty;
            x1 += a1x * tx + a1y * ty;
        }
        double det = c00 * c11 - c01 * c01;
        if (det == 0.0) {
            det = c00 * c11 * 1e-11;
        }
        const double alphaA = (x0 * c11 - x1 * c01) / det;
        const double alphaB = (c00 * x1 - c01 * x0) / det;
        // A zero tangent (a point doubling straight back on itself) leaves the
        // determinant zero even so; the alphas are then not numbers at all.
        if (std::isfinite(alphaA) && std::isfinite(alphaB) && alphaA >= 0 && alphaB >= 0) {
            curve[0] = d[first];
            curve[1] = d[first] + range.ta * static_cast<float>(alphaA);
            curve[2] = d[last] + range.tb * static_cast<float>(alphaB);
            curve[3] = d[last];
        } else {
            straightCurve(d[first], d[last], curve);
        }
    };

    std::size_t split = first + count / 2;
    // Returns the largest squared distance among the inner points and leaves that point's index in
    // split; on a tie the later point wins. Skipping the end points keeps split off the ends of
    // the range.
    const auto measure = [&] {
        double worst = 0.0;
        for (std::size_t i = 1; i + 1 < count; ++i) {
            const double distance = squaredDistance(bezierPoint(curve, 3, u[i]), d[first + i]);
            if (distance >= worst) {
                worst = distance;
                split = first + i;
            }
        }
        return worst;
    };

    generate();
    double error = measure();
    // The limits are squared distances: below 4 the curve is less than 2 hundredths of a
    // centimetre away and accepted, below 16 (4 hundredths) it is worth refitting, and anything
    // worse is split at once.
    if (error < errorTolerance) {
        acceptCurve(curve);
        return true;
    }
    if (error < iterationError) {
        for (int iteration = 0; iteration < maxIterations; ++iteration) {
            // All parameters move against the old curve before generate replaces it; measure then
            // also renews split in case every round fails.
            for (std::size_t i = 0; i < count; ++i) {
                u[i] = newtonStep(curve, d[first + i], u[i]);
            }
            generate();
            error = measure();
            if (error < errorTolerance) {
                acceptCurve(curve);
                return true;
            }
        }
    }

    // The direction from the point after the split to the one before it. It points backwards, as
    // the left half's end tangent must; the right half starts along its negative.
    const SplineVector centre =
        ((d[split - 1] - d[split]) + (d[split] - d[split + 1])).normalized();
    left = {first, split, range.ta, centre};
    right = {split, last, -centre, range.tb};
    return false;
}

// An empty controlPoints_ marks the stroke's first curve. Later curves leave out their first
// point, which repeats the previous end, so two curves add 4 + 3 = 7 points; this relies on
// fitStroke delivering curves in stroke order.
void SplineFit::acceptCurve(const Curve& curve) {
    for (int i = controlPoints_.size() == 0 ? 0 : 1; i < 4; ++i) {
        controlPoints_.add(curve[i] * 0.01f);
    }
}

}  // namespace Lumora
