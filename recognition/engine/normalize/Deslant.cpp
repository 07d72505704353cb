/*
 * Levels a handwritten word by turning the line it runs along to the horizontal. DeslopeStrokes
 * copies the integer records into double-precision strokes; deslopeWord moves them to the origin,
 * fits six candidate lines, keeps the one with the smallest weighted distance and rotates the
 * points. The writing direction is measured before and after that turn, because a slope alone does
 * not tell which way the pen travelled. Candidates that cannot be computed travel as non-finite
 * slopes and drop out when distances are compared. The records are overwritten only when the whole
 * result is finite.
 */
#include "recognition/engine/normalize/Deslant.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <limits>
#include <new>

#include "recognition/engine/common/Log.h"

namespace {

using marrin::PointD;
using marrin::StrokeD;
using Word = std::vector<StrokeD>;

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kHalfTurn = 3.1415926535897;

std::vector<PointD> stacked(const Word& word) {
    std::vector<PointD> all;
    for (const StrokeD& s : word) {
        all.insert(all.end(), s.begin(), s.end());
    }
    return all;
}

void moveToOrigin(Word& word) {
    double minX = kInfinity;
    double minY = kInfinity;
    for (const StrokeD& s : word) {
        for (const PointD& p : s) {
            minX = std::min(minX, p.x);
            minY = std::min(minY, p.y);
        }
    }
    for (StrokeD& s : word) {
        for (PointD& p : s) {
            p.x -= minX;
            p.y -= minY;
        }
    }
}

PointD meanOf(const std::vector<PointD>& points) {
    PointD m{0, 0};
    for (const PointD& p : points) {
        m.x += p.x;
        m.y += p.y;
    }
    if (!points.empty()) {
        m.x /= double(points.size());
        m.y /= double(points.size());
    }
    return m;
}

// The writing direction: stroke steps and stroke spans weighted by the
// square of their point counts.
PointD writingDirection(const Word& word, double* largestShare = nullptr) {
    PointD sum{0, 0};
    double weights = 0;
    // The first stroke's centre is measured from (0, 0), so the sum depends on where the word
    // lies; deslopeWord calls moveToOrigin before each use.
    PointD previous{0, 0};
    double longest = 0;
    double lengths = 0;
    for (const StrokeD& s : word) {
        const PointD centre = meanOf(s);
        const double n = double(s.size());
        if (!s.empty()) {
            sum.x += (centre.x - previous.x + s.back().x - s.front().x) * n * n;
            sum.y += (centre.y - previous.y + s.back().y - s.front().y) * n * n;
        }
        weights += n * n;
        previous = centre;
        double length = 0;
        for (size_t i = 1; i < s.size(); ++i) {
            length += std::hypot(s[i].x - s[i - 1].x, s[i].y - s[i - 1].y);
        }
        longest = std::max(longest, length);
        lengths += length;
    }
    // The longest stroke's part of the ink, divided again by the stroke count: lengths 30 and 10
    // give 30 / 40 / 2 = 0.375, while a single stroke with some length gives 1.
    if (largestShare != nullptr) {
        *largestShare = lengths > 0 ? longest / lengths / double(word.size()) : 0;
    }
    if (weights > 0) {
        sum.x /= weights;
        sum.y /= weights;
    }
    return sum;
}

// Norm of the points' distances from y = b + a x, each times k. A line of
// slope 0 measures the vertical residual, its true distance.
double normalisedDistance(const std::vector<PointD>& points, double a, double b, double k) {
    if (!std::isfinite(a) || !std::isfinite(b)) {
        return kInfinity;
    }
    double sum = 0;
    for (const PointD& p : points) {
        const double d1 = p.y - (b + a * p.x);
        double t = d1;
        if (a != 0) {
            // d1 and d2 are the vertical and horizontal legs from the point to the line, and their
            // product over the hypotenuse is the height of that right triangle, the perpendicular
            // distance. For y = x and the point (0, 2) both are 2, giving 4 / 2.83 = 1.41.
            const double d2 = (p.y - b) / a - p.x;
            const double root = std::sqrt(d1 * d1 + d2 * d2);
            t = root == 0 ? 0 : d1 * d2 / root;
        }
        sum += (k * t) * (k * t);
    }
    const double norm = std::sqrt(sum);
    return std::isfinite(norm) ? norm : kInfinity;
}

struct Merit {
    double f;
    double intercept;
    double deviation;
};

// For a fixed slope b the best intercept is the median of y - b x, so only the slope is left to
// search. At least one point is needed, as the median is read through an iterator; work is scratch
// space reused between calls.
Merit merit(const std::vector<PointD>& points, double b, std::vector<double>& work) {
    work.clear();
    for (const PointD& p : points) {
        work.push_back(p.y - b * p.x);
    }
    // The median: the middle value, or the mean of the two middle values.
    const size_t n = work.size();
    const auto middle = work.begin() + std::ptrdiff_t(n / 2);
    std::nth_element(work.begin(), middle, work.end());
    double a = *middle;
    // nth_element leaves the values before middle no greater than it, so their maximum is the
    // lower middle value: 4, 1, 3, 2 gives 3 and 2, mean 2.5.
    if (n % 2 == 0) {
        a = (*std::max_element(work.begin(), middle) + a) / 2;
    }
    Merit m{0, a, 0};
    for (const PointD& p : points) {
        const double r = p.y - b * p.x - a;
        m.f += (r > 0 ? 1.0 : -1.0) * p.x;
        m.deviation += std::fabs(r);
    }
    return m;
}

// The least-absolute-deviation line: slope and intercept.
PointD absoluteDeviationLine(const std::vector<PointD>& points) {
    const double n = double(points.size());
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const PointD& p : points) {
        sx += p.x;
        sy += p.y;
        sxx += p.x * p.x;
        sxy += p.x * p.y;
    }
    // When delta comes out 0, as for points sharing one x, the divisions give non-finite values
    // and the check below returns an infinite line, which normalisedDistance rejects.
    const double delta = n * sxx - sx * sx;
    const double A = (sxx * sy - sxy * sx) / delta;
    const double B = (n * sxy - sy * sx) / delta;
    double chi = 0;
    for (const PointD& p : points) {
        chi += (p.y - (B * p.x + A)) * (p.y - (B * p.x + A));
    }
    const double sigma = std::sqrt(chi / delta);
    if (!std::isfinite(B) || !std::isfinite(sigma)) {
        return PointD{kInfinity, kInfinity};
    }
    std::vector<double> work;
    work.reserve(points.size());
    double b1 = B;
    Merit m = merit(points, b1, work);
    double f1 = m.f;
    // The search starts at the least-squares slope. f falls as the slope grows, so a positive f1
    // means the wanted slope is higher.
    double b2 = b1 + (f1 > 0 ? 3 * std::fabs(sigma) : -3 * std::fabs(sigma));
    double last = b2;
    m = merit(points, b2, work);
    double f2 = m.f;
    // Widen the bracket until the merit changes sign; a flat merit or a
    // runaway slope ends the search.
    for (int same = 0, steps = 0; f1 * f2 > 0 && same < 10 && steps < 200; ++steps) {
        const double next = 2 * b2 - b1;
        b1 = b2;
        f1 = f2;
        b2 = next;
        last = b2;
        if (!std::isfinite(b2)) {
            return PointD{kInfinity, kInfinity};
        }
        m = merit(points, b2, work);
        f2 = m.f;
        same = f1 == f2 ? same + 1 : 0;
    }
    // Bisection down to a hundredth of sigma. The end whose merit shares the sign of f1 moves up
    // to the middle, and last names the slope m was computed for, so the returned slope and
    // intercept belong together.
    while (std::fabs(b2 - b1) > 0.01 * sigma) {
        const double bm = (b1 + b2) / 2;
        if (bm == b1 || bm == b2) {
            break;
        }
        last = bm;
        m = merit(points, bm, work);
        if (m.f * f1 >= 0) {
            b1 = bm;
            f1 = m.f;
        } else {
            b2 = bm;
        }
    }
    return PointD{last, m.intercept};
}

// Central differences inside, one-sided ones at the ends: x values 0, 2, 6 give 2, 3, 4. There are
// as many rows as points, and a lone point gives a zero row.
StrokeD velocity(const StrokeD& s) {
    StrokeD v(s.size(), PointD{0, 0});
    const size_t n = s.size();
    if (n <= 1) {
        return v;
    }
    v[0] = PointD{s[1].x - s[0].x, s[1].y - s[0].y};
    v[n - 1] = PointD{s[n - 1].x - s[n - 2].x, s[n - 1].y - s[n - 2].y};
    for (size_t i = 1; i + 1 < n; ++i) {
        v[i] = PointD{(s[i + 1].x - s[i - 1].x) / 2, (s[i + 1].y - s[i - 1].y) / 2};
    }
    return v;
}

void covarianceSlopes(const std::vector<PointD>& rows, double slopes[2]) {
    const PointD m = meanOf(rows);
    double sxx = 0, sxy = 0, syy = 0;
    for (const PointD& p : rows) {
        sxx += (p.x - m.x) * (p.x - m.x);
        sxy += (p.x - m.x) * (p.y - m.y);
        syy += (p.y - m.y) * (p.y - m.y);
    }
    const double n = rows.empty() ? 1 : double(rows.size());
    marrin::eigenSlopes(sxx / n, sxy / n, sxy / n, syy / n, slopes);
}

// Turns by -angle, so that the direction (cos angle, sin angle) lands on the positive x axis: for
// a quarter turn, an offset of (0, 1) becomes (1, 0).
void rotate(Word& word, double angle, PointD centre) {
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    for (StrokeD& stroke : word) {
        for (PointD& p : stroke) {
            const double dx = p.x - centre.x;
            const double dy = p.y - centre.y;
            p = PointD{centre.x + dx * c + dy * s, centre.y - dx * s + dy * c};
        }
    }
}

}  // namespace

namespace marrin {

void eigenSlopes(double a, double b, double c, double d, double slopes[2]) {
    const double g = (a + d) / 2;
    const double h = a * d - b * c;
    const double disc = g * g - h;
    double lambda[2] = {g, g};
    if (disc < 0) {
        a = 1;  // only a and b shape the vectors below
        b = 0;
        DebugPrint("Matrix was set to Identity since Eigenvalues were complex");
    } else {
        // The other root follows from the determinant h, the product of both. For [[1, 0], [0, 0]]
        // h and lambda[0] are 0 and the quotient is NaN; the slope made from it is not finite, so
        // that candidate is passed over.
        lambda[0] = g - (g >= 0 ? 1.0 : -1.0) * std::sqrt(disc);
        lambda[1] = h / lambda[0];
        if (std::fabs(lambda[0]) < std::fabs(lambda[1])) {
            std::swap(lambda[0], lambda[1]);
        }
        const double smallest = std::min(lambda[0], lambda[1]);
        if (smallest < -0.01) {
            a = a - smallest + 0.01;
            DebugPrint("Matrix adjusted -- Smallest Eigenvalue = %f\n", smallest);
        }
        // Both vectors are formed with the smaller eigenvalue.
        if (lambda[1] < lambda[0]) {
            lambda[0] = lambda[1];
        }
    }
    for (int i = 0; i < 2; ++i) {
        const double denominator = a - lambda[i];
        if (denominator == 0) {
            slopes[i] = 0;  // the horizontal direction
            continue;
        }
        const double e = -b / denominator;
        // The vector (e, 1) spans a line of slope 1/e; a vertical one (e = 0)
        // is taken as slope 0.
        slopes[i] = e == 0 ? 0 : 1 / e;
    }
}

DeslantResult deslopeWord(Word& word) {
    DeslantResult result{-1, 0, 0, {}};
    // The shift is made in place before any candidate is judged, so a result with chosen = -1
    // still leaves the word with its corner at (0, 0).
    moveToOrigin(word);
    double share = 0;
    const PointD dir = writingDirection(word, &share);
    std::vector<PointD> points = stacked(word);
    if (points.empty()) {
        return result;
    }
    const PointD m = meanOf(points);

    double slopes[DESLANT_CANDIDATES];
    double intercepts[DESLANT_CANDIDATES];
    double weights[DESLANT_CANDIDATES] = {1, 1, 1, 1, 1, 1};
    const PointD lad = absoluteDeviationLine(points);
    slopes[0] = lad.x;
    intercepts[0] = lad.y;

    std::vector<PointD> velocities;
    for (const StrokeD& s : word) {
        const StrokeD v = velocity(s);
        velocities.insert(velocities.end(), v.begin(), v.end());
    }
    const PointD vm = meanOf(velocities);
    slopes[1] = vm.y == 0 ? 0 : (vm.x == 0 ? 1000 * vm.y : vm.y / vm.x);
    // A smaller weight favours this candidate. One stroke holding all the length (share 1) gives
    // about 0.69, while a share near 0 gives about 1.2.
    weights[1] = 1.0 - 0.52 * (0.6 - std::exp(-9 * share));
    covarianceSlopes(velocities, slopes + 2);
    covarianceSlopes(points, slopes + 4);
    for (int i = 1; i < DESLANT_CANDIDATES; ++i) {
        intercepts[i] = m.y - slopes[i] * m.x;
    }
    double best = kInfinity;
    for (int i = 0; i < DESLANT_CANDIDATES; ++i) {
        result.distances[i] = normalisedDistance(points, slopes[i], intercepts[i], weights[i]);
        if (result.distances[i] < best) {
            best = result.distances[i];
            result.chosen = i;
        }
    }
    if (result.chosen < 0) {
        return result;  // nothing to go by: the word stays as written
    }
    result.slope = slopes[result.chosen];
    // atan covers only the right half plane, so the direction measured earlier decides whether a
    // half turn is added. With no horizontal part, the sign of dir.y replaces the fitted angle
    // altogether.
    double theta = std::atan(result.slope);
    if (dir.x == 0) {
        theta = dir.y >= 0 ? M_PI / 2 : -M_PI / 2;
    } else if (dir.x < 0) {
        theta += M_PI;
    }
    rotate(word, theta, m);
    moveToOrigin(word);
    const PointD after = writingDirection(word);
    // A dir.x of 8 needs after.x below -2 before the word is turned again. The shift has moved the
    // mean away from m, but the centre does not matter here because moveToOrigin cancels the
    // offset.
    if (-0.25 * std::fabs(dir.x) > after.x) {
        theta += kHalfTurn;
        rotate(word, kHalfTurn, m);
        moveToOrigin(word);
    }
    result.angle = theta;
    return result;
}

}  // namespace marrin

int32_t DeslopeStrokes(StrokeRecord* strokes, int32_t count) {
    if (strokes == nullptr || count < 0) {
        return REC_INVALID_ARGUMENT;
    }
    try {
        // The work and its allocations are done on this copy, so running out of memory leaves the
        // caller's records untouched.
        Word word(static_cast<size_t>(count));
        for (int32_t s = 0; s < count; ++s) {
            for (uint32_t i = 0; i < strokes[s].pointCount; ++i) {
                word[size_t(s)].push_back(PointD{double(strokes[s].points[size_t{2} * i]),
                                                 double(strokes[s].points[2 * i + 1])});
            }
        }
        marrin::deslopeWord(word);
        for (const StrokeD& s : word) {
            for (const PointD& p : s) {
                if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
                    return REC_SUCCESS;  // left as written
                }
            }
        }
        // The clamp must precede the cast, since converting an out-of-range double to int32_t is
        // undefined; NaN was ruled out above.
        auto toInt = [](double v) {
            return static_cast<int32_t>(
                std::clamp(std::trunc(v), double(INT32_MIN), double(INT32_MAX)));
        };
        for (int32_t s = 0; s < count; ++s) {
            StrokeRecord& r = strokes[s];
            for (uint32_t i = 0; i < r.pointCount; ++i) {
                r.points[size_t{2} * i] = toInt(word[size_t(s)][i].x);
                r.points[2 * i + 1] = toInt(word[size_t(s)][i].y);
                if (i == 0) {
                    r.minX = r.maxX = r.xBegin = r.points[0];
                    r.minY = r.maxY = r.points[1];
                }
                r.minX = std::min(r.minX, r.points[size_t{2} * i]);
                r.maxX = std::max(r.maxX, r.points[size_t{2} * i]);
                r.minY = std::min(r.minY, r.points[2 * i + 1]);
                r.maxY = std::max(r.maxY, r.points[2 * i + 1]);
            }
        }
    } catch (const std::bad_alloc&) {
        LogWarning("Allocating mStroke in CopyStrokeIntoWord");
        return REC_OUT_OF_MEMORY;
    }
    return REC_SUCCESS;
}
