/*
 * Groups list elements into lines and blocks, then joins whole lines of different blocks that
 * share rows. ClGroupLines walks the elements in order; for each one after the first, a Grouper
 * weighs it against its neighbours and the line so far and answers same line, new line or new
 * block. ClAbsorbLines works on the records afterwards and keeps joining the best matching pair
 * through ClMergeWholeLines, which moves records. It needs lineFields and working filled at the
 * line heads before it runs. Vertical values grow towards the top of the page.
 */
#include "recognition/cluster/Group.h"

#include <algorithm>
#include <cstdlib>
#include <set>
#include <utility>
#include <vector>

#include "recognition/cluster/Features.h"
#include "recognition/cluster/Finish.h"
#include "recognition/cluster/Merge.h"
#include "recognition/engine/common/Log.h"

namespace zoq::rec::cluster {

namespace {

// A negative m3 passes here and also counts in anyMark, so the two tests are not opposites.
bool unmarked(const ClStroke& s) {
    return s.m1 == 0 && s.m2 == 0 && s.m3 <= 0;
}
bool anyMark(const ClStroke& s) {
    return s.m1 != 0 || s.m2 != 0 || s.m3 != 0;
}
bool dotOrBar(const ClStroke& s) {
    return s.m1 > 0 || s.m2 == 2;
}

int32_t rangeOverlap(int32_t lo1, int32_t hi1, int32_t lo2, int32_t hi2) {
    // Both ends are inclusive. A range that ends before it starts is empty and overlaps nothing.
    if (hi1 < lo1 || hi2 < lo2) {
        return 0;
    }
    return ClOverlapPercent(lo1, hi1, hi1 - lo1 + 1, lo2, hi2, hi2 - lo2 + 1);
}

// What the grouping reads of one list element.
struct Element {
    int32_t cc = 0;
    int32_t mass = 0;
    ClProfile profile{};
    int32_t left = 0, right = 0;
    int32_t meanx = 0, meany = 0;
    int32_t count = 0;
    // Points at the stroke itself, so an element is valid only while the strokes stay in place.
    const ClStroke* head = nullptr;
    int32_t leftLimit = 0, rightLimit = 0;
    bool wide = false;
    int32_t firstRow() const { return profile.first; }
    int32_t lastRow() const { return profile.first + profile.rows - 1; }
};

Element describe(const ClLine& line, int32_t h) {
    const ClStroke& head = *line.head;
    Element e;
    e.cc = head.pieceCoreCentre;
    e.mass = head.mass;
    e.profile = head.pieceProfile;
    e.left = head.pieceLeft;
    e.right = head.pieceLeft + head.pieceWidth - 1;
    e.meanx = head.meanx;
    e.meany = head.meany;
    e.count = line.strokeCount;
    e.head = &head;
    int32_t lo = CL_MAX_INT;
    int32_t hi = CL_MIN_INT;
    for (int32_t s = 0; s < line.strokeCount; ++s) {
        if (unmarked(line.head[s])) {
            lo = std::min(lo, line.head[s].left);
            hi = std::max(hi, line.head[s].right);
        }
    }
    // The limits are the ends of the unmarked ink pulled in by h, so an element is wide only when
    // that ink spans more than 2h. With h = 20, ink from 100 to 150 gives 120 and 130, wide; ink
    // from 100 to 135 gives 120 and 115, narrow. Narrow elements therefore have limits that meet
    // or cross. Without unmarked ink, meanx stands in for both ends.
    e.leftLimit = lo == CL_MAX_INT ? e.meanx + h : lo + h;
    e.rightLimit = hi == CL_MIN_INT ? e.meanx - h : hi - h;
    e.wide = e.rightLimit > e.leftLimit;
    return e;
}

struct ClLineAccumulator {
    int32_t left = CL_MAX_INT, right = CL_MIN_INT;
    int32_t firstRow = CL_MAX_INT, lastRow = CL_MIN_INT;
    int32_t cc = 0;
    int64_t mass = 0;
    int64_t weighted = 0;
    bool wide = false;

    // cc keeps its old value here. Each add sets it, so an add must follow a reset before cc is
    // read, as in ClGroupLines.
    void reset() {
        left = firstRow = CL_MAX_INT;
        right = lastRow = CL_MIN_INT;
        mass = weighted = 0;
        wide = false;
    }
    void add(const Element& e) {
        left = std::min(left, e.left);
        right = std::max(right, e.right);
        firstRow = std::min(firstRow, e.firstRow());
        lastRow = std::max(lastRow, e.lastRow());
        mass += e.mass;
        weighted += int64_t{e.cc} * e.mass;
        // The centre is weighted by mass: centres 100 and 130 with masses 30 and 10 give 4300 / 40
        // = 107. While the line has no mass, the newest element's centre stands in.
        if (mass > 0) {
            cc = static_cast<int32_t>(weighted / mass);
        } else {
            cc = e.cc;
        }
        wide = wide || e.wide;
    }
};

// What a decision weighs: the previous, current and next elements (the
// current one again at the end), the line so far, and their overlaps, gaps
// and limits.
struct GroupScene {
    // References, not copies: a scene is built and used within one decide call, while the elements
    // and the accumulator stay unchanged.
    const Element& p;
    const Element& c;
    const Element& s;
    const ClLineAccumulator& acc;
    int32_t top;
    bool last, pW, cW, sW, lineW;
    // delta and g measure how far the current centre lies above the previous element and above the
    // line. Positive values speak for a new block, negative ones for a new line.
    int32_t H, U, delta, g, lineFirst, lineLast;
    int32_t opc, rpc, rps, ocs, ops, rcs;
    // Positive only when the current element lies wholly below, or wholly above, the rows of the
    // line.
    int64_t gapDown, gapUp;
    int32_t Lp, Rp, Lc, Rc, Ls, Rs, r, twoThirdsLambda;
    bool apart;
    int64_t distance;
};

class Grouper {
public:
    Grouper(ClRun& run, std::vector<Element> elements)
        : e_(std::move(elements)),
          h_(run.coreHeight),
          lambda_(run.spacing.lower),
          u_(run.spacing.upper) {}

    int32_t decide(int32_t i, const ClLineAccumulator& acc, int32_t top);

private:
    GroupScene scene(int32_t i, const ClLineAccumulator& acc, int32_t top) const;
    static int32_t leftOfP(const GroupScene& x, bool narrowForm);
    static int32_t wideD2(const GroupScene& x);
    static int32_t narrowWithLine(const GroupScene& x);
    int32_t decideAtEnd(const GroupScene& x) const;
    int32_t decideByPlace(const GroupScene& x) const;
    int32_t decideByNeighbours(const GroupScene& x) const;
    int32_t decideByLine(const GroupScene& x) const;

    int32_t overlapOf(const Element& a, const Element& b) const {
        // Ink profiles are compared only between two wide elements; with a narrow one the bare row
        // ranges decide.
        if (a.wide && b.wide) {
            return ClProfileOverlap(a.profile, b.profile);
        }
        return rows(a, b);
    }
    static int32_t rows(const Element& a, const Element& b) {
        return rangeOverlap(a.firstRow(), a.lastRow(), b.firstRow(), b.lastRow());
    }
    bool span(int64_t gap, int64_t s) const {
        // The taller line and element would be together, the smaller the gap that parts them. With
        // h = 20 and u = 60, a span over 80 needs a gap over 20, a span over 90 a gap over 13, and
        // a span over 120 needs none.
        const int64_t u = u_;
        const int64_t h = h_;
        return (s > u + h && gap > h) || (s > 3 * u / 2 && gap > 2 * h / 3) || s > 2 * u;
    }
    int32_t refMean(const Element& p, const Element& s, const ClLineAccumulator& acc) const {
        // A narrow previous element says little about the line's height, so the whole line's mass
        // and centre take its place before the mean with the next element is formed. Without any
        // mass that centre is returned as it is.
        const int64_t pm = p.wide ? p.mass : acc.mass;
        const int64_t pc = p.wide ? p.cc : acc.cc;
        const int64_t w = pm + s.mass;
        return w == 0 ? static_cast<int32_t>(pc)
                      : static_cast<int32_t>((pc * pm + int64_t{s.cc} * s.mass) / w);
    }

    std::vector<Element> e_;
    int32_t h_, lambda_, u_;
};

GroupScene Grouper::scene(int32_t i, const ClLineAccumulator& acc, int32_t top) const {
    // i must be at least 1, since element i - 1 is read. At the end s refers to the current
    // element again, so its overlaps are set to 0 below and decideAtEnd does without it.
    const bool last = i + 1 >= static_cast<int32_t>(e_.size());
    const Element& p = e_[static_cast<size_t>(i - 1)];
    const Element& c = e_[static_cast<size_t>(i)];
    const Element& s = last ? c : e_[static_cast<size_t>(i) + 1];
    const bool pW = p.wide;
    const bool lineW = acc.wide || pW;
    const int32_t lineFirst = std::min(acc.firstRow, p.firstRow());
    const int32_t lineLast = std::max(acc.lastRow, p.lastRow());
    int32_t opc = overlapOf(p, c);
    int32_t rpc = rows(p, c);
    int32_t rps = last ? 0 : rows(p, s);
    // When the line is wide but its latest element is not, overlaps are measured against all rows
    // of the line. ops is not replaced and still compares the previous element alone.
    if (!pW && lineW) {
        opc = rpc = rangeOverlap(lineFirst, lineLast, c.firstRow(), c.lastRow());
        if (!last) {
            rps = rangeOverlap(lineFirst, lineLast, s.firstRow(), s.lastRow());
        }
    }
    const bool apart = c.right < acc.left || c.left > acc.right;
    // The values are matched to the fields of GroupScene by position, so a new or moved field must
    // change in both places; many neighbours share a type and would swap silently.
    return GroupScene{
        p,
        c,
        s,
        acc,
        top,
        last,
        pW,
        c.wide,
        !last && s.wide,
        lineW,
        h_,
        u_,
        c.cc - p.cc,
        c.cc - acc.cc,
        lineFirst,
        lineLast,
        opc,
        rpc,
        rps,
        last ? 0 : overlapOf(c, s),
        last ? 0 : overlapOf(p, s),
        last ? 0 : rows(c, s),
        int64_t{lineFirst} - c.lastRow(),
        int64_t{c.firstRow()} - lineLast,
        p.leftLimit,
        p.rightLimit,
        c.leftLimit,
        c.rightLimit,
        s.leftLimit,
        s.rightLimit,
        pW ? p.cc : acc.cc,
        2 * lambda_ / 3,
        apart,
        c.right < acc.left ? int64_t{acc.left} - c.right : int64_t{c.left} - acc.right};
}

// Left of p: the tests of D3, each jump to D4 (or L3) answering -1.
int32_t Grouper::leftOfP(const GroupScene& x, bool narrowForm) {
    // Answers -1 when neither a block nor a line is clear. The narrow form opens a block at 2H
    // above but a line at U - H below; with H = 20 and U = 60 both are 40. If nothing on the line
    // is wide, both delta and g must agree, and going below takes a full U.
    if (narrowForm) {
        if ((x.pW && x.delta >= 2 * x.H) || (x.lineW && x.g >= 2 * x.H)) {
            return CL_OPEN_BLOCK;
        }
        if (x.pW && -x.delta >= x.U - x.H) {
            return CL_OPEN_LINE;
        }
        if (x.lineW) {
            return -x.g >= x.U - x.H ? CL_OPEN_LINE : -1;
        }
        if (x.delta >= x.U - x.H && x.g >= x.U - x.H) {
            return CL_OPEN_BLOCK;
        }
        if (-x.delta < x.U || -x.g < x.U) {
            return -1;
        }
        return CL_OPEN_LINE;
    }
    // The plain form uses H in both directions. Without a wide element on the line, the bar rises
    // to 2H and both measures must reach it.
    if ((x.pW && x.delta >= x.H) || (x.lineW && x.g >= x.H)) {
        return CL_OPEN_BLOCK;
    }
    if (x.pW && -x.delta >= x.H) {
        return CL_OPEN_LINE;
    }
    if (x.lineW) {
        return -x.g >= x.H ? CL_OPEN_LINE : -1;
    }
    if (x.delta >= 2 * x.H && x.g >= 2 * x.H) {
        return CL_OPEN_BLOCK;
    }
    if (-x.delta < 2 * x.H || -x.g < 2 * x.H) {
        return -1;
    }
    return CL_OPEN_LINE;
}

int32_t Grouper::wideD2(const GroupScene& x) {
    // A centre more than 1.2 U off the line settles the matter first; with U = 60 that is more
    // than 72. The block also requires the element to lie under the height limit top.
    if (x.g > 6 * x.U / 5 && x.c.cc < x.top) {
        return CL_OPEN_BLOCK;
    }
    if (x.lineW && -x.g > 6 * x.U / 5) {
        return CL_OPEN_LINE;
    }
    // A wide element that starts left of the previous one, or hardly right of its start, looks
    // like a fresh beginning. It stays only if its centre is within H of the line and it reaches
    // back less than 4H; otherwise its side of the line picks block or line.
    if (x.pW && (x.Lc < x.Lp || (x.Lc < x.Rp && x.Lc - x.Lp < x.H))) {
        if (std::abs(x.g) < x.H && x.Lp - x.Lc < 4 * x.H) {
            return CL_SAME_LINE;
        }
        return x.g > 0 ? CL_OPEN_BLOCK : CL_OPEN_LINE;
    }
    return -1;
}

int32_t Grouper::narrowWithLine(const GroupScene& x) {
    // Applies to a narrow element on a wide line: 2H upwards and U - H downwards, as in the narrow
    // form of leftOfP. The block test comes first, so it wins if the two measures disagree.
    if ((x.pW && x.delta >= 2 * x.H) || x.g >= 2 * x.H) {
        return CL_OPEN_BLOCK;
    }
    if ((x.pW && -x.delta >= x.U - x.H) || -x.g >= x.U - x.H) {
        return CL_OPEN_LINE;
    }
    return -1;
}

// The last element of the run.
int32_t Grouper::decideAtEnd(const GroupScene& x) const {
    // Without a next element only the previous one and the line can speak, so the tests that look
    // ahead have no counterpart here.
    if (-x.delta > 2 * x.U) {
        return CL_OPEN_LINE;
    }
    if (x.delta > 2 * x.U) {
        return CL_OPEN_BLOCK;
    }
    if (x.cW) {
        if (const int32_t v = wideD2(x); v >= 0) {
            return v;
        }
    }
    bool toL3 = false;
    if (x.Rc < x.Lp) {
        const int32_t v = leftOfP(x, !x.cW);
        if (v >= 0) {
            return v;
        }
        toL3 = true;
    }
    // toL3 is needed because narrow elements have crossed limits: Rc < Lp does not imply Lc < Rp,
    // and an undecided leftOfP must still reach these tests.
    if (toL3 || x.Lc < x.Rp) {
        if (x.cW) {
            const int32_t v = leftOfP(x, false);
            if (v >= 0) {
                return v;
            }
        } else if (x.lineW) {
            if (const int32_t v = narrowWithLine(x); v >= 0) {
                return v;
            }
        }
    }
    // Plainly to the right of the previous element and within two thirds of lambda_ of the
    // reference centre: the ordinary continuation of a line.
    if ((x.cW || x.lineW) && x.Rp < x.Lc && std::abs(x.r - x.c.cc) < x.twoThirdsLambda) {
        return CL_SAME_LINE;
    }
    if (x.pW && x.cW && x.opc > 85) {
        return CL_SAME_LINE;
    }
    if (x.c.lastRow() < x.lineFirst && !(x.lineW && x.cW) &&
        span(x.gapDown, int64_t{x.lineLast} - x.c.firstRow() + 1)) {
        return CL_OPEN_LINE;
    }
    if (x.apart && x.distance > int64_t{2} * x.H && !x.acc.wide && !x.cW) {
        return CL_OPEN_BLOCK;
    }
    if (x.lineW && x.c.cc < x.top && x.c.firstRow() > x.lineLast &&
        span(x.gapUp + 1, int64_t{x.c.lastRow()} - x.lineFirst + 1)) {
        return CL_OPEN_BLOCK;
    }
    return CL_OPEN_BLOCK;
}

// D0 to D4: far above or below, beside a wide next element, left of p.
int32_t Grouper::decideByPlace(const GroupScene& x) const {
    // Large jumps are settled before anything finer: a centre more than 2U away, or a clear gap of
    // more than U between the rows.
    if (-x.delta > 2 * x.U || x.gapDown > x.U) {
        return CL_OPEN_LINE;
    }
    if (x.delta > 2 * x.U || x.gapUp > x.U) {
        return CL_OPEN_BLOCK;
    }
    // D1
    if (x.sW && x.lineW && x.Ls > x.Rp && x.Lc > x.Lp && x.Rs > x.Rc &&
        !(x.cW && x.Lc <= x.Rp && x.Ls <= x.Rc)) {
        // The element sits between the previous and the next one, and these two are level. It then
        // belongs to their line if it is close to their common centre. With lambda_ = 60 and H =
        // 20, a wide element may lie less than 40 above or 30 below, a narrow one less than 60
        // above or 30 below.
        const int32_t ref = refMean(x.p, x.s, x.acc);
        if (std::abs(x.s.cc - x.p.cc) < x.twoThirdsLambda) {
            if (x.cW && x.c.cc - ref < 2 * x.H && ref - x.c.cc < std::min(lambda_ / 2, 2 * x.H)) {
                return CL_SAME_LINE;
            }
            if (!x.cW && x.c.cc - ref < lambda_ && ref - x.c.cc < lambda_ / 2) {
                return CL_SAME_LINE;
            }
        }
    }
    // D2
    if (x.cW) {
        if (const int32_t v = wideD2(x); v >= 0) {
            return v;
        }
    }
    // D3
    bool toD4 = false;
    // toD4 carries an undecided element on even where Lc < Rp fails. With h = 20, ink from 100 to
    // 110 has limits 120 and 90, and a previous element from 105 to 115 has 125 and 95: it passes
    // this test but not the next one.
    if (x.Rc < x.Lp) {
        // The looser narrow form applies only if the neighbours are level, so that the next
        // element confirms where the line runs.
        const int32_t v = leftOfP(x, !x.cW && std::abs(x.p.cc - x.s.cc) <= x.twoThirdsLambda);
        if (v >= 0) {
            return v;
        }
        toD4 = true;
    }
    // D4
    if (toD4 || x.Lc < x.Rp) {
        if (x.cW) {
            // A shift of H parts wide elements only while they share less than half; from 50
            // percent on, the overlap outweighs the shift.
            if (((x.pW && x.delta >= x.H) || (x.lineW && x.g >= x.H)) && x.opc < 50) {
                return CL_OPEN_BLOCK;
            }
            if (((x.pW && -x.delta >= x.H) || (x.lineW && -x.g >= x.H)) && x.opc < 50) {
                return CL_OPEN_LINE;
            }
            if (!x.lineW) {
                if (x.delta >= 2 * x.H && x.g >= 2 * x.H) {
                    return CL_OPEN_BLOCK;
                }
                if (-x.delta >= 2 * x.H && -x.g >= 2 * x.H) {
                    return CL_OPEN_LINE;
                }
            }
        } else if (x.lineW) {
            if (const int32_t v = narrowWithLine(x); v >= 0) {
                return v;
            }
        }
    }
    return -1;
}

// D5 to D7: the element between its neighbours on the line.
int32_t Grouper::decideByNeighbours(const GroupScene& x) const {
    // True when the next element steps back over the previous one without rising above both
    // others, which hints that it begins a line below. That takes away its support for the
    // same-line answers further down.
    const bool sBehind = x.Ls <= x.Rp && x.s.cc <= std::max(x.p.cc, x.c.cc);
    if (x.cW || x.lineW) {
        // The current element reaches further right than the previous one and the next goes back
        // before it, as when a stroke is added out of order.
        if (x.Rp < x.Rc && x.Ls < x.Lc) {
            if (std::abs(x.r - x.c.cc) < x.twoThirdsLambda) {
                return CL_SAME_LINE;
            }
            if (x.pW && x.sW && x.Rs < x.Lp) {
                const int32_t dy = x.c.meany - x.p.cc;
                if (!x.cW && ((dy >= 0 && dy < lambda_) || dy < -std::min(lambda_, 3 * x.H / 2))) {
                    return CL_SAME_LINE;
                }
                if (x.cW && x.ops > 0 && x.ocs < x.ops) {
                    return CL_SAME_LINE;
                }
            }
        }
        if (x.Rp < x.Lc && !sBehind && std::abs(x.r - x.c.cc) < x.twoThirdsLambda) {
            return CL_SAME_LINE;
        }
        if (x.cW && x.lineW && x.Lp < x.Lc && x.Rp < x.Rc && !sBehind && x.opc > 50 &&
            std::abs(x.r - x.c.cc) < x.twoThirdsLambda) {
            return CL_SAME_LINE;
        }
    }
    // D6
    const bool lateSingle = x.c.count == 1 && x.c.head->m3 > 0;
    // Previous and next share rows with each other and the current element shares them with the
    // previous. A wide element must also overlap the next, unless it is a single stroke with a
    // positive m3.
    if (x.Rp < x.Ls && x.ops >= 50 && x.opc >= 50 && (!x.cW || lateSingle || x.ocs >= 50)) {
        return CL_SAME_LINE;
    }
    // The element goes with the next one, and neither goes with the previous: a new line has
    // begun.
    if (x.lineW && (x.cW || x.sW) && x.Rp < x.Ls && x.ocs >= 50 && x.opc < 50 && x.ops < 50) {
        return CL_OPEN_LINE;
    }
    // Three wide elements with nothing in common between the outer two: the line has moved down
    // once the current centre lies more than 3U/4 below it.
    if (x.pW && x.cW && x.sW && ((x.ocs < 50 && x.opc < 50) || (x.opc == 0 && x.ocs > 50)) &&
        x.ops == 0 && x.acc.cc - x.c.cc > 3 * x.U / 4) {
        return CL_OPEN_LINE;
    }
    // D7
    if (!x.cW || lateSingle) {
        // Height is judged by meany here, not by the core centre. It may lie less than 2H below
        // the common centre or less than lambda_ above it.
        const int32_t ref2 = refMean(x.p, x.s, x.acc);
        const int32_t dy = x.c.meany - ref2;
        const bool dyFits = dy < 0 ? -dy < 2 * x.H : dy < lambda_;
        if (x.lineW && x.ops > 50 && x.Rp < x.Ls && dyFits) {
            return CL_SAME_LINE;
        }
        if (!(!x.sW && !x.lineW)) {
            // A dot or bar may lie anywhere across the line and the next element, with H to spare
            // on both sides, since it need not follow its neighbour in position.
            const int32_t lo = std::min(x.acc.left, x.s.left) - x.H;
            const int32_t hi = std::max(x.acc.right, x.s.right) + x.H;
            if (dotOrBar(*x.c.head) && x.c.meanx >= lo && x.c.meanx <= hi && dyFits) {
                return CL_SAME_LINE;
            }
        }
        if (x.lineW && x.sW && x.ops < 50 && x.Ls < x.Rp && x.Lp < x.Rs &&
            (x.Rp < x.Rc || x.Rp - x.Rc < x.H) && x.ocs <= x.opc) {
            return CL_SAME_LINE;
        }
    }
    return -1;
}

// D8 and the rest: what the line's rows say.
int32_t Grouper::decideByLine(const GroupScene& x) const {
    if (x.pW && x.cW && x.opc > 85) {
        return CL_SAME_LINE;
    }
    if (x.lineW && x.sW && !x.cW && x.Ls < x.Lc && x.Ls < x.Rp &&
        (x.c.cc >= x.acc.cc - x.H || (dotOrBar(*x.c.head) && x.c.cc <= x.acc.cc - x.H + lambda_))) {
        return CL_SAME_LINE;
    }
    // Wholly below the line; span weighs the gap against the height that both would take up
    // together. Two wide partners are exempt.
    if (x.c.lastRow() < x.lineFirst && !(x.lineW && x.cW) &&
        span(x.gapDown, int64_t{x.lineLast} - x.c.firstRow() + 1)) {
        return CL_OPEN_LINE;
    }
    if (x.lineW && x.c.cc < x.top && x.c.firstRow() > x.lineLast &&
        span(x.gapUp + 1, int64_t{x.c.lastRow()} - x.lineFirst + 1)) {
        return CL_OPEN_BLOCK;
    }
    // A wide element above the line's centre but under top opens a block if it shares no rows with
    // its reference, or if it stands more than 2U to the side with less than half in common.
    if (x.cW && x.acc.cc < x.c.cc && x.c.cc < x.top &&
        (x.rpc == 0 || (x.apart && x.distance > int64_t{2} * x.U && x.opc < 50))) {
        return CL_OPEN_BLOCK;
    }
    const bool smallMark = (x.c.count == 1 && !x.cW && dotOrBar(*x.c.head)) ||
                           (x.p.count == 1 && !x.acc.wide && dotOrBar(*x.p.head));
    // Either the current or the previous element may be the small mark. Their rows must fully
    // overlap while the next element shares rows with neither.
    if (x.rpc == 100 && x.rps == 0 && x.rcs == 0 && std::abs(x.acc.cc - x.c.cc) < x.H &&
        smallMark) {
        return CL_SAME_LINE;
    }
    // Doubt ends in a new block, not a new line: ClAbsorbLines joins only lines of different
    // blocks, so this choice can still be undone.
    return CL_OPEN_BLOCK;
}

int32_t Grouper::decide(int32_t i, const ClLineAccumulator& acc, int32_t top) {
    const GroupScene x = scene(i, acc, top);
    if (x.last) {
        return decideAtEnd(x);
    }
    // The stages run from coarse to fine and the first answer of 0 or more wins, so changing their
    // order changes results. decideByLine always answers.
    if (const int32_t v = decideByPlace(x); v >= 0) {
        return v;
    }
    if (const int32_t v = decideByNeighbours(x); v >= 0) {
        return v;
    }
    return decideByLine(x);
}

}  // namespace

int32_t ClGroupLines(ClRun& run) {
    const int32_t count = run.lineCount;
    if (count <= 0) {
        return 0;
    }
    std::vector<Element> elements;
    elements.reserve(static_cast<size_t>(count));
    for (int32_t k = 0; k < count; ++k) {
        elements.push_back(describe(run.lines[k], run.coreHeight));
    }
    int32_t top = CL_MIN_INT;
    for (const Element& e : elements) {
        if (e.leftLimit != e.meanx + run.coreHeight || e.rightLimit != e.meanx - run.coreHeight) {
            top = std::max(top, e.cc);
        }
    }
    // A highest centre of 500 with a core height of 20 and an upper spacing of 60 gives 550. If no
    // element qualified, top stays at the minimum and the tests for a centre below it cannot
    // succeed.
    top = top == CL_MIN_INT ? CL_MIN_INT : top - run.coreHeight / 2 + run.spacing.upper;
    Grouper grouper(run, elements);
    ClLineAccumulator acc;
    acc.add(elements[0]);
    int32_t line = 0;
    int32_t block = 0;
    run.lines[0].line = run.lines[0].block = 0;
    for (int32_t k = 1; k < count; ++k) {
        // The accumulator already holds element k - 1 but not k. It must be reset after the
        // verdict and before the add, or the old line would leak into the new one.
        const int32_t verdict = grouper.decide(k, acc, top);
        if (verdict != CL_SAME_LINE) {
            // Either opening starts a new line, so line numbers run on across blocks and a line
            // never spans two blocks.
            ++line;
            block += verdict == CL_OPEN_BLOCK ? 1 : 0;
            acc.reset();
        }
        acc.add(elements[static_cast<size_t>(k)]);
        run.lines[k].line = static_cast<uint16_t>(line);
        run.lines[k].block = static_cast<uint16_t>(block);
    }
    // Numbers onto the records, and each line's stroke count at its head.
    ClStroke* lineHead = nullptr;
    for (int32_t k = 0; k < count; ++k) {
        const ClLine& element = run.lines[k];
        if (k == 0 || element.line != run.lines[k - 1].line) {
            lineHead = element.head;
            // The count starts over at each head and is then summed over the line's elements.
            lineHead->lineStrokes = 0;
        }
        lineHead->lineStrokes += element.strokeCount;
        for (int32_t s = 0; s < element.strokeCount; ++s) {
            element.head[s].groupLine = element.line;
            // block keeps the result of the grouping, while workBlock changes when lines merge;
            // ClAbsorbLines needs both.
            element.head[s].block = element.head[s].workBlock = element.block;
        }
    }
    return block + 1;
}

namespace {

// The row profile a line uses: its own once it has absorbed another, else
// the sum of its pieces.
const ClProfile& lineProfile(const ClStroke& head) {
    return head.working.profile.values != nullptr ? head.working.profile : head.lineFields.profile;
}

bool wide(const ClLineRecord& f) {
    return f.rightLimit > f.leftLimit;
}

int32_t lastRowOf(const ClProfile& p) {
    return p.first + p.rows - 1;
}

int64_t profileSum(const ClProfile& p) {
    int64_t sum = 0;
    for (int32_t k = 0; k < p.rows && p.values != nullptr; ++k) {
        sum += p.values[k];
    }
    return sum;
}

// The larger share of the ink two profiles have in common, with their sums
// known: every pair of lines is scored in each sweep.
int32_t sharedPercent(const ClProfile& a, int64_t sumA, const ClProfile& b, int64_t sumB) {
    const int32_t from = std::max(a.first, b.first);
    const int32_t to = std::min(lastRowOf(a), lastRowOf(b));
    if (from > to || a.values == nullptr || b.values == nullptr) {
        return 0;
    }
    int64_t shared = 0;
    for (int32_t row = from; row <= to; ++row) {
        // Rows 10 to 12 with 5 each against rows 12 and 13 with 10 each share 5: 33 percent of the
        // first, 25 of the second, so the score is 33. Taking the larger share lets a small line
        // score high inside a big one.
        shared += std::min(a.values[row - a.first], b.values[row - b.first]);
    }
    const int64_t pa = sumA == 0 ? 0 : shared * 100 / sumA;
    const int64_t pb = sumB == 0 ? 0 : shared * 100 / sumB;
    return static_cast<int32_t>(std::max(pa, pb));
}

}  // namespace

int32_t ClMergeWholeLines(ClRun& run, int32_t food, int32_t swallow) {
    if (food == swallow) {
        DebugPrint("line food == swallow\n");
        return REC_INVALID_ARGUMENT;
    }
    // The result stays at the lower index whichever line is food, so the caller cannot choose the
    // surviving head.
    const int32_t a = std::min(food, swallow);
    const int32_t b = std::max(food, swallow);
    ClStroke& ha = run.records[a];
    // Copied because the shuffle below overwrites this slot, while its counts and fields are still
    // needed.
    const ClStroke hb = run.records[b];
    const int32_t countA = ha.workStrokes;
    const int32_t countB = hb.workStrokes;
    // Two lines that overlap, or a count running past the records, are refused before anything has
    // changed.
    if (countA <= 0 || countB <= 0 || a + countA > b || b + countB > run.n) {
        return REC_INVALID_ARGUMENT;
    }
    ClLineRecord& fa = ha.working;
    const ClLineRecord& fb = hb.working;
    const ClProfile pa = lineProfile(ha);
    const ClProfile pb = lineProfile(hb);
    const int32_t first = std::min(pa.first, pb.first);
    const int32_t rows = std::max(lastRowOf(pa), lastRowOf(pb)) - first + 1;
    // Covers the rows of both lines: 10 to 14 and 13 to 16 give first 10 and 7 rows. Both profiles
    // are added in without clearing it, so the memory has to arrive zeroed.
    auto* values = static_cast<int32_t*>(
        MemAllocFromHeapIdDir(&run.passHeap, nullptr, static_cast<uint32_t>(rows) * 4));
    if (values == nullptr) {
        LogWarning("Allocating an absorbed line's profile");
        return REC_OUT_OF_MEMORY;
    }
    for (const ClProfile* p : {&pa, &pb}) {
        for (int32_t k = 0; k < p->rows && p->values != nullptr; ++k) {
            values[p->first - first + k] += p->values[k];
        }
    }
    // Taken before fa.left changes, since the old left is part of it. Lines at 100 with width 50
    // and at 140 with width 30 end at 169 and give width 70.
    const int32_t rightEnd = std::max(fa.left + fa.width, fb.left + fb.width) - 1;
    fa.left = std::min(fa.left, fb.left);
    fa.width = rightEnd - fa.left + 1;
    const int64_t points = int64_t{fa.pointTotal} + fb.pointTotal;
    if (points > 0) {
        fa.meanx = static_cast<int32_t>(
            (int64_t{fa.meanx} * fa.pointTotal + int64_t{fb.meanx} * fb.pointTotal) / points);
        fa.meany = static_cast<int32_t>(
            (int64_t{fa.meany} * fa.pointTotal + int64_t{fb.meany} * fb.pointTotal) / points);
    }
    fa.pointTotal = static_cast<int32_t>(std::min<int64_t>(points, CL_MAX_INT));
    const int64_t mass = int64_t{fa.mass} + fb.mass;
    if (mass > 0) {
        // Averaged as an offset from the first common row: with first 10, centres 12 and 15 and
        // masses 30 and 10, 110 / 40 is cut to 2 and gives 12.
        fa.centre = static_cast<int32_t>(((int64_t{fa.centre} - first) * fa.mass +
                                          (int64_t{fb.centre} - first) * fb.mass) /
                                         mass) +
                    first;
    }
    fa.mass = static_cast<int32_t>(std::min<int64_t>(mass, CL_MAX_INT));
    fa.profile = {rows, first, values};

    // B's strokes directly after A's; what lay between follows them.
    int32_t out = 0;
    auto take = [&](int32_t from, int32_t count) {
        std::copy_n(run.handles + from, count, run.scratchHandles + out);
        std::copy_n(run.records + from, count, run.scratchRecords + out);
        out += count;
    };
    // With a = 0, countA = 3, b = 5 and countB = 2 the order becomes 0 1 2 5 6 3 4. Handles and
    // records move alike to stay parallel, and heads in between shift by countB, so indices held
    // by a caller go stale.
    take(a, countA);
    take(b, countB);
    take(a + countA, b - (a + countA));
    std::copy_n(run.scratchHandles, out, run.handles + a);
    std::copy_n(run.scratchRecords, out, run.records + a);
    ClStroke& head = run.records[a];
    const int32_t total = countA + countB;
    const int32_t merges = head.mergeCount + hb.mergeCount;
    for (int32_t s = 0; s < total; ++s) {
        ClStroke& r = run.records[a + s];
        // Only rank 0 marks a working head, so renumbering is what stops B's old head from
        // counting as a line.
        r.workRank = s;
        r.workBlock = head.workBlock;
        r.lineOrder = head.lineOrder;
        r.mergeCount = merges;
    }
    head.workStrokes = total;
    // The limits depend on all strokes of the joined line, so they can be taken only after the
    // records are in place.
    head.working.leftLimit = ClLeftLimit(&head, run.coreHeight, total, 0);
    head.working.rightLimit = ClRightLimit(&head, run.coreHeight, total, 0);
    return REC_SUCCESS;
}

int32_t ClAbsorbLines(ClRun& run, int32_t blockCount) {
    // Only lines of different blocks are ever joined, so a single block leaves nothing to do.
    if (blockCount <= 1) {
        return REC_SUCCESS;
    }
    const int32_t h = run.coreHeight;
    // Whether each grouping line was wide when first laid out.
    std::vector<bool> wideLine;
    for (int32_t i = 0; i < run.n; ++i) {
        const ClStroke& r = run.records[i];
        if (r.rank == 0) {
            if (r.groupLine >= wideLine.size()) {
                wideLine.resize(static_cast<size_t>(r.groupLine) + 1, false);
            }
            wideLine[r.groupLine] = wide(r.lineFields);
        }
    }
    auto wideOf = [&](uint16_t line) { return line < wideLine.size() && wideLine[line]; };
    bool small = false;
    for (;;) {
        // Rebuilt on every pass because a merge moves records. Each merge removes one head, and
        // small is switched on only once, so the loop ends.
        std::vector<int32_t> heads;
        std::vector<int64_t> inkOf(static_cast<size_t>(run.n), 0);  // by record, at heads
        for (int32_t i = 0; i < run.n; ++i) {
            if (run.records[i].workRank == 0) {
                heads.push_back(i);
                inkOf[static_cast<size_t>(i)] = profileSum(lineProfile(run.records[i]));
            }
        }
        int32_t best = 0;
        int32_t bestI = -1;
        int32_t bestJ = -1;
        int32_t runner = -1;
        int32_t runnerScore = 0;
        bool done = false;
        for (const int32_t i : heads) {
            const ClStroke& hi = run.records[i];
            const ClLineRecord& fi = hi.working;
            const bool narrowI = fi.width < 4 * h;
            // The second phase takes only marked heads on lines narrower than 4h as food.
            if (small && !(narrowI && (hi.m1 >= 1 || hi.m2 >= 1))) {
                continue;
            }
            std::set<std::pair<uint16_t, uint16_t>> linesI;
            for (int32_t s = 0; s < hi.workStrokes; ++s) {
                linesI.emplace(run.records[i + s].block, run.records[i + s].groupLine);
            }
            for (const int32_t j : heads) {
                const ClStroke& hj = run.records[j];
                const ClLineRecord& fj = hj.working;
                if (j == i || hj.workBlock == hi.workBlock) {
                    continue;
                }
                // In the first phase a lone marked stroke cannot take in another line, though it
                // can be food itself when it comes up as i.
                if (!small && hj.workStrokes == 1 && anyMark(hj)) {
                    continue;
                }
                // Each pair is met in both orders, so a wide and a narrow line are scored only
                // with the narrow one as food.
                if (wide(fi) && !wide(fj)) {
                    continue;
                }
                const ClProfile& pi = lineProfile(hi);
                const ClProfile& pj = lineProfile(hj);
                int32_t score = 0;
                if (small) {
                    // Small lines are matched by rows alone, each range stretched by h both ways,
                    // so that a mark just above or below a line still reaches it.
                    score = rangeOverlap(pi.first - h, lastRowOf(pi) + h, pj.first - h,
                                         lastRowOf(pj) + h);
                } else {
                    score = sharedPercent(pi, inkOf[static_cast<size_t>(i)], pj,
                                          inkOf[static_cast<size_t>(j)]);
                }
                if (score == 0) {
                    continue;
                }
                if (wide(fi) && wide(fj)) {
                    if (hi.mergeCount >= 2 || hj.mergeCount >= 2) {
                        bool clash = false;
                        for (int32_t s = 0; s < hj.workStrokes && !clash; ++s) {
                            const ClStroke& r = run.records[j + s];
                            for (const auto& [block, line] : linesI) {
                                if (block == r.block && (wideOf(line) || wideOf(r.groupLine))) {
                                    clash = true;
                                    break;
                                }
                            }
                        }
                        if (clash) {
                            continue;
                        }
                    }
                    // The bonus puts every wide pair that shares more than half its ink ahead of
                    // all other pairs, whose scores end at 100.
                    if (score >= 51) {
                        score += 100;
                    }
                }
                if (score > best) {
                    // The runner-up is kept only for the same food line: the old best moves down
                    // to it, and a best from another line clears it.
                    if (bestI == i) {
                        runner = bestJ;
                        runnerScore = best;
                    } else {
                        runner = -1;
                        runnerScore = 0;
                    }
                    best = score;
                    bestI = i;
                    bestJ = j;
                } else if (bestI == i && score > runnerScore) {
                    runner = j;
                    runnerScore = score;
                }
                // 100 percent plus the bonus cannot be beaten, so the search stops.
                if (score == 200) {
                    done = true;
                    break;
                }
            }
            if (done) {
                break;
            }
        }
        // The first phase needs a score of 50 to merge. When nothing reaches it, the second phase
        // starts and accepts any positive score; without one the work is done.
        if (best < 50 && !(small && best >= 1)) {
            if (small) {
                return REC_SUCCESS;
            }
            small = true;
            continue;
        }
        int32_t chosen = bestJ;
        const ClStroke& food = run.records[bestI];
        const bool markedSingle = food.workStrokes == 1 && !wide(food.working) && anyMark(food);
        // The runner-up gets a chance only on a tie, or when the food is a single narrow marked
        // stroke, for which the scores alone are a weak guide.
        if (best >= 50 && runnerScore > 0 && runner >= 0 && (markedSingle || runnerScore == best)) {
            if (small) {
                const int32_t before = food.index - 1;
                const ClStroke& hr = run.records[runner];
                for (int32_t s = 0; s < hr.workStrokes; ++s) {
                    // Takes the line holding the stroke whose index comes just before the food's
                    // own.
                    if (run.records[runner + s].index == before) {
                        chosen = runner;
                        break;
                    }
                }
            } else {
                const int32_t ic = food.working.centre;
                const int32_t bc = run.records[bestJ].working.centre;
                const int32_t rc = run.records[runner].working.centre;
                // If the best line lies above the food, the runner-up wins by lying below it or by
                // being nearer above: centres 100, 130 and 60 pick the 60. If the best lies level
                // or below, the runner-up must also be level or below and nearer: 100, 80 and 90
                // pick the 90, while 105 would not be taken.
                if (ic < bc) {
                    if (rc < ic || rc - ic < bc - ic) {
                        chosen = runner;
                    }
                } else if (ic >= rc && ic - rc < ic - bc) {
                    chosen = runner;
                }
            }
        }
        // The references into the records taken above no longer describe the same lines after this
        // call.
        if (const int32_t status = ClMergeWholeLines(run, bestI, chosen); status != REC_SUCCESS) {
            return status;
        }
    }
}

}  // namespace zoq::rec::cluster
