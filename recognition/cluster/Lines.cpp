/*
 * Cuts the records, taken in writing order, into numbered lines and measures each line's band of
 * dense rows. ClNumberLines and ClSplitWideLines set the line numbers, ClLineProfiles sums the row
 * profiles, ClSmoothProfiles smooths those sums, and ClLineCores reads the smoothed rows, so the
 * steps depend on each other in that order. Results for a whole line are kept in its first record,
 * the head. Lines are found as runs of equal neighbouring numbers, so the records of one line must
 * stay next to each other.
 */
#include "recognition/cluster/Lines.h"

#include <algorithm>
#include <vector>

#include "recognition/cluster/Features.h"
#include "recognition/engine/common/Log.h"

namespace zoq::rec::cluster {
namespace {

// Bounding box and point count of a group of strokes. It starts inside out, so the first add sets
// all four sides, and an empty one has no points and so fails wordLike.
struct Extent {
    int32_t left = CL_MAX_INT;
    int32_t bottom = CL_MAX_INT;
    int32_t right = CL_MIN_INT;
    int32_t top = CL_MIN_INT;
    int64_t points = 0;

    void add(const ClStroke& s) {
        left = std::min(left, s.left);
        bottom = std::min(bottom, s.bottom);
        right = std::max(right, s.right);
        top = std::max(top, s.top);
        points += s.points;
    }
    int64_t width() const { return int64_t{right} - left + 1; }
    int64_t height() const { return int64_t{top} - bottom + 1; }
    // Enough ink, at least 16 by 16, and wider than high: a word of its own.
    bool wordLike() const {
        return points >= 100 && width() >= 16 && height() >= 16 && width() > height();
    }
};

// The weights 629 - 5k² for k from -14 to 14 add up to 29 * 629 - 5 * 2030 = 8091, the divisor.
// They turn negative from |k| = 12 on, so changing the tap count means working out both other
// constants again.
constexpr int32_t kSmoothTaps = 29;
constexpr int32_t kSmoothHalf = 14;
constexpr int64_t kSmoothSum = 8091;

int64_t smoothWeight(int32_t k) {
    return 629 - 5 * k * k;
}

}  // namespace

int32_t ClNumberLines(ClStroke* records, int32_t n, int32_t xWordGap) {
    if (n == 0) {
        return 0;
    }
    // With so large a gap the whole page is one line. ClSplitWideLines makes the same test, so
    // that line is not cut again.
    if (xWordGap > 200) {
        for (int32_t i = 0; i < n; ++i) {
            records[i].line = 0;
        }
        return 1;
    }
    // Leading strokes, up to the first reference of the delayed marks, each
    // make a line.
    int32_t next = 0;
    // p is the reference stroke that the next ones are measured against. If no leading stroke has
    // m3 at 0, p ends at n and the second loop does not run.
    int32_t p = 0;
    for (; p < n; ++p) {
        const bool continues = p > 0 && ClContinuesStroke(records[p - 1], records[p]);
        records[p].line = continues ? records[p - 1].line : static_cast<uint16_t>(next++);
        if (records[p].m3 == 0) {
            break;
        }
    }
    for (int32_t c = p + 1; c < n; ++c) {
        ClStroke& stroke = records[c];
        // The pen put down again where it was lifted goes on with the same
        // line: read as a line of its own, each half of a lifted stroke
        // lowers the letter-height estimate and with it the word gap.
        if (ClContinuesStroke(records[c - 1], stroke)) {
            stroke.line = records[c - 1].line;
            p = c;
            continue;
        }
        const int32_t ov = ClStrokeOverlap(records[p], stroke);
        if (stroke.m3 > 0) {
            // The stroke joins the reference's line but p stays where it is, so later strokes are
            // still compared with the reference.
            if (ov > 99 && stroke.centroidX >= records[p].left) {
                stroke.line = records[p].line;
                continue;
            }
            // Otherwise the whole run of such strokes gets one line each, and the first stroke
            // after the run opens a line and becomes the reference. If the run reaches the end, c
            // equals n and both loops finish.
            for (; c < n && records[c].m3 > 0; ++c) {
                records[c].line = static_cast<uint16_t>(next++);
            }
            if (c < n) {
                records[c].line = static_cast<uint16_t>(next++);
                p = c;
            }
            continue;
        }
        // To stay on the line a stroke must share rows with the reference and have its centroid at
        // or beyond the reference's right edge. Either way it becomes the new reference.
        if (ov > 50 && stroke.centroidX >= records[p].right) {
            stroke.line = records[p].line;
        } else {
            stroke.line = static_cast<uint16_t>(next++);
        }
        p = c;
    }
    // Numbers are handed out in rising order, so the last record carries the highest one.
    return records[n - 1].line + 1;
}

void ClSplitWideLines(ClStroke* records, int32_t& lineCount, int32_t n, int32_t xWordGap) {
    if (xWordGap > 200) {
        return;
    }
    int32_t first = 0;
    while (first < n) {
        int32_t end = first + 1;
        while (end < n && records[end].line == records[first].line) {
            ++end;
        }
        Extent box;
        for (int32_t i = first; i < end; ++i) {
            box.add(records[i]);
        }
        const int32_t count = end - first;
        // Only a line more than twice as wide as high is tried: 100 by 40 qualifies, 80 by 40 does
        // not.
        if (count >= 2 && box.points > 300 && box.width() > 30 && box.height() > 30 &&
            box.width() > 2 * box.height()) {
            if (const int32_t k = ClFindSplit(records + first, count); k > 0) {
                // Every later record moves up by one, which keeps the following lines distinct
                // from the new one and the numbering without gaps.
                for (int32_t i = first + k; i < n; ++i) {
                    ++records[i].line;
                }
                ++lineCount;
                end = first + k;  // the new line is examined next
            }
        }
        first = end;
    }
}

int32_t ClFindSplit(const ClStroke* first, int32_t count) {
    if (count < 2) {
        return 0;
    }
    // suffix[i] covers records i to the end, built backwards once, so each cut is tested without
    // walking the strokes again. The extra last element stays empty.
    std::vector<Extent> suffix(static_cast<size_t>(count) + 1);
    for (int32_t i = count - 1; i >= 0; --i) {
        suffix[i] = suffix[i + 1];
        suffix[i].add(first[i]);
    }
    Extent prefix;
    for (int32_t k = 1; k < count; ++k) {
        prefix.add(first[k - 1]);
        // The first cut wins where both sides are word-like and at least 16 apart, such as a left
        // part ending at 100 and a right part starting at 116.
        if (prefix.wordLike() && suffix[k].wordLike() &&
            int64_t{suffix[k].left} - prefix.right >= 16) {
            return k;
        }
    }
    return 0;
}

int32_t ClLineProfiles(ClStroke* records, int32_t n, MemDirectory& passHeap) {
    int32_t status = REC_SUCCESS;
    ClForEachLine(records, n, [&](int32_t first, int32_t count) {
        // The visit cannot stop the walk, so after a failed allocation the remaining lines are
        // passed over untouched.
        if (status != REC_SUCCESS) {
            return;
        }
        Extent box;
        for (int32_t i = first; i < first + count; ++i) {
            box.add(records[i]);
            ClStroke& r = records[i];
            // Every record is cleared, so that afterwards only the head carries results.
            r.rawLeft = r.rawWidth = 0;
            r.rawProfile = r.smoothProfile = ClProfile{};
            r.coreHeight = r.peakDensity = r.coreCentre = 0;
        }
        const auto rows = static_cast<int32_t>(box.height());
        auto* values = static_cast<int32_t*>(
            MemAllocFromHeapIdDir(&passHeap, nullptr, static_cast<uint32_t>(rows) * 4));
        if (values == nullptr) {
            LogWarning("Allocating line profile");
            status = REC_OUT_OF_MEMORY;
            return;
        }
        for (int32_t i = first; i < first + count; ++i) {
            const ClProfile& stroke = records[i].profile;
            // A stroke starting at row 110 in a line whose bottom is 100 adds into the array from
            // element 10. The sums are added onto the block as allocated, so it has to arrive
            // zeroed.
            int32_t* row = values + (stroke.first - box.bottom);
            for (int32_t k = 0; k < stroke.rows; ++k) {
                row[k] += stroke.values[k];
            }
        }
        ClStroke& head = records[first];
        head.rawWidth = static_cast<int32_t>(box.width());
        head.rawLeft = box.left;
        head.rawProfile = {rows, box.bottom, values};
    });
    return status;
}

int32_t ClSmoothProfiles(ClStroke* records, int32_t n, MemDirectory& passHeap) {
    int32_t status = REC_SUCCESS;
    ClForEachLine(records, n, [&](int32_t first, int32_t count) {
        for (int32_t i = first + 1; i < first + count; ++i) {
            records[i].smoothProfile = ClProfile{};
        }
        if (status != REC_SUCCESS) {
            return;
        }
        ClStroke& head = records[first];
        const ClProfile& raw = head.rawProfile;
        auto* values = static_cast<int32_t*>(
            MemAllocFromHeapIdDir(&passHeap, nullptr, static_cast<uint32_t>(raw.rows) * 4));
        if (values == nullptr) {
            LogWarning("Allocating smoothed profile");
            status = REC_OUT_OF_MEMORY;
            return;
        }
        ClSmoothZero29(values, raw.values, raw.rows);
        head.smoothProfile = {raw.rows, raw.first, values};
    });
    return status;
}

void ClSmoothZero29(int32_t* out, const int32_t* in, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        int64_t sum = 0;
        // The window is cut at the ends but the divisor stays 8091, so missing rows count as
        // zeros: a single row of 100 gives (62900 + 4045) / 8091 = 8.
        const int32_t from = std::max(-kSmoothHalf, -i);
        const int32_t to = std::min(kSmoothHalf, count - 1 - i);
        for (int32_t k = from; k <= to; ++k) {
            sum += smoothWeight(k) * in[i + k];
        }
        const int64_t value = (sum + kSmoothSum / 2) / kSmoothSum;
        // The negative outer weights can pull a sum to zero or below; the floor of 1 keeps every
        // smoothed row positive.
        out[i] = static_cast<int32_t>(std::clamp<int64_t>(value, 1, CL_MAX_INT));
    }
    static_assert(kSmoothTaps == 2 * kSmoothHalf + 1);
}

// Takes the stretch from the first to the last row holding the maximum, averages it, and widens it
// while rows reach half that average. For 2, 10, 6, 10, 4 the stretch is rows 1 to 3, the rounded
// mean 9 and the half 4, so the band ends at rows 0 and 4 and coreHeight is 4. Without rows the
// head keeps its values.
void ClCore(ClStroke& head) {
    const ClProfile& v = head.smoothProfile;
    if (v.rows <= 0) {
        return;
    }
    int32_t p0 = 0;
    for (int32_t i = 1; i < v.rows; ++i) {
        if (v.values[i] > v.values[p0]) {
            p0 = i;
        }
    }
    int32_t p1 = p0;
    for (int32_t i = v.rows - 1; i > p0; --i) {
        if (v.values[i] == v.values[p0]) {
            p1 = i;
            break;
        }
    }
    const int64_t w = p1 - p0 + 1;
    int64_t s = 0;
    for (int32_t i = p0; i <= p1; ++i) {
        s += v.values[i];
    }
    head.peakDensity = static_cast<int32_t>((w / 2 + s) / w);
    const int64_t half = (w + s) / (2 * w);
    int32_t lo = p0;
    while (lo >= 0 && v.values[lo] >= half) {
        --lo;
    }
    // lo and hi have stepped onto the first row below half, or past the array; the latter case is
    // pulled back to the end row.
    lo = std::max(lo, 0);
    int32_t hi = p1;
    while (hi < v.rows && v.values[hi] >= half) {
        ++hi;
    }
    hi = std::min(hi, v.rows - 1);
    head.coreHeight = hi - lo;
    head.coreCentre = (hi + lo) / 2 + v.first;
}

// The page height is the mean of the core heights weighted by peak density: height 20 at density
// 10 and height 40 at density 30 give 1400 / 40 = 35. It is at least 1, also with no records. On
// equal densities the earlier line stays the reference.
void ClLineCores(ClStroke* records, int32_t n, int32_t& coreHeight, int32_t& referenceLine) {
    int64_t weighted = 0;
    int64_t densities = 0;
    int32_t best = CL_MIN_INT;
    int32_t line = 0;
    referenceLine = 0;
    ClForEachLine(records, n, [&](int32_t first, int32_t) {
        ClStroke& head = records[first];
        ClCore(head);
        weighted += int64_t{head.peakDensity} * head.coreHeight;
        densities += head.peakDensity;
        if (head.peakDensity > best) {
            best = head.peakDensity;
            referenceLine = line;
        }
        ++line;
    });
    const int64_t h = densities == 0 ? 0 : weighted / densities;
    coreHeight = static_cast<int32_t>(std::clamp<int64_t>(h, 1, CL_MAX_INT));
}

}  // namespace zoq::rec::cluster
