/*
 * Turns each pen stroke into evenly spaced points and picks the window centres around which later
 * stages build frames. PreProcOperate handles the current stroke: it scales the ink by 128 in
 * place, resamples it, finds centres at vertical and horizontal turning points, splits long
 * windows, scales the ink back and computes statistics per window. Results go to the slot's
 * equiStroke and cutFrames, two arrays with one shared capacity whose blocks come from the slot's
 * preProcHeaps. PreProcNew must create that directory first; PreProcDataClear empties it between
 * words and PreProcFree destroys it. PreProcOpen separately fills the gap score tables.
 */
#include "recognition/engine/preproc/PreProc.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "recognition/engine/StageSupport.h"
#include "recognition/engine/common/Log.h"
#include "recognition/engine/features/Features.h"

namespace {

// A 128-bit integer, a GCC and Clang extension; the __extension__ keyword keeps pedantic builds
// from warning about it. ResampleStrokeToCount needs it for products of two 64-bit lengths.
__extension__ typedef __int128 Wide;

struct GapRun {
    int16_t value;
    uint8_t count;
};

// The gap scores used when no gap model is loaded, as runs of equal values.
constexpr GapRun kGapInWordRuns[] = {
    {-1, 28},  {-2, 3},   {-3, 2},   {-4, 2},   {-5, 1},    {-6, 1},   {-7, 1},   {-8, 1},
    {-9, 1},   {-11, 1},  {-12, 1},  {-14, 1},  {-16, 1},   {-18, 1},  {-21, 1},  {-23, 1},
    {-26, 1},  {-30, 1},  {-33, 1},  {-37, 1},  {-41, 1},   {-45, 1},  {-49, 1},  {-54, 1},
    {-58, 1},  {-63, 1},  {-69, 1},  {-74, 1},  {-80, 1},   {-86, 1},  {-92, 1},  {-98, 1},
    {-104, 1}, {-110, 1}, {-117, 1}, {-123, 1}, {-130, 1},  {-137, 1}, {-144, 1}, {-151, 1},
    {-158, 1}, {-165, 1}, {-173, 1}, {-180, 1}, {-188, 1},  {-195, 1}, {-202, 1}, {-210, 1},
    {-217, 1}, {-224, 1}, {-231, 1}, {-238, 1}, {-245, 1},  {-252, 1}, {-259, 1}, {-266, 1},
    {-272, 1}, {-279, 1}, {-286, 1}, {-292, 1}, {-298, 1},  {-303, 1}, {-310, 1}, {-316, 1},
    {-322, 1}, {-328, 1}, {-335, 1}, {-339, 1}, {-347, 1},  {-352, 1}, {-357, 1}, {-363, 1},
    {-369, 1}, {-375, 1}, {-382, 1}, {-389, 1}, {-397, 1},  {-401, 1}, {-410, 1}, {-419, 1},
    {-424, 1}, {-429, 1}, {-440, 1}, {-446, 1}, {-453, 1},  {-459, 1}, {-466, 1}, {-474, 1},
    {-482, 1}, {-491, 2}, {-501, 1}, {-512, 2}, {-523, 2},  {-536, 2}, {-551, 3}, {-568, 3},
    {-589, 4}, {-613, 4}, {-645, 5}, {-690, 8}, {-768, 44},
};
// Runs the opposite way from the table above, from -768 up to -1. The counts in each table add up
// to 200, which expandRuns relies on to fill the whole table; keep that sum when editing a run.
constexpr GapRun kGapBetweenWordsRuns[] = {
    {-768, 13}, {-690, 4}, {-645, 2}, {-613, 2}, {-589, 1}, {-568, 1}, {-551, 1}, {-536, 1},
    {-523, 1},  {-501, 1}, {-491, 1}, {-474, 1}, {-453, 1}, {-440, 1}, {-424, 1}, {-405, 1},
    {-389, 1},  {-372, 1}, {-355, 1}, {-339, 1}, {-324, 1}, {-307, 1}, {-292, 1}, {-276, 1},
    {-261, 1},  {-247, 1}, {-233, 1}, {-220, 1}, {-207, 1}, {-194, 1}, {-182, 1}, {-171, 1},
    {-160, 1},  {-150, 1}, {-140, 1}, {-130, 1}, {-122, 1}, {-114, 1}, {-106, 1}, {-99, 1},
    {-92, 1},   {-85, 1},  {-79, 1},  {-74, 1},  {-68, 1},  {-64, 1},  {-59, 1},  {-55, 1},
    {-51, 1},   {-47, 1},  {-44, 1},  {-41, 1},  {-38, 1},  {-35, 1},  {-32, 1},  {-30, 1},
    {-28, 1},   {-26, 1},  {-24, 1},  {-22, 1},  {-21, 1},  {-19, 1},  {-18, 1},  {-17, 1},
    {-15, 1},   {-14, 1},  {-13, 2},  {-12, 1},  {-11, 1},  {-10, 2},  {-9, 1},   {-8, 2},
    {-7, 3},    {-6, 3},   {-5, 3},   {-4, 4},   {-3, 5},   {-2, 7},   {-1, 83},
};

// Writes the runs one after another and stops at 200 entries, the table's length. Runs that add up
// to less would leave the tail of the table as it was.
template <size_t N>
void expandRuns(const GapRun (&runs)[N], int32_t* table) {
    int32_t at = 0;
    for (const GapRun& run : runs) {
        for (uint8_t i = 0; i < run.count && at < 200; ++i) {
            table[at++] = run.value;
        }
    }
}

// Joins the bytes low one first, so the result depends on neither the host's byte order nor the
// alignment. Bytes 0x00 0xFD give 0xFD00, which reads as -768.
int16_t readLe16(const uint8_t* bytes) {
    return static_cast<int16_t>(uint16_t(bytes[0]) | uint16_t(bytes[1]) << 8);
}

// Sixteen bytes including the closing NUL, compared as raw memory, so spaces and line breaks count
// too.
constexpr char kGapHeader[16] = {'G', 'a', 'p', ' ', ' ', ' ', ' ',  '\n',
                                 '1', '.', '0', ' ', ' ', ' ', '\n', '\0'};

// The limit itself is still allowed on both sides. The 64-bit parameter lets 32-bit fields and
// wider values be tested alike.
bool outsideLimit(int64_t value) {
    return value > PREPROC_COORD_LIMIT || value < -PREPROC_COORD_LIMIT;
}

// True when every value that scaling touches stays within 32 bits at x128.
bool scalable(const StrokeRecord& stroke) {
    if (outsideLimit(stroke.xBegin) || outsideLimit(stroke.gapDist) || outsideLimit(stroke.minX) ||
        outsideLimit(stroke.minY) || outsideLimit(stroke.maxX) || outsideLimit(stroke.maxY) ||
        outsideLimit(stroke.lineSpace) || outsideLimit(stroke.baseLine)) {
        return false;
    }
    // A stroke without points may have a null array; one that claims points may not.
    if (stroke.pointCount > 0 && stroke.points == nullptr) {
        return false;
    }
    for (uint32_t i = 0; i < 2u * stroke.pointCount; ++i) {
        if (outsideLimit(stroke.points[i])) {
            return false;
        }
    }
    return true;
}

// Changes the record and its points in place. Division by 128 undoes the multiplication exactly,
// so scaling up and then down gives back the original ink, provided scalable() accepted the stroke
// first.
void scaleStroke(StrokeRecord& stroke, bool up) {
    auto scale = [up](int32_t& v) { v = up ? v * 128 : v / 128; };
    scale(stroke.xBegin);
    scale(stroke.gapDist);
    scale(stroke.minX);
    scale(stroke.minY);
    scale(stroke.maxX);
    scale(stroke.maxY);
    scale(stroke.lineSpace);
    scale(stroke.baseLine);
    for (uint32_t i = 0; i < 2u * stroke.pointCount; ++i) {
        scale(stroke.points[i]);
    }
}

// Sums the distances between neighbouring points; a stroke of one point or none has length 0.
int64_t strokeArcLength(const StrokeRecord& stroke) {
    int64_t length = 0;
    for (uint32_t i = 1; i < stroke.pointCount; ++i) {
        const int32_t* p = stroke.points + size_t{2} * i;
        length += marrin::pointDistance(int64_t{p[0]} - p[-2], int64_t{p[1]} - p[-1]);
    }
    return length;
}

// Line space x RADIUS1 %, at least 1 so the resampler always advances.
int32_t resampleStep(const CVOpenStruct& settings, const StrokeRecord& stroke) {
    double step = 0;
    if (settings.buildLexeme != 0) {
        const int64_t wholeUnits = strokeArcLength(stroke) / 40;  // the step stays whole
        step = double(wholeUnits);
    } else {
        step = std::trunc(double(stroke.lineSpace) * settings.radius1 * 0.01);
    }
    if (!(step >= 1)) {  // also NaN
        return 1;
    }
    return step >= double(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(step);
}

int32_t singleCutFrame(MemDirectory* heaps, CutFrames* cut) {
    cut->pCut = marrin::allocItems<int16_t>(heaps, 1, "Allocating pCutFrames->pCut");
    if (cut->pCut == nullptr) {
        return REC_OUT_OF_MEMORY;
    }
    cut->pwWinCenType =
        marrin::allocItems<int16_t>(heaps, 1, "Allocating pCutFrames->pwWinCenType");
    if (cut->pwWinCenType == nullptr) {
        return REC_OUT_OF_MEMORY;
    }
    // The index is fixed whatever the stroke's length, so it may lie past the last point;
    // computeFrameStats clamps it before reading.
    cut->pCut[0] = 21;
    cut->count = 1;
    return REC_SUCCESS;
}

// Makes room in the slot's arrays for its stroke capacity.
int32_t ensureArrays(WordSlot& slot) {
    MemDirectory* heaps = &slot.preProcHeaps;
    const int32_t capacity = std::max(slot.strokeCapacity, slot.strokeInfo.strokeCount);
    if (slot.equiStroke == nullptr) {
        slot.equiStroke = marrin::allocItems<StrokeRecord>(
            heaps, uint64_t(std::max(capacity, 1)),
            "PreProcOperate:  Out of Memory for EquiStroke Pointer Array");
        if (slot.equiStroke == nullptr) {
            return REC_OUT_OF_MEMORY;
        }
        slot.preProcCapacity = std::max(capacity, 1);
    }
    if (slot.cutFrames == nullptr) {
        slot.cutFrames = marrin::allocItems<CutFrames>(heaps, uint64_t(slot.preProcCapacity),
                                                       "Out of Memory for CutFrames Pointer Array");
        if (slot.cutFrames == nullptr) {
            return REC_OUT_OF_MEMORY;
        }
    }
    if (capacity > slot.preProcCapacity) {
        // Each array grows from its own local copy of the capacity. The slot's value is raised
        // only after both have succeeded, so it never promises more entries than either array has.
        int32_t equiCapacity = slot.preProcCapacity;
        if (int32_t status = marrin::growStrokeArray(
                heaps, slot.equiStroke, equiCapacity, capacity - 1, capacity,
                capacity - equiCapacity, "OUT OF MEMORY Reallocating paEQUISTROKEe");
            status != REC_SUCCESS) {
            return status;
        }
        int32_t cutCapacity = slot.preProcCapacity;
        if (int32_t status = marrin::growStrokeArray(heaps, slot.cutFrames, cutCapacity,
                                                     capacity - 1, capacity, capacity - cutCapacity,
                                                     "OUT OF MEMORY Reallocating paCutFrame");
            status != REC_SUCCESS) {
            return status;
        }
        slot.preProcCapacity = capacity;
    }
    return REC_SUCCESS;
}

// The five-point filter; neighbours outside the stroke repeat the point.
void filterFive(const int32_t* in, int32_t* out, int32_t n, int64_t c0, int64_t c1, int64_t c2,
                int64_t r, int64_t d) {
    // A missing neighbour is replaced by the centre point, not by the end of the stroke. The
    // output must be a different array from the input, because later points still read earlier
    // input values.
    auto at = [&](int32_t i, int32_t k) { return int64_t{(k < 0 || k >= n) ? in[i] : in[k]}; };
    for (int32_t i = 0; i < n; ++i) {
        const int64_t sum = c0 * in[i] + c1 * (at(i, i - 1) + at(i, i + 1)) +
                            c2 * (at(i, i - 2) + at(i, i + 2)) + r;
        out[i] = static_cast<int32_t>(sum / d);
    }
}

// The weights add up to the divisor, 17 + 2*12 - 2*3 = 35, so a level stretch keeps its value: at
// 10 the sum is 350 + 17, and 367 / 35 is 10. Adding 17 rounds non-negative sums to the nearest
// unit.
void smoothFive(const int32_t* in, int32_t* out, int32_t n) {
    filterFive(in, out, n, 17, 12, -3, 17, 35);
}

// The weights add up to 0, -2 - 2 + 4, so level or evenly rising values give 0 inside the stroke.
// Within two points of an end the repeated neighbours upset that balance, and a plain slope gives
// a response as well.
void secondDiffFive(const int32_t* in, int32_t* out, int32_t n) {
    filterFive(in, out, n, -2, -1, 2, 2, 5);
}

// Above 100 when the smoothed path over ten points around z is shorter than
// ten steps. Neighbours beyond the stroke are taken at its ends.
int64_t bendRatio(const int32_t* sx, const int32_t* sy, int32_t n, int32_t z, int32_t step) {
    const int32_t before = std::max(z - 5, 0);
    const int32_t after = std::min(z + 5, n - 1);
    int64_t a = int64_t{sx[before]} - sx[after];
    int64_t b = int64_t{sy[before]} - sy[after];
    int64_t v = int64_t{10} * step;
    // Halves the ten-step length together with both differences, so the ratio holds while the
    // squares stay small.
    while (std::llabs(a) > 16383 || std::llabs(b) > 16383) {
        a /= 2;
        b /= 2;
        v /= 2;
    }
    const int64_t root = IntSqrt64(a * a + b * b);
    if (root == 0) {
        return INT64_MAX;  // the path returns to where it was: a sharp bend
    }
    return v * 100 / root;
}

// Two parallel lists, always extended and shortened together. Types are 0 for the stroke's start,
// 1 for its end, 2 and 3 for a minimum and maximum in x, 4 and 5 for the same in y.
struct Extrema {
    std::vector<int32_t> index;
    std::vector<int16_t> type;
};

// Subtracts as unsigned, which cannot overflow, then takes the sign of the low 16 bits. It matches
// the true sign for differences from -32768 to 32767.
int16_t sign16(int32_t later, int32_t earlier) {
    const auto diff = static_cast<int16_t>(
        static_cast<uint16_t>(static_cast<uint32_t>(later) - static_cast<uint32_t>(earlier)));
    return diff > 0 ? 1 : (diff < 0 ? -1 : 0);
}

// A run detector on one coordinate: three steps against the direction make
// an extremum at the centre of the flat run where it turned.
struct TurnScan {
    int16_t direction = 0;
    int32_t rises = 0;
    int32_t falls = 0;

    // The index of a found extremum with its kind (-1 minimum, +1 maximum),
    // or -1.
    int32_t feed(const int32_t* pts, int32_t n, int32_t k, int64_t tol, int axis, int16_t& kind) {
        const int16_t d = sign16(pts[2 * k + axis], pts[2 * (k - 1) + axis]);
        if (d > 0) {
            ++rises;
            falls = 0;
        } else if (d < 0) {
            ++falls;
            rises = 0;
        } else {
            rises = falls = 0;
        }
        // Until the first step that moves, there is no direction to turn against; the stroke's
        // opening move sets it and is not itself an extremum.
        if (direction == 0) {
            direction = d;
        }
        if (direction < 0 && rises >= 3) {
            const int32_t at = marrin::flatCenter(pts, n, k - rises, tol, axis);
            falls = 0;
            direction = 1;
            kind = -1;
            return at;
        }
        if (direction > 0 && falls >= 3) {
            const int32_t at = marrin::flatCenter(pts, n, k - falls, tol, axis);
            rises = 0;
            direction = -1;
            kind = 1;
            return at;
        }
        return -1;
    }
};

// The 2 x step rule: a new extremum close in value to the previous one is
// dropped; when both are of the same kind and the new one lies further out,
// the previous one moves to its place.
void appendWithStepRule(Extrema& list, int32_t at, int16_t type, const int32_t* pts, int axis,
                        int32_t step, int16_t minType) {
    // Compares with the last entry only. With step 640, an extremum less than 1280 from it is not
    // added. The maximum's type is minType + 1, so the callers pass 4 for y and 2 for x. The start
    // point's type 0 matches neither, so it is never moved here.
    if (!list.index.empty()) {
        const int32_t prev = list.index.back();
        const int64_t diff = int64_t{pts[2 * at + axis]} - pts[2 * prev + axis];
        if (std::llabs(diff) < int64_t{2} * step) {
            if (list.type.back() == type &&
                ((type == minType && diff < 0) || (type == minType + 1 && diff > 0))) {
                list.index.back() = at;
            }
            return;
        }
    }
    list.index.push_back(at);
    list.type.push_back(type);
}

// The list opens with the stroke's first point, so it is never empty, which findWindowCenters
// depends on.
Extrema yExtrema(const int32_t* pts, int32_t n, const marrin::WindowParams& p, int64_t tol) {
    Extrema list;
    list.index.push_back(0);
    list.type.push_back(0);
    TurnScan scan;
    bool first = true;
    for (int32_t k = 1; k < n; ++k) {
        int16_t kind = 0;
        const int32_t at = scan.feed(pts, n, k, tol, 1, kind);
        if (at < 0) {
            continue;
        }
        const int16_t type = kind < 0 ? 4 : 5;
        // Only the first extremum found may replace the start point, and only within half of
        // halfWin; otherwise the two would make nearly the same window.
        if (first && at < p.halfWin / 2) {
            list.index[0] = at;
            list.type[0] = type;
        } else {
            appendWithStepRule(list, at, type, pts, 1, p.step, 4);
        }
        first = false;
    }
    // Adds the last point when the final centre is too far away to cover it. With 100 points and
    // halfWin 10, a last centre at 89 gets 99 added, while one at 90 does not.
    if (list.index.back() < n - int32_t{p.halfWin}) {
        list.index.push_back(n - 1);
        list.type.push_back(1);
    }
    return list;
}

// Finds turns in x and lets those in y win wherever the two crowd each other. The scan walks the y
// centres in step with k, so ys must come from the same points.
Extrema xExtrema(const int32_t* pts, int32_t n, const marrin::WindowParams& p, int64_t tol,
                 const Extrema& ys) {
    Extrema list;
    TurnScan scan;
    size_t nextY = 0;
    int32_t lastY = 0;
    bool addedSinceY = false;
    bool firstAfterY = true;
    for (int32_t k = 1; k < n; ++k) {
        while (nextY < ys.index.size() && ys.index[nextY] < k) {
            ++nextY;
        }
        if (nextY < ys.index.size() && ys.index[nextY] == k) {
            // At a y centre the x counts start again, and an x extremum added since the previous y
            // centre is taken back if it lies within winGap before this one. An entry that was
            // merely moved by the step rule does not set addedSinceY and stays.
            scan.rises = scan.falls = 0;
            if (addedSinceY && k - list.index.back() < p.winGap) {
                list.index.pop_back();
                list.type.pop_back();
            }
            lastY = k;
            addedSinceY = false;
            firstAfterY = true;
            continue;
        }
        int16_t kind = 0;
        const int32_t at = scan.feed(pts, n, k, tol, 0, kind);
        if (at < 0) {
            continue;
        }
        const int16_t type = kind < 0 ? 2 : 3;
        const size_t before = list.index.size();
        if (firstAfterY) {
            firstAfterY = false;
            // The first x turn after a y centre must be at least winGap away. When it is not, it
            // is dropped but still uses up this test, so the next turn is judged by the step rule
            // alone.
            if (at - lastY < p.winGap) {
                continue;
            }
            list.index.push_back(at);
            list.type.push_back(type);
        } else {
            appendWithStepRule(list, at, type, pts, 0, p.step, 2);
        }
        if (list.index.size() > before) {
            addedSinceY = true;
        }
    }
    return list;
}

}  // namespace

namespace marrin {

int64_t pointDistance(int64_t dx, int64_t dy) {
    // Halve steps that would overflow their squares; only ink far outside
    // any tablet comes here.
    int64_t scale = 1;
    // Two squares of at most 2^31 - 1 add up to less than 2^63, so the sum fits. The result is
    // multiplied back by the scale and loses a little precision on the way.
    while (std::llabs(dx) > INT32_MAX || std::llabs(dy) > INT32_MAX) {
        dx /= 2;
        dy /= 2;
        scale *= 2;
    }
    return IntSqrt64(dx * dx + dy * dy) * scale;
}

// Reads the number after the first dot. A null method or one without a dot gives 60, while a dot
// with no digits behind it gives 0, and then every long window without a bend is split in the
// middle.
int32_t spliceWindowOf(const char* spliceMethod) {
    const char* dot = spliceMethod != nullptr ? std::strchr(spliceMethod, '.') : nullptr;
    if (dot == nullptr) {
        return 60;
    }
    return static_cast<int32_t>(std::strtol(dot + 1, nullptr, 10));
}

// Collects the run of points around i whose coordinate is within tol of the one at i, and returns
// its middle. Each point is compared with i itself and not its neighbour, so a slow drift ends the
// run.
int32_t flatCenter(const int32_t* points, int32_t count, int32_t i, int64_t tol, int axis) {
    const int64_t v = points[2 * i + axis];
    auto near = [&](int32_t k) { return std::llabs(int64_t{points[2 * k + axis]} - v) <= tol; };
    int32_t s = i;
    while (s > 0 && near(s - 1)) {
        --s;
    }
    int32_t end = s;
    while (end < count && near(end)) {
        ++end;
    }
    const int32_t m = end - s;
    // A run of 4 points from index 10 gives 11 when the stroke goes on after it and 12 when the
    // stroke ends with it. The rounding up could step past a run of one final point, hence the
    // cap.
    const int32_t at = end < count ? s + (m - 1) / 2 : s + (m + 1) / 2;
    return std::min(at, count - 1);
}

// Walks from the last output point towards source point j, one step at a time. From (0,0) to
// (1000,0) with step 300 it gives x at 0, 300, 600 and 900; the rest, being shorter than a step,
// is dropped. Each stamp is the index of the source point headed for, not a time: here 0, 1, 1, 1.
// The step must be at least 1, since that keeps d from being zero in the divisions.
int32_t resampleStroke(MemDirectory* heaps, StrokeRecord* destination, const StrokeRecord& source,
                       int32_t step) {
    std::vector<int32_t> points;
    std::vector<int32_t> stamps;
    const int32_t n = source.pointCount;
    if (n > 0) {
        points.reserve(2 * size_t(std::min(n + 16, 4000)));
        int64_t lx = source.points[0];
        int64_t ly = source.points[1];
        points.push_back(static_cast<int32_t>(lx));
        points.push_back(static_cast<int32_t>(ly));
        stamps.push_back(0);
        int32_t j = 1;
        const int64_t aim = RESAMPLE_AIM_STEPS * int64_t{step};
        while (j < n && int32_t(stamps.size()) < MAX_EQUI_POINTS) {
            const int64_t dx = source.points[ptrdiff_t{2} * j] - lx;
            const int64_t dy = source.points[2 * j + 1] - ly;
            const int64_t d = pointDistance(dx, dy);
            // Each step heads for the first point at least `aim` away: ink
            // whose points crowd where the pen slowed, each rounded to a
            // whole unit, would otherwise turn every short step by up to
            // half a unit against the pen's way, and the frames' directions
            // would depend on how fast the pen went rather than on the letter.
            if (d < step || (d < aim && j + 1 < n)) {
                ++j;
                continue;
            }
            int64_t mx = step * dx / d;
            int64_t my = step * dy / d;
            if (mx == 0 && my == 0) {
                // A step too short to show in either coordinate: one unit
                // along the longer one, so the line is still walked.
                (std::llabs(dx) >= std::llabs(dy) ? mx : my) =
                    std::llabs(dx) >= std::llabs(dy) ? (dx > 0 ? 1 : -1) : (dy > 0 ? 1 : -1);
            }
            // The walk continues from the rounded point just stored, so the next direction is
            // taken from there and rounding does not build up along the stroke.
            lx += mx;
            ly += my;
            points.push_back(static_cast<int32_t>(lx));
            points.push_back(static_cast<int32_t>(ly));
            stamps.push_back(j);
        }
    }
    const uint32_t count = static_cast<uint32_t>(stamps.size());
    destination->pointCount = static_cast<uint16_t>(count);
    // PreProcOperate passes a destination copied from the source, so its pointers still refer to
    // the ink. They are cleared before anything can fail, or PreProcDataClear would release the
    // ink's own arrays.
    destination->points = nullptr;
    destination->pointTimeStamp = nullptr;
    if (count == 0) {
        return REC_SUCCESS;
    }
    auto* outPoints = static_cast<int32_t*>(
        MemAllocFromHeapIdDir(heaps, nullptr, count * 2 * uint32_t{sizeof(int32_t)}));
    auto* outStamps = static_cast<int32_t*>(
        MemAllocFromHeapIdDir(heaps, nullptr, count * uint32_t{sizeof(int32_t)}));
    if (outPoints == nullptr || outStamps == nullptr) {
        destination->pointCount = 0;
        return REC_OUT_OF_MEMORY;
    }
    std::memcpy(outPoints, points.data(), size_t{count} * 2 * sizeof(int32_t));
    std::memcpy(outStamps, stamps.data(), count * sizeof(int32_t));
    destination->points = outPoints;
    destination->pointTimeStamp = outStamps;
    return REC_SUCCESS;
}

int32_t findWindowCenters(MemDirectory* heaps, const StrokeRecord& equi, const WindowParams& p,
                          CutFrames* cut) {
    const int32_t n = equi.pointCount;
    // Stays 0 until both arrays are filled at the end, so a failed allocation never leaves a count
    // without centres behind it.
    cut->count = 0;
    if (n == 0) {
        return REC_SUCCESS;
    }
    const int32_t* pts = equi.points;
    const int64_t tol = int64_t{p.step} * 4 / 100;
    const Extrema ys = yExtrema(pts, n, p, tol);
    const Extrema xs = xExtrema(pts, n, p, tol, ys);

    // Merge; on equal indices the y entry first.
    std::vector<int32_t> centres;
    std::vector<int16_t> types;
    size_t yi = 0;
    size_t xi = 0;
    while (yi < ys.index.size() || xi < xs.index.size()) {
        // The exhausted list is tested before its element is read. Equal indices are both kept, as
        // two entries with different types.
        const bool takeY =
            xi == xs.index.size() || (yi < ys.index.size() && ys.index[yi] <= xs.index[xi]);
        centres.push_back(takeY ? ys.index[yi] : xs.index[xi]);
        types.push_back(takeY ? ys.type[yi++] : xs.type[xi++]);
    }

    // Long windows get one more centre: at a bend, else in the middle.
    const int32_t longWindow = p.halfWin * 3 / 2;
    bool anyLong = false;
    for (size_t i = 1; i < centres.size(); ++i) {
        anyLong = anyLong || centres[i] - centres[i - 1] > longWindow;
    }
    std::vector<int32_t> outCentres;
    std::vector<int16_t> outTypes;
    if (anyLong) {
        const auto size = static_cast<size_t>(n);
        std::vector<int32_t> sx(size), sy(size), da(size), db(size);
        std::vector<int64_t> curvature(size);
        for (int32_t i = 0; i < n; ++i) {
            sx[size_t(i)] = pts[ptrdiff_t{2} * i];
            sy[size_t(i)] = pts[2 * i + 1];
        }
        // The buffers da and db are used twice. They first hold second differences, from which the
        // curvature is taken, and are then overwritten with the smoothed path that bendRatio
        // reads, so the curvature loop has to come in between.
        secondDiffFive(sx.data(), da.data(), n);
        secondDiffFive(sy.data(), db.data(), n);
        for (int32_t i = 0; i < n; ++i) {
            curvature[size_t(i)] = std::llabs(int64_t{da[size_t(i)]} * db[size_t(i)]);
        }
        smoothFive(sx.data(), da.data(), n);
        smoothFive(sy.data(), db.data(), n);
        outCentres.push_back(centres[0]);
        outTypes.push_back(types[0]);
        for (size_t i = 1; i < centres.size(); ++i) {
            const int32_t a = centres[i - 1];
            const int32_t b = centres[i];
            // With halfWin 10 the limit is 15, so centres at 20 and 40 make a long window. A bend
            // counts only strictly between 25 and 35 and with a ratio above 110. Failing that, the
            // middle, 30, is added if the window is also longer than spliceWindow. At most one
            // centre is added per window, and it takes the type of the centre after it.
            if (b - a > longWindow) {
                const int32_t from = a + p.winGap;
                int32_t z = from;
                for (int32_t k = from; k < b - p.winGap; ++k) {
                    if (curvature[size_t(k)] > curvature[size_t(z)]) {
                        z = k;
                    }
                }
                // When the two gaps leave no room to search, the loop does not run and z may lie
                // past the last point; the clamp keeps bendRatio within the arrays.
                z = std::clamp(z, 0, n - 1);
                if (bendRatio(da.data(), db.data(), n, z, p.step) > 110 && a + p.halfWin / 2 < z &&
                    z < b - p.halfWin / 2) {
                    outCentres.push_back(z);
                    outTypes.push_back(types[i]);
                } else if (b - a > p.spliceWindow) {
                    outCentres.push_back((a + b) / 2);
                    outTypes.push_back(types[i]);
                }
            }
            outCentres.push_back(b);
            outTypes.push_back(types[i]);
        }
    } else {
        outCentres = std::move(centres);
        outTypes = std::move(types);
    }

    size_t count = outCentres.size();
    if (count > MAX_WINDOW_CENTRES) {
        LogPrint(LOG_INFO, "Warning: Too many (%d) window centers - %d kept\n", int(count),
                 int{MAX_WINDOW_CENTRES});
        // Keeps the earliest centres, so the end of a very winding stroke gets no frames.
        count = MAX_WINDOW_CENTRES;
    }
    cut->pCut = allocItems<int16_t>(heaps, count, "Allocating pCutFrames->pCut");
    if (cut->pCut == nullptr) {
        return REC_OUT_OF_MEMORY;
    }
    cut->pwWinCenType = allocItems<int16_t>(heaps, count, "Allocating pCutFrames->pwWinCenType");
    if (cut->pwWinCenType == nullptr) {
        return REC_OUT_OF_MEMORY;
    }
    for (size_t i = 0; i < count; ++i) {
        cut->pCut[i] = static_cast<int16_t>(outCentres[i]);
        cut->pwWinCenType[i] = outTypes[i];
    }
    cut->count = static_cast<uint16_t>(count);
    return REC_SUCCESS;
}

// Fills one record per centre with the bounds of the points around it. An empty stroke or one
// without centres succeeds and leaves psFrameStats as it was.
int32_t computeFrameStats(MemDirectory* heaps, const StrokeRecord& equi, uint16_t halfWin,
                          CutFrames* cut) {
    const int32_t n = equi.pointCount;
    if (n == 0 || cut->count == 0) {
        return REC_SUCCESS;
    }
    cut->psFrameStats =
        allocItems<FrameStats>(heaps, cut->count, "Allocating pCutFrames->psFrameStats");
    if (cut->psFrameStats == nullptr) {
        return REC_OUT_OF_MEMORY;
    }
    const int32_t* pts = equi.points;
    auto turning = [&](int32_t c, int axis) -> int32_t {
        const int32_t before = pts[2 * std::max(c - 1, 0) + axis];
        const int32_t at = pts[2 * c + axis];
        const int32_t after = pts[2 * std::min(c + 1, n - 1) + axis];
        // Counts as a turn unless the value strictly rises or strictly falls through the centre. A
        // level neighbour is therefore a turn, and so is the first or last point, which is
        // compared with itself.
        const bool monotonic = (before < at && at < after) || (before > at && at > after);
        return monotonic ? 0 : 1;
    };
    for (uint16_t i = 0; i < cut->count; ++i) {
        const int32_t c = std::clamp(int32_t{cut->pCut[i]}, 0, n - 1);
        const int32_t from = std::max(0, c - halfWin);
        // The end is excluded: with halfWin 10 and the centre at 50 of 200 points, the window is
        // 40 to 59. When it reaches the stroke's end, the last point is left out, but at least one
        // point always remains.
        const int32_t to = std::max(from + 1, std::min(c + halfWin, n - 1));
        FrameStats& s = cut->psFrameStats[i];
        s.maxX = s.minX = pts[ptrdiff_t{2} * from];
        s.maxY = s.minY = pts[2 * from + 1];
        for (int32_t k = from + 1; k < to; ++k) {
            s.maxX = std::max(s.maxX, pts[ptrdiff_t{2} * k]);
            s.minX = std::min(s.minX, pts[ptrdiff_t{2} * k]);
            s.maxY = std::max(s.maxY, pts[2 * k + 1]);
            s.minY = std::min(s.minY, pts[2 * k + 1]);
        }
        s.xTurn = turning(c, 0);
        s.yTurn = turning(c, 1);
        s.firstFrame = i == 0 ? 1 : 0;
    }
    return REC_SUCCESS;
}

}  // namespace marrin

// Fills the gap tables from the built-in runs when no model image is loaded, or else from the
// image. A bad image is refused before any table is written.
int32_t PreProcOpen(void* /*ignored*/, CVOpenStruct* settings) {
    if (settings == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    PreProcModel& model = settings->preProc;
    const ModelBlock& image = settings->gapModel;
    if (image.data == nullptr) {
        expandRuns(kGapInWordRuns, model.gapInWord);
        expandRuns(kGapBetweenWordsRuns, model.gapBetweenWords);
        model.gapScaling = 0;
        return REC_SUCCESS;
    }
    const auto* bytes = static_cast<const uint8_t*>(image.data);
    // The size is tested first, so the header comparison cannot read past a short image.
    if (image.size < GAP_MODEL_MIN_SIZE || std::memcmp(bytes, kGapHeader, sizeof kGapHeader) != 0) {
        return REC_INVALID_ARGUMENT;
    }
    for (int i = 0; i < 200; ++i) {
        // The layout is a 16-byte header, 200 values up to byte 416, 200 more up to 816, and the
        // scaling in two bytes after them, so the reads cover 818 bytes.
        model.gapInWord[i] = readLe16(bytes + 16 + ptrdiff_t{2} * i);
        model.gapBetweenWords[i] = readLe16(bytes + 416 + ptrdiff_t{2} * i);
    }
    model.gapScaling = readLe16(bytes + 816);
    return REC_SUCCESS;
}

int32_t PreProcNew(void* /*ignored*/, CVOpenStruct* /*settings*/, void* /*ignored2*/,
                   NewInfo* instance) {
    WordSlot* slot = CurrentWordSlot(instance);
    if (slot == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    return MemCreateHeapIdDir(&slot->preProcHeaps);
}

// Processes one stroke, the one currentStroke selects, and leaves its ink as it found it, whether
// or not the later steps succeed.
int32_t PreProcOperate(void* /*ignored*/, CVOpenStruct* settings, void* /*ignored2*/,
                       NewInfo* instance) {
    int32_t k = 0;
    WordSlot* slot = marrin::currentStroke(instance, k);
    if (slot == nullptr || settings == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    StrokeRecord& stroke = slot->strokeInfo.strokes[k];
    if (!scalable(stroke)) {
        return REC_INVALID_ARGUMENT;
    }
    if (int32_t status = ensureArrays(*slot); status != REC_SUCCESS) {
        return status;
    }
    MemDirectory* heaps = &slot->preProcHeaps;
    StrokeRecord& equi = slot->equiStroke[k];
    CutFrames& cut = slot->cutFrames[k];
    // Clears the entry before the steps that can fail, so an error does not leave an earlier
    // stroke's centres beside new points.
    cut = CutFrames{};

    scaleStroke(stroke, true);
    const int32_t step = resampleStep(*settings, stroke);
    // Copies the scaled measures along with the record, so the equi stroke's bounds and line space
    // stay at x128 after the ink itself is scaled back.
    equi = stroke;
    int32_t status = marrin::resampleStroke(heaps, &equi, stroke, step);
    if (status == REC_SUCCESS) {
        if (settings->buildLexeme != 0) {
            status = singleCutFrame(heaps, &cut);
        } else {
            const marrin::WindowParams params{step, settings->winGap, settings->halfWin,
                                              marrin::spliceWindowOf(settings->spliceMethod)};
            status = marrin::findWindowCenters(heaps, equi, params, &cut);
        }
    }
    // Runs before the status is looked at. An early return above this line would leave the
    // caller's ink 128 times too large.
    scaleStroke(stroke, false);
    if (status != REC_SUCCESS) {
        return status;
    }
    return marrin::computeFrameStats(heaps, equi, settings->halfWin, &cut);
}

int32_t PreProcDataClear(NewInfo* instance) {
    WordSlot* slot = CurrentWordSlot(instance);
    if (slot == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    if (slot->equiStroke == nullptr) {
        return REC_SUCCESS;
    }
    // With a single heap, the blocks are released one by one and the two arrays stay with their
    // capacity for the next word. With more, the whole directory is cleared; the arrays lived in
    // it, so their pointers and capacity are reset too, and ensureArrays allocates them anew.
    if (slot->preProcHeaps.count == 1) {
        auto release = [](auto*& block) {
            void* data = block;
            MemFreeToken(&data, &data, nullptr);
            block = nullptr;
        };
        for (int32_t i = 0; i < slot->preProcCapacity; ++i) {
            release(slot->equiStroke[i].points);
            release(slot->equiStroke[i].pointTimeStamp);
            slot->equiStroke[i].pointCount = 0;
            if (slot->cutFrames != nullptr) {
                CutFrames& cut = slot->cutFrames[i];
                release(cut.pCut);
                release(cut.pwWinCenType);
                release(cut.psFrameStats);
                cut.count = 0;
            }
        }
        return REC_SUCCESS;
    }
    const int32_t status = MemClearHeapIdDir(&slot->preProcHeaps);
    if (status == REC_SUCCESS) {
        slot->equiStroke = nullptr;
        slot->cutFrames = nullptr;
        slot->preProcCapacity = 0;
    }
    return status;
}

// Picks this stage's directory in the slots by a pointer to member. A failure is logged and still
// returned.
int32_t PreProcFree(NewInfo* instance, void* /*ignored*/) {
    const int32_t status = marrin::destroySlotHeaps(instance, &WordSlot::preProcHeaps);
    if (status != REC_SUCCESS) {
        LogWarning("[SpliceFree]:Problem Freeing Heap Dir\n");
    }
    return status;
}

// Nothing to release: PreProcOpen allocates nothing and writes its tables into the settings.
int32_t PreProcClose(void* /*ignored*/) {
    return REC_SUCCESS;
}

// Places a given number of points at equal distances along the source. The wanted number is read
// from destination->pointCount, and destination->points must already have room for twice as many
// values. For (0,0), (10,0), (10,30) and 5 points, the running lengths are 0, 10, 40 and the
// targets 10, 20, 30, which gives (0,0), (10,0), (10,10), (10,20), (10,30).
int32_t ResampleStrokeToCount(MemDirectory* /*heaps*/, StrokeRecord* destination,
                              const StrokeRecord* source) {
    if (destination == nullptr || source == nullptr || destination->points == nullptr ||
        source->pointCount == 0 || source->points == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    const int32_t m = source->pointCount;
    const int32_t count = destination->pointCount;
    if (count == 0) {
        return REC_SUCCESS;
    }
    std::vector<int64_t> r;
    try {
        r.resize(size_t(m));
    } catch (const std::bad_alloc&) {
        return REC_OUT_OF_MEMORY;
    }
    const int32_t* src = source->points;
    for (int32_t i = 1; i < m; ++i) {
        r[size_t(i)] = r[size_t(i - 1)] +
                       marrin::pointDistance(int64_t{src[ptrdiff_t{2} * i]} - src[2 * i - 2],
                                             int64_t{src[2 * i + 1]} - src[2 * i - 1]);
    }
    const int64_t total = r[size_t(m - 1)];
    int32_t* dst = destination->points;
    dst[0] = src[0];
    dst[1] = src[1];
    int32_t i = 1;
    for (int32_t k = 1; k < count - 1; ++k) {
        // A source of one point, or of points that coincide, has length 0, so each output point
        // repeats the first. This also keeps a one-point source away from r[1], which does not
        // exist.
        if (total == 0) {
            dst[ptrdiff_t{2} * k] = src[0];
            dst[2 * k + 1] = src[1];
            continue;
        }
        // Wide products: chord sums of far-apart points pass 32 bits.
        const auto target = static_cast<int64_t>(Wide{k} * total / (count - 1));
        // The targets never decrease, so i only moves forward and the whole pass is linear.
        // Stopping at m - 1 keeps the segment from i - 1 to i inside the source.
        while (i < m - 1 && r[size_t(i)] < target) {
            ++i;
        }
        const int64_t span = r[size_t(i)] - r[size_t(i - 1)];
        const int64_t into = target - r[size_t(i - 1)];
        for (int axis = 0; axis < 2; ++axis) {
            const int64_t from = src[2 * (i - 1) + axis];
            const int64_t to = src[2 * i + axis];
            dst[2 * k + axis] = static_cast<int32_t>(
                span == 0 ? from : from + static_cast<int64_t>(Wide{to - from} * into / span));
        }
    }
    // The last point is copied, not interpolated, so rounding cannot shift the end of the stroke.
    // When a single point is wanted, it is the first one.
    if (count > 1) {
        dst[ptrdiff_t{2} * (count - 1)] = src[ptrdiff_t{2} * (m - 1)];
        dst[2 * (count - 1) + 1] = src[2 * (m - 1) + 1];
    }
    return REC_SUCCESS;
}
