/*
 * Estimates the distance between text lines from two measures that check each other. The strokes'
 * row profiles are summed into a page profile, whose autocorrelation peaks suggest pitches, and
 * evenly spaced grids are fitted through the line centres at every spacing in a window. The two
 * are combined into a goodness per spacing, and the chosen pitches are classed as one pitch, a
 * range or undetermined. The stages run in a fixed order, since each narrows or moves the window
 * that the next one searches. Work arrays come from the pass heap, and the autocorrelation array
 * is left in the result for the caller.
 */
#include "recognition/cluster/Spacing.h"

#include <algorithm>
#include <cstdlib>

#include "recognition/cluster/Lines.h"
#include "recognition/engine/common/Log.h"

namespace zoq::rec::cluster {
namespace {

constexpr uint64_t kEnergyBound = 0x1FFFFFFF;
// Start value of a spacing that no phase has fitted yet; a lower cost replaces it.
constexpr int32_t kNoCost = 0x7FFFFFFF;

// What the line pass gathers over the first-pass lines.
struct LineMass {
    int32_t counted = 0;  // lines added to the page profile
    // cmin and cmax span the centres of all lines, including those kept out of the page profile.
    int32_t cmin = CL_MAX_INT;
    int32_t cmax = CL_MIN_INT;
    int64_t reach = 1;  // D: highest ink above the bottom of a core
    int64_t mass = 0;   // M
    // Stays null when no line has the index referenceLine; the grid phases then start from cmin.
    const ClStroke* reference = nullptr;
};

// True when each stroke has at least one of its three marks equal to 2; one stroke without such a
// mark is enough to bring the line into the page profile.
bool allStrokesMarked(const ClStroke* first, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        const ClStroke& s = first[i];
        if (s.m1 != 2 && s.m2 != 2 && s.m3 != 2) {
            return false;
        }
    }
    return true;
}

// Walks the lines once, writing centre and mass into each line head and summing up the page. Rows
// are added to pageProfile rather than set, so it has to start at zero, and each line's profile
// must lie inside the page because its offset is v.first - pageBottom.
LineMass lineMass(ClStroke* records, int32_t n, int32_t lineCount, int32_t coreHeight,
                  int32_t referenceLine, int32_t pageBottom, int32_t* pageProfile) {
    LineMass result;
    int32_t line = 0;
    ClForEachLine(records, n, [&](int32_t first, int32_t count) {
        ClStroke& head = records[first];
        const ClProfile& v = head.smoothProfile;
        if (!allStrokesMarked(records + first, count)) {
            int32_t* row = pageProfile + (v.first - pageBottom);
            for (int32_t i = 0; i < v.rows; ++i) {
                row[i] += v.values[i];
            }
            ++result.counted;
        }
        // The centre is the ink-weighted mean row, rounded down. Values 1, 2, 5 from row 10 give
        // moment 12 and mass 8, so 12 / 8 = 1 and the centre is 11. A line without ink gets its
        // first row instead of a division by zero.
        int64_t moment = 0;
        int64_t mass = 0;
        for (int32_t i = 0; i < v.rows; ++i) {
            moment += int64_t{i} * v.values[i];
            mass += v.values[i];
        }
        head.centre = static_cast<int32_t>((mass == 0 ? 0 : moment / mass) + v.first);
        head.mass = static_cast<int32_t>(std::min<int64_t>(mass, CL_MAX_INT));
        result.cmin = std::min(result.cmin, head.centre);
        result.cmax = std::max(result.cmax, head.centre);
        result.mass += head.mass;
        if (line == referenceLine) {
            result.reference = &head;
        }
        // The last line is left out, so reach only measures how far strokes rise above the core
        // bottom of the lines before it.
        if (line < lineCount - 1) {
            const int64_t coreBottom = int64_t{head.coreCentre} - coreHeight / 2;
            for (int32_t i = first; i < first + count; ++i) {
                result.reach = std::max(result.reach, records[i].top - coreBottom);
            }
        }
        ++line;
    });
    return result;
}

// Length of the longest stretch of empty rows, which lagWindow uses as the widest blank gap on the
// page.
int32_t longestZeroRun(const int32_t* profile, int32_t length) {
    int32_t longest = 0;
    int32_t run = 0;
    for (int32_t i = 0; i < length; ++i) {
        run = profile[i] == 0 ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

struct Extremum {
    int32_t lag;
    int32_t value;
};

// Costs of the grid fit per spacing, and the rows each best phase placed.
struct GridFit {
    int32_t* cost;
    int32_t* rows;
};

// The grid rows nearest cmin and cmax for a grid through phase with the
// given spacing, walked as one step at a time would.
void gridEnds(int64_t phase, int64_t s, int64_t cmin, int64_t cmax, int64_t& g0, int64_t& gL) {
    // Rounding the step count up brings g0 to or below cmin, then one step up is taken if that row
    // is as near or nearer. With phase 50, s 20 and cmin 13, g0 drops by 40 to 10 and stays there,
    // 3 away against 17.
    g0 = phase;
    if (g0 > cmin) {
        g0 -= (g0 - cmin + s - 1) / s * s;
    }
    if (cmin - g0 >= g0 - cmin + s) {
        g0 += s;
    }
    // The mirror image for cmax: with phase 50, s 20 and cmax 95, gL rises to 110 and then steps
    // back to 90, which is nearer. With g0 at 10 that makes (90 - 10) / 20 + 1 = 5 rows.
    gL = phase;
    if (gL < cmax) {
        gL += (cmax - gL + s - 1) / s * s;
    }
    if (gL - cmax >= s - gL + cmax) {
        gL -= s;
    }
}

// The distance from centre to the grid row a walk from g0 towards gL stops
// at: the last row while the distance keeps falling, ties moving on.
int64_t nearestRowDistance(int64_t centre, int64_t g0, int64_t s, int64_t rows) {
    if (rows <= 1 || centre <= g0) {
        return std::abs(centre - g0);
    }
    // Only the row below centre and the one after it can be nearest, so no walk is needed. With g0
    // 10, s 20 and centre 42, row 30 is 12 away and row 50 is 8 away, giving 8.
    int64_t j = std::min((centre - g0) / s, rows - 1);
    if (j + 1 < rows && std::abs(g0 + (j + 1) * s - centre) <= std::abs(g0 + j * s - centre)) {
        ++j;
    }
    return std::abs(g0 + j * s - centre);
}

// Fits evenly spaced grids through the line centres for spacings lo .. hi - 1;
// returns lo raised past spacings whose grid has more rows than lines.
int32_t fitLineGrid(const ClStroke* records, int32_t n, int32_t lineCount, int32_t coreHeight,
                    int64_t c, const LineMass& lines, int32_t lo, int32_t hi, GridFit& fit) {
    int32_t raisedLo = lo;
    // A grid needs a spacing of at least one row.
    for (int64_t s = std::max(lo, 1); s < hi; ++s) {
        // Slides the grid over one core height around c and keeps the cheapest phase for each
        // spacing; on equal cost the first phase stays.
        for (int64_t phase = c - coreHeight / 2; phase < c + coreHeight / 2; ++phase) {
            int64_t g0 = 0;
            int64_t gL = 0;
            gridEnds(phase, s, lines.cmin, lines.cmax, g0, gL);
            const int64_t rows = (gL - g0) / s + 1;
            // More rows than lines means the spacing is too fine. The remaining phases are
            // dropped, and lo moves past this spacing and with it past all smaller ones, even
            // those that already have a cost.
            if (rows > lineCount) {
                raisedLo = static_cast<int32_t>(s + 1);
                break;
            }
            int64_t sum = 0;
            // Steps from line head to line head, so the records must be grouped by line and their
            // heads already carry centre and mass from lineMass.
            for (int32_t i = 0; i < n;) {
                const ClStroke& head = records[i];
                sum += int64_t{head.mass} * nearestRowDistance(head.centre, g0, s, rows);
                while (i < n && records[i].line == head.line) {
                    ++i;
                }
            }
            // Mass-weighted distance, averaged over the lines and scaled by the total mass. Masses
            // 100, 200, 100 at distances 2, 0, 4 give 600, then 600 / 3 * 100 / 400 = 50.
            const int64_t cost = sum / lineCount * 100 / lines.mass;
            if (cost < fit.cost[s]) {
                fit.cost[s] = static_cast<int32_t>(cost);
                fit.rows[s] = static_cast<int32_t>(rows);
            }
        }
    }
    return raisedLo;
}

// 0 when some spacing's cost lies on or below the chord from 0 to the last
// spacing's cost, else 1.
int32_t chordTest(const GridFit& fit, int32_t lo, int32_t hi) {
    const int32_t last = hi - 1;
    if (lo >= last) {
        return 1;
    }
    for (int32_t k = lo; k < last; ++k) {
        // Cross-multiplied to compare with the chord without dividing. With last 100 and a cost of
        // 50 there, the chord at k = 40 is 20, so a cost of 18 passes as 1800 <= 2000.
        if (int64_t{fit.cost[k]} * last <= int64_t{fit.cost[last]} * k) {
            return 0;
        }
    }
    return 1;
}

int32_t bitLength(uint64_t v) {
    int32_t bits = 0;
    for (; v != 0; v >>= 1) {
        ++bits;
    }
    return bits;
}

// Logs a failed allocation and returns null, which the caller must turn into REC_OUT_OF_MEMORY.
// Nothing here gives the memory back.
int32_t* takeArray(MemDirectory& passHeap, int64_t count, const char* what) {
    auto* values = static_cast<int32_t*>(
        MemAllocFromHeapIdDir(&passHeap, nullptr, static_cast<uint32_t>(count) * 4));
    if (values == nullptr) {
        LogWarning(what);
    }
    return values;
}

}  // namespace

ClAutocorrelationPeaks ClProfileAutocorrelation(const int32_t* profile, int32_t length, int32_t* a,
                                                int32_t coreHeight, int32_t& lo, int32_t& hi) {
    // The smallest shift that keeps the energy sum within its bound.
    int shift = 1;
    uint64_t energy = 0;
    // Each time the sum reaches the bound, it restarts from zero with one more bit shifted out of
    // every square. Two rows of 40000 need a shift of 3: each square becomes 200000000, and their
    // sum stays below the bound.
    for (bool fits = false; !fits && shift < 63;) {
        energy = 0;
        fits = true;
        for (int32_t i = 0; i < length && fits; ++i) {
            const auto v = static_cast<uint64_t>(std::max(profile[i], 0));
            energy += (v * v) >> shift;
            if (energy >= kEnergyBound) {
                fits = false;
                ++shift;
            }
        }
    }
    // Keeps the division below defined when the profile is blank or its squares all shift away.
    if (energy == 0) {
        energy = 1;
    }
    a[0] = 1000;
    for (int32_t k = 1; k < length; ++k) {
        uint64_t sum = 0;
        for (int32_t i = 0; i + k <= length - 2; ++i) {
            // Products use the same shift as the energy, so the quotient is a share of it in
            // thousandths. Negative rows count as zero, as they do in the energy.
            sum += (static_cast<uint64_t>(std::max(profile[i + k], 0)) *
                    static_cast<uint64_t>(std::max(profile[i], 0))) >>
                   shift;
        }
        a[k] = static_cast<int32_t>(std::min<uint64_t>(1000 * sum / energy, CL_MAX_INT));
    }

    // Valleys and peaks, alternately, until the third valley.
    Extremum valleys[3] = {};
    Extremum peaks[2] = {};
    int32_t valleyCount = 0;
    int32_t peakCount = 0;
    bool seekingValley = true;
    int32_t extreme = a[0];
    int32_t plateau = 0;
    for (int32_t k = 1; k < length; ++k) {
        const int32_t v = a[k];
        // Equal values are counted so that a flat extremum is placed at its middle. For 1000, 400,
        // 400, 400, 700 the rise is seen at k = 4 with plateau 2, so the valley lag is 4 - 1 - 1 =
        // 2.
        if (v == extreme) {
            ++plateau;
            continue;
        }
        if (seekingValley ? v < extreme : v > extreme) {
            extreme = v;
            plateau = 0;
            continue;
        }
        const Extremum found{k - plateau / 2 - 1, extreme};
        if (seekingValley) {
            valleys[valleyCount++] = found;
            // Valleys and peaks alternate from a valley, so stopping at the third valley also
            // keeps the peaks within their two slots. hi becomes the lag at which the rise out of
            // that valley was seen.
            if (valleyCount == 3) {
                hi = k;
                break;
            }
        } else {
            peaks[peakCount++] = found;
        }
        seekingValley = !seekingValley;
        extreme = v;
        plateau = 0;
    }

    ClAutocorrelationPeaks result{peakCount, peaks[0].lag, peaks[1].lag, false, -1};
    // A lone peak counts as the pitch only if it stands out: its valley is under 30 percent of it,
    // its value is at least 51, and its lag exceeds two core heights.
    if (peakCount == 1 && valleyCount == 1) {
        if (peaks[0].value > 0 && valleys[0].value * 10 / peaks[0].value <= 2 &&
            peaks[0].value >= 51 && peaks[0].lag > 2 * coreHeight) {
            result.singlePitch = true;
        }
    } else if (valleyCount == 3 && peaks[0].lag > 0) {
        // A second peak at about twice the first lag looks like the same pitch repeated; lags 50
        // and 101 give a ratio of 202. If the first peak also rises further above its neighbouring
        // valleys, the second is dropped from the count.
        const int64_t ratio = int64_t{peaks[1].lag} * 100 / peaks[0].lag;
        if (ratio >= 195 && ratio <= 205) {
            const int64_t first =
                peaks[0].value - (int64_t{valleys[0].value} + valleys[1].value) / 2;
            const int64_t second =
                peaks[1].value - (int64_t{valleys[1].value} + valleys[2].value) / 2;
            if (first > second) {
                result.singlePitch = true;
                result.peaks = 1;
            }
            // Done for the 2:1 ratio whichever peak stands out more: a first valley at lag 25
            // makes lo 27.
            lo = static_cast<int32_t>(int64_t{valleys[0].lag} * 110 / 100);
        }
    }
    if (valleyCount > 0) {
        // Drop the central lobe.
        result.firstValley = valleys[0].lag;
        // Flattened to the first valley's value, so that the high values near lag 0, starting at
        // 1000, can't dominate the largest value or the goodness in choosePitches.
        std::fill(a, a + valleys[0].lag, a[valleys[0].lag]);
    }
    return result;
}

void ClScaleTo1000(int32_t* a, int32_t count, int32_t maximum) {
    int32_t maxBits = bitLength(static_cast<uint64_t>(std::llabs(int64_t{maximum})) + 1);
    int32_t scaleBits = bitLength(1001);
    int32_t valueShift = 0;
    int32_t scaleShift = 0;
    // Gives up low bits, from the longer factor first, until value and scale together fit 32 bits.
    // A maximum of 10000000 takes 24 bits, and with the scale's 10 that is 2 too many, so values
    // lose 2 bits.
    while (maxBits + scaleBits > 32) {
        if (maxBits >= scaleBits) {
            --maxBits;
            ++valueShift;
        } else {
            --scaleBits;
            ++scaleShift;
        }
    }
    // The divisor loses the same bits as the product, so the ratio holds: with maximum 500 nothing
    // is shifted and 250 becomes 500. A zero divisor leaves the values as they are.
    const int64_t divisor = int64_t{maximum} >> (valueShift + scaleShift);
    if (divisor == 0) {
        return;  // 1/1, no shift
    }
    const int64_t scale = int64_t{1000} >> scaleShift;
    for (int32_t i = 0; i < count; ++i) {
        a[i] = static_cast<int32_t>((int64_t{a[i]} >> valueShift) * scale / divisor);
    }
}

namespace {

// The range of pitches [lo, hi) the autocorrelation looks at.
struct LagWindow {
    int64_t lo;
    int64_t hi;
};

// Bounds are applied in order, and later ones win. With page height 900, h 40, reach 50, blank run
// 30, word gap 150 and centres from 100 to 700, lo is 60 and hi is 200. The centre span and page
// height cap hi last, but the window still keeps at least two spacings.
LagWindow lagWindow(const LineMass& lines, const int32_t* profile, int32_t pageHeight, int64_t h,
                    int32_t yWordGap) {
    const int64_t zeroRun = longestZeroRun(profile, pageHeight);
    const int64_t d = lines.reach;
    int64_t lo = std::clamp<int64_t>(pageHeight - 2, 7, 60);
    lo = std::max(lo, d / 2);
    lo = std::min(lo, 3 * h);
    lo = std::max<int64_t>(lo, 7);
    int64_t hi = std::max<int64_t>(yWordGap, 200);
    hi = std::max(hi, 2 * d);
    if (const int64_t sum = std::max(d, h) + zeroRun + d + h; hi <= sum) {
        hi = sum;
    }
    if (hi <= 3 * h / 2) {
        hi = 3 * h / 2;
    }
    if (const int64_t span = h / 2 - lines.cmin + lines.cmax; hi >= span) {
        hi = span;
    }
    hi = std::min<int64_t>(hi, pageHeight);
    if (hi <= lo + 2) {
        hi = lo + 2;
    }
    return {lo, hi};
}

// A window too narrow for the core widened around the peaks found; true
// when it stays narrower than the core.
bool widenAroundPeaks(LagWindow& w, int32_t peaks, int64_t p0, int64_t p1, int64_t h,
                      int64_t centreSpan) {
    // A single peak at 100 opens the window to at least 60 .. 140. If it is still narrower than
    // the core, the span of the line centres is the last resort for hi.
    if (peaks == 1) {
        w.lo = std::min(w.lo, 6 * p0 / 10);
        w.hi = std::max(w.hi, 14 * p0 / 10);
    } else if (peaks == 2 && w.hi - w.lo < h) {
        w.lo = std::min(w.lo, 6 * p0 / 10);
        w.hi = std::max(w.hi, 12 * p1 / 10);
    }
    w.lo = std::max<int64_t>(w.lo, 7);
    if (w.hi - w.lo < h) {
        w.hi = std::max(w.hi, centreSpan);
    }
    return w.hi - w.lo < h;
}

// The pitch of the best goodness (autocorrelation against fit cost), that
// of the cheapest fit, and the rows both fit when they agree (-1 otherwise).
struct PitchChoice {
    int64_t sg;
    int64_t sc;
    int64_t agreedRows;
};

// Works on spacings that passed chordTest, so the window holds at least two. It rescales a in
// place, which the caller also sees through spacing.autocorrelation.
PitchChoice choosePitches(int32_t* a, const GridFit& fit, const LagWindow& w, int32_t peaks,
                          int32_t pageHeight) {
    int32_t largest = a[0];
    for (int64_t s = 1; s < w.hi; ++s) {
        largest = std::max(largest, a[s]);
    }
    ClScaleTo1000(a, static_cast<int32_t>(std::min<int64_t>(pageHeight, w.hi)), largest);
    auto fitCost = [&](int64_t s) { return int64_t{fit.rows[s]} * fit.cost[s]; };
    int64_t worst = CL_MIN_INT;
    for (int64_t s = w.lo; s < w.hi; ++s) {
        worst = std::max(worst, fitCost(s));
    }
    int64_t sg = w.hi - 1;
    int64_t sc = w.hi - 1;
    ClWide bestGoodness = 0;
    bool anyGoodness = false;
    for (int64_t s = w.hi - 1; s >= w.lo; --s) {
        // Goodness grows with the autocorrelation and with how far the fit beats the worst one: a
        // value of 900, worst 400 and fit cost 80 give 900 * 320 = 288000. Without peaks the fit
        // decides alone. Walking downwards with >= and <= lets the smaller spacing win ties.
        const ClWide goodness =
            peaks > 0 ? ClWide{a[s]} * (worst - fitCost(s)) : ClWide{worst - fitCost(s)};
        if (!anyGoodness || goodness >= bestGoodness) {
            bestGoodness = goodness;
            sg = s;
            anyGoodness = true;
        }
        if (fitCost(s) <= fitCost(sc)) {
            sc = s;
        }
    }
    return {sg, sc, fit.rows[sg] == fit.rows[sc] ? fit.rows[sg] : -1};
}

// The spacing found: its bounds and class.
struct PitchRange {
    int64_t lower;
    int64_t upper;
    int32_t cls;
};

// Classifies the chosen pitches against the autocorrelation's peaks.
PitchRange classifyPitches(const PitchChoice& choice, const ClAutocorrelationPeaks& found,
                           const LineMass& lines, int64_t inkPerCore, int64_t h, bool narrow,
                           int32_t n, int32_t pageHeight) {
    int64_t pa = std::min(choice.sg, choice.sc);
    int64_t pb = std::max(choice.sg, choice.sc);
    // Choices at most half a core apart count as one pitch: 80 and 90 with h 40 both become 85.
    if (2 * std::abs(choice.sg - choice.sc) <= h) {
        pa = pb = (choice.sg + choice.sc) / 2;
    }
    const int64_t p0 = found.p0;
    const int64_t p1 = found.p1;
    PitchRange r{pa, pb, CL_SPACING_RANGE};
    if (found.peaks == 0) {
        if (narrow) {
            r.cls = CL_SPACING_UNDETERMINED;
        } else if (lines.mass < 1200 || inkPerCore < 16 || n == 2) {
            r.upper = pageHeight;
        } else if (h / 4 > pb - pa) {
            r.cls = choice.agreedRows != 1 ? CL_SPACING_ONE_PITCH : CL_SPACING_UNDETERMINED;
        }
    } else if (found.peaks == 1) {
        // The peak confirms the chosen pitch when both lie within half a core; otherwise the range
        // is stretched to take in the peak.
        if (std::abs(pa - pb) < h / 2 && std::abs(p0 - pa) < h / 2) {
            r.cls = CL_SPACING_ONE_PITCH;
        } else {
            r.lower = std::min(pa, p0);
            r.upper = std::max(pb, p0);
            if (lines.mass >= 2001 && choice.agreedRows == 2 && h / 4 > r.upper - r.lower) {
                r.lower = (r.upper + r.lower) / 2;
                r.cls = CL_SPACING_ONE_PITCH;
            } else if (lines.mass < 1200) {
                r.upper = pageHeight;
            }
        }
    } else if (std::abs(pa - pb) < h / 2 && (std::abs(p0 - pa) < h || std::abs(p1 - pa) < h)) {
        r.cls = CL_SPACING_ONE_PITCH;
    } else {
        r.lower = std::min(pa, p0);
        r.upper = std::max(pb, p1);
        r.cls = h / 4 > r.upper - r.lower ? CL_SPACING_ONE_PITCH : CL_SPACING_RANGE;
    }
    return r;
}

// Little ink says little about the pitch: keep it at least YWordGap.
void keepAtLeastWordGap(PitchRange& r, int64_t inkPerCore, int32_t pageHeight, int32_t lineCount,
                        int32_t yWordGap) {
    const int64_t y = yWordGap;
    if (r.cls > 0 && inkPerCore <= 12 && pageHeight > r.upper) {
        r.upper = pageHeight;
        r.cls = CL_SPACING_RANGE;
    }
    // Applies to sparse pages only. With bounds 50 and 70, word gap 90, ink 20 per core and 3
    // lines, 20 / 3 is below 10, so both bounds become 90 as one pitch. A page lower than the word
    // gap gives no pitch at all.
    if (r.cls > 0 && (inkPerCore <= 12 || (inkPerCore < 35 && pageHeight < y) ||
                      (lineCount < 4 && inkPerCore / lineCount < 10))) {
        if (!(r.lower >= y && r.upper >= y)) {
            r.lower = std::max(r.lower, y);
            if (r.upper <= r.lower) {
                r.upper = y;
                r.cls = CL_SPACING_ONE_PITCH;
            }
            if (pageHeight < y) {
                r.cls = CL_SPACING_UNDETERMINED;
            }
        }
    }
}

}  // namespace

int32_t ClEstimateLineSpacing(ClStroke* records, ClSpacing& spacing, int32_t n, int32_t lineCount,
                              int32_t coreHeight, int32_t referenceLine, const ClPageBox& page,
                              int32_t yWordGap, MemDirectory& passHeap) {
    const int32_t pageHeight = page.top - page.bottom + 1;
    const int64_t h = coreHeight;
    // Not an error: the caller gets REC_SUCCESS with the page height as both bounds.
    auto undetermined = [&] {
        spacing.lower = spacing.upper = pageHeight;
        spacing.spacingClass = CL_SPACING_UNDETERMINED;
        return REC_SUCCESS;
    };
    // Lies outside ClSpacingClass and is replaced on every path that returns REC_SUCCESS; after
    // REC_OUT_OF_MEMORY the bounds may be unwritten too.
    spacing.spacingClass = 3;
    spacing.autocorrelation = nullptr;
    if (lineCount == 1) {
        return undetermined();
    }
    int32_t* profile = takeArray(passHeap, pageHeight, "Allocating page profile");
    if (profile == nullptr) {
        return REC_OUT_OF_MEMORY;
    }
    const LineMass lines =
        lineMass(records, n, lineCount, coreHeight, referenceLine, page.bottom, profile);
    const int64_t inkPerCore = lines.mass / h;  // Q
    if (lines.cmin == lines.cmax || lines.counted == 1) {
        return undetermined();
    }

    LagWindow w = lagWindow(lines, profile, pageHeight, h, yWordGap);
    int32_t* a = takeArray(passHeap, pageHeight, "Allocating autocorrelation");
    if (a == nullptr) {
        return REC_OUT_OF_MEMORY;
    }
    spacing.autocorrelation = a;
    auto lo32 = static_cast<int32_t>(w.lo);
    auto hi32 = static_cast<int32_t>(w.hi);
    const ClAutocorrelationPeaks found =
        ClProfileAutocorrelation(profile, pageHeight, a, coreHeight, lo32, hi32);
    w = {lo32, hi32};
    const bool single = found.singlePitch;
    // The peak is stored at once, so it stands as the answer if the grid fit below fails. The
    // window becomes one core height around it: p0 100 with h 40 gives 80 .. 120.
    if (single) {
        spacing.lower = spacing.upper = static_cast<int32_t>(found.p0);
        spacing.spacingClass = CL_SPACING_ONE_PITCH;
        w.hi = found.p0 + h / 2;
        w.lo = std::max<int64_t>(7, w.hi - h);
    }
    const int64_t centreSpan = int64_t{lines.cmax} - lines.cmin;
    // Without peaks, centres this close together leave too little room to tell a pitch from
    // scatter.
    if (found.peaks == 0 && (centreSpan < 12 * h / 10 || centreSpan < 60)) {
        return undetermined();
    }
    const bool narrow = w.hi - w.lo < h && !single &&
                        widenAroundPeaks(w, found.peaks, found.p0, found.p1, h, centreSpan);
    // The autocorrelation has one value per page row, and choosePitches reads it up to w.hi, so
    // the window can't go past the page height.
    w.hi = std::min<int64_t>(w.hi, pageHeight);

    // The grid fit.
    GridFit fit{takeArray(passHeap, w.hi + 1, "Allocating grid costs"),
                takeArray(passHeap, w.hi + 1, "Allocating grid rows")};
    if (fit.cost == nullptr || fit.rows == nullptr) {
        return REC_OUT_OF_MEMORY;
    }
    std::fill(fit.cost, fit.cost + w.hi + 1, kNoCost);
    const int64_t c = lines.reference != nullptr ? lines.reference->centre : lines.cmin;
    // The raised lo keeps spacings with too many rows out of the chord test and the choice.
    w.lo = fitLineGrid(records, n, lineCount, coreHeight, c, lines, static_cast<int32_t>(w.lo),
                       static_cast<int32_t>(w.hi), fit);
    if (chordTest(fit, static_cast<int32_t>(w.lo), static_cast<int32_t>(w.hi)) != 0) {
        return single ? REC_SUCCESS : undetermined();
    }

    const PitchChoice choice = choosePitches(a, fit, w, found.peaks, pageHeight);
    // A winner on the lower edge of the window may only be cut off there, so it is not taken as a
    // pitch.
    if (choice.sg == w.lo || choice.sc == w.lo) {
        return single ? REC_SUCCESS : undetermined();
    }
    // A single pitch skips the classification but still passes through the word gap rule, which
    // can widen or raise it.
    PitchRange range{spacing.lower, spacing.upper, spacing.spacingClass};
    if (!single) {
        range = classifyPitches(choice, found, lines, inkPerCore, h, narrow, n, pageHeight);
    }
    keepAtLeastWordGap(range, inkPerCore, pageHeight, lineCount, yWordGap);
    if (range.cls != CL_SPACING_ONE_PITCH && range.cls != CL_SPACING_RANGE) {
        return undetermined();
    }
    spacing.lower = static_cast<int32_t>(range.lower);
    spacing.upper = static_cast<int32_t>(range.upper);
    spacing.spacingClass = range.cls;
    return REC_SUCCESS;
}

}  // namespace zoq::rec::cluster
