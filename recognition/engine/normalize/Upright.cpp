#include "recognition/engine/normalize/Upright.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {

// tan 40 degrees off the vertical: the steps that carry the slant.
constexpr double kUprightWindow = 0.8391;
// The chords the slant is read from: a 25th of the word's height, and never
// under three units.
constexpr double kChordsPerHeight = 25.0;
constexpr double kShortestChord = 3.0;
constexpr size_t kLeastChordsForEnds = 4;

struct SlantSum {
    double shift = 0.0;
    double length = 0.0;
};

// Calls `use(dx, dy)` for each chord of the stroke's path at least `reach`
// long (the last one may be shorter), with `applied` taken off; the chords
// rather than the pen's steps, so that neither where the pen slowed (its
// points crowding) nor the rounding of short steps to whole units sways the
// estimate. Gives the number of chords.
template <typename Use>
size_t walkChords(const StrokeRecord& stroke, double applied, double reach, Use&& use) {
    size_t chords = 0;
    const int32_t* from = stroke.points;
    for (uint32_t i = 1; i < stroke.pointCount; ++i) {
        const int32_t* p = stroke.points + size_t{2} * i;
        const double dy = double(p[1]) - double(from[1]);
        const double dx = double(p[0]) - double(from[0]) - applied * dy;
        if (std::hypot(dx, dy) < reach && i + 1 < stroke.pointCount) {
            continue;
        }
        from = p;
        use(chords++, dx, dy);
    }
    return chords;
}

// The slant of the chords within the window, with `applied` taken off,
// summed over the word.
SlantSum sumSlant(const StrokeRecord* strokes, int32_t count, double applied, double reach) {
    SlantSum sum;
    for (int32_t s = 0; s < count; ++s) {
        const StrokeRecord& stroke = strokes[s];
        if (stroke.points == nullptr || stroke.pointCount < 2) {
            continue;
        }
        const size_t chords = walkChords(stroke, applied, reach, [](size_t, double, double) {});
        // A stroke's first and last chords hold its hooks, serifs and entry
        // and exit ticks, which lean every way: the slant is read from the
        // body of strokes long enough to have one.
        const size_t skip = chords >= kLeastChordsForEnds ? 1 : 0;
        walkChords(stroke, applied, reach, [&](size_t c, double dx, double dy) {
            if (c < skip || c + skip >= chords || dy == 0.0 ||
                std::fabs(dx) > kUprightWindow * std::fabs(dy)) {
                return;
            }
            const double length = std::hypot(dx, dy);
            sum.shift += dx / dy * length;
            sum.length += length;
        });
    }
    return sum;
}

int32_t roundClamp(double v) {
    return static_cast<int32_t>(std::clamp(std::round(v), double(INT32_MIN), double(INT32_MAX)));
}

// The lowest and highest y of the word's points; lo > hi when it has none.
struct YExtent {
    int64_t lo = INT64_MAX;
    int64_t hi = INT64_MIN;
};

YExtent yExtent(const StrokeRecord* strokes, int32_t count) {
    YExtent extent;
    for (int32_t s = 0; s < count; ++s) {
        for (uint32_t i = 0; strokes[s].points != nullptr && i < strokes[s].pointCount; ++i) {
            extent.lo = std::min<int64_t>(extent.lo, strokes[s].points[2 * i + 1]);
            extent.hi = std::max<int64_t>(extent.hi, strokes[s].points[2 * i + 1]);
        }
    }
    return extent;
}

}  // namespace

namespace marrin {

double wordSlant(const StrokeRecord* strokes, int32_t count) {
    if (strokes == nullptr || count <= 0) {
        return 0.0;
    }
    const auto [lo, hi] = yExtent(strokes, count);
    if (lo > hi) {
        return 0.0;
    }
    const double reach = std::max(kShortestChord, double(hi - lo) / kChordsPerHeight);
    double slant = 0.0;
    for (int pass = 0; pass < 2; ++pass) {
        const SlantSum sum = sumSlant(strokes, count, slant, reach);
        if (sum.length <= 0.0) {
            break;
        }
        slant += sum.shift / sum.length;
    }
    return std::isfinite(slant) ? std::clamp(slant, -UPRIGHT_MOST_SLANT, UPRIGHT_MOST_SLANT) : 0.0;
}

}  // namespace marrin

int32_t UprightStrokes(StrokeRecord* strokes, int32_t count) {
    if (count <= 0) {
        return REC_SUCCESS;
    }
    if (strokes == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    const double slant = marrin::wordSlant(strokes, count);
    if (slant == 0.0) {
        return REC_SUCCESS;
    }
    const auto [lo, hi] = yExtent(strokes, count);
    if (lo > hi) {
        return REC_SUCCESS;
    }
    const double middle = (double(lo) + double(hi)) / 2.0;
    for (int32_t s = 0; s < count; ++s) {
        StrokeRecord& r = strokes[s];
        for (uint32_t i = 0; r.points != nullptr && i < r.pointCount; ++i) {
            int32_t* p = r.points + size_t{2} * i;
            p[0] = roundClamp(double(p[0]) - slant * (double(p[1]) - middle));
            if (i == 0) {
                r.minX = r.maxX = r.xBegin = p[0];
            }
            r.minX = std::min(r.minX, p[0]);
            r.maxX = std::max(r.maxX, p[0]);
        }
    }
    return REC_SUCCESS;
}
