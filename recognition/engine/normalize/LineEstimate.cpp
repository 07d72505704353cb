/*
 * Finds four horizontal lines for a handwritten word and scales the word by the height between the
 * middle two. searchLines turns the strokes into smoothed x and y ink profiles, and LineFinder
 * reads the lines off the y profile as offsets from the smallest y. magnify blends them with the
 * memory carried from word to word, while the strokes still have their input coordinates.
 * NewEstimateLSBL then rescales the strokes in place or, in mode 's', lets writePieces cut copies
 * at gaps in the x profile and write them out. SetPruneMask judges the rescaled boxes, so it comes
 * last.
 */
#include "recognition/engine/normalize/LineEstimate.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <new>
#include <string_view>
#include <vector>

#include "recognition/engine/common/CharClass.h"
#include "recognition/engine/common/Log.h"
#include "recognition/engine/normalize/Normalize.h"

namespace {

using Sums = std::vector<int64_t>;

// Per-character weights of the tall-letter score.
struct LetterWeights {
    // Characters listed in no set, such as the space, keep weight 0 in both tables.
    std::array<uint8_t, 256> tall{};
    std::array<uint8_t, 256> size{};

    LetterWeights() {
        set(tall, "!#%&'()/1236?@GIJLS\\^`bdfhkl{|}", 1);
        set(tall, "\"$0457890ABCDEFHKOPQRTUVWXYZ[]", 2);
        set(tall, "N", 3);
        set(tall, "M", 4);
        set(size, "!#%&()/13479?@FGIJPSTY\\cfijlrt{|}", 1);
        set(size, "$025680ABCDEHKLMORUVXZ[]abdeghknopqsuvxyz", 2);
        set(size, "NQWmw", 3);
        // Accented letters: capitals stand as tall as their base letters,
        // small letters gain the accent's height.
        for (int c = 0xC0; c <= 0xFF; ++c) {
            // In Latin-1 these two codes are the multiplication and division signs, not letters,
            // so they stay at 0.
            if (c == 0xD7 || c == 0xF7) {
                continue;
            }
            tall[size_t(c)] = c < 0xDF ? 2 : 1;
            size[size_t(c)] = 2;
        }
    }
    static void set(std::array<uint8_t, 256>& table, std::string_view chars, uint8_t weight) {
        for (const char c : chars) {
            // The cast keeps codes from 0x80 up from becoming negative indexes where char is
            // signed.
            table[static_cast<uint8_t>(c)] = weight;
        }
    }
};

// Sum of values[a..b] from a prefix-sum array (prefix[i] = sum of the first i).
int64_t rangeSum(const Sums& prefix, int64_t a, int64_t b) {
    if (b < a) {
        return 0;
    }
    return prefix[size_t(b + 1)] - prefix[size_t(a)];
}

Sums prefixOf(const Sums& values) {
    Sums prefix(values.size() + 1, 0);
    for (size_t i = 0; i < values.size(); ++i) {
        prefix[i + 1] = prefix[i] + values[i];
    }
    return prefix;
}

// 100 x the mean of the 2k + 1 cells around each i, the ends copying the
// nearest computed value.
Sums smooth(const Sums& hist, int64_t k) {
    const auto n = static_cast<int64_t>(hist.size());
    Sums out(hist.size(), 0);
    const Sums prefix = prefixOf(hist);
    // With fewer than 2k + 1 cells no window fits and the profile stays all zero; writePieces
    // takes such an x profile as no ink.
    if (n - k - 1 < k) {
        return out;
    }
    for (int64_t i = k; i <= n - k - 1; ++i) {
        // Multiplying by 100 first keeps two decimals through the integer division: cells 1, 2, 4
        // with k = 1 give 700 / 3 = 233, which is then copied to both ends.
        out[size_t(i)] = 100 * rangeSum(prefix, i - k, i + k) / (2 * k + 1);
    }
    for (int64_t i = 0; i < k; ++i) {
        out[size_t(i)] = out[size_t(k)];
        out[size_t(n - 1 - i)] = out[size_t(n - k - 1)];
    }
    return out;
}

// Mean of the k cells after i minus the mean of the k cells before it, so a positive value means
// ink growing with y. The k cells at either end stay 0.
Sums slopes(const Sums& smoothed, int64_t k) {
    const auto n = static_cast<int64_t>(smoothed.size());
    Sums out(smoothed.size(), 0);
    const Sums prefix = prefixOf(smoothed);
    for (int64_t i = k; i <= n - k - 1; ++i) {
        out[size_t(i)] = (rangeSum(prefix, i + 1, i + k) - rangeSum(prefix, i - k, i - 1)) / k;
    }
    return out;
}

// The starting limits are inverted so that the first point replaces them. Check points before
// forming xmax - xmin, which would overflow on an empty box.
struct Box {
    int64_t xmin = INT64_MAX;
    int64_t ymin = INT64_MAX;
    int64_t xmax = INT64_MIN;
    int64_t ymax = INT64_MIN;
    int64_t points = 0;
};

Box boxOf(const StrokeRecord* strokes, int32_t count) {
    Box box;
    for (int32_t s = 0; s < count; ++s) {
        for (uint32_t i = 0; i < strokes[s].pointCount; ++i) {
            const int64_t x = strokes[s].points[size_t{2} * i];
            const int64_t y = strokes[s].points[2 * i + 1];
            box.xmin = std::min(box.xmin, x);
            box.xmax = std::max(box.xmax, x);
            box.ymin = std::min(box.ymin, y);
            box.ymax = std::max(box.ymax, y);
        }
        box.points += strokes[s].pointCount;
    }
    return box;
}

// Spreads `weight` over the cells from `from` toward `to`, `to` excluded, as
// a difference array; all of it on `from` when they are the same cell.
void spread(Sums& diff, int64_t from, int64_t to, int64_t weight) {
    if (from == to) {
        diff[size_t(from)] += weight;
        diff[size_t(from + 1)] -= weight;
        return;
    }
    // The end cell is left out because the next segment, or the stroke's last point, fills it.
    // From 2 to 5 with weight 60, cells 2, 3 and 4 get 20 each; from 5 to 2 it is cells 5, 4 and
    // 3.
    const int64_t share = weight / std::llabs(to - from);
    const int64_t lo = from < to ? from : to + 1;
    const int64_t hi = from < to ? to - 1 : from;
    diff[size_t(lo)] += share;
    diff[size_t(hi + 1)] -= share;
}

struct Histograms {
    Sums y;
    Sums x;
};

// A stroke made mostly of points high in the word (a bar, an accent) stays
// out of the profiles while what is left out is under a sixth of the points.
std::vector<bool> strokesProfiled(const StrokeRecord* strokes, int32_t count, const Box& box,
                                  int64_t H) {
    std::vector<bool> profiled(size_t(count), true);
    const int64_t high = box.ymin + (2 * H - 2) / 3;
    int64_t leftOut = 0;
    // Going backwards gives the last strokes in the array the first claim on the allowance. In a
    // word of 60 points, fewer than 10 may be left out in total.
    for (int32_t s = count - 1; s >= 0; --s) {
        const StrokeRecord& stroke = strokes[s];
        int64_t above = 0;
        for (uint32_t i = 0; i < stroke.pointCount; ++i) {
            above += stroke.points[2 * i + 1] > high;
        }
        const int64_t below = stroke.pointCount - above;
        if (above > 4 * below && (leftOut + stroke.pointCount) * 6 < box.points) {
            leftOut += stroke.pointCount;
            profiled[size_t(s)] = false;
        }
    }
    return profiled;
}

// The mean length of the segments the profiles take in; 0 when none has a
// length.
double meanSegmentLength(const StrokeRecord* strokes, int32_t count,
                         const std::vector<bool>& profiled) {
    double total = 0.0;
    int64_t segments = 0;
    for (int32_t s = 0; s < count; ++s) {
        const StrokeRecord& stroke = strokes[s];
        for (uint32_t i = 0; profiled[size_t(s)] && i + 1 < stroke.pointCount; ++i) {
            const int32_t* p = stroke.points + size_t{2} * i;
            // histograms passes over segments by the same test, so the mean covers exactly the
            // segments that are weighted there. Change both together.
            if (i > 0 && p[0] == p[-2] && p[1] == p[-1]) {
                continue;
            }
            total += std::hypot(double(p[2] - p[0]), double(p[3] - p[1]));
            ++segments;
        }
    }
    return segments > 0 ? total / double(segments) : 0.0;
}

// Each segment adds to the y profile in proportion to its length, so that
// a pen slowing down (its points crowding) does not pull the lines towards
// where it slowed; evenly spaced points weigh as they always did.
Histograms histograms(const StrokeRecord* strokes, int32_t count, const Box& box, int64_t H,
                      int64_t W) {
    // The spare cells let spread close a range that ends in the top cell, which writes at index H
    // or W.
    Sums dy(size_t(H + 2), 0);
    Sums dx(size_t(W + 2), 0);
    const std::vector<bool> profiled = strokesProfiled(strokes, count, box, H);
    const double meanLength = meanSegmentLength(strokes, count, profiled);
    for (int32_t s = count - 1; s >= 0; --s) {
        if (!profiled[size_t(s)]) {
            continue;
        }
        const StrokeRecord& stroke = strokes[s];
        for (uint32_t i = 0; i < stroke.pointCount; ++i) {
            const int32_t* p = stroke.points + size_t{2} * i;
            const int64_t cy = p[1] - box.ymin;
            const int64_t cx = p[0] - box.xmin;
            if (i + 1 == stroke.pointCount) {
                spread(dy, cy, cy, 20 * H);
                spread(dx, cx, cx, 20 * W);
                continue;
            }
            if (i > 0 && p[0] == p[-2] && p[1] == p[-1]) {
                continue;
            }
            const double length = std::hypot(double(p[2] - p[0]), double(p[3] - p[1]));
            // A segment of mean length gets 20 H in all: with H = 40 and a mean of 5, a segment of
            // length 10 gets 1600. If no segment has a length, each gets 20 H.
            const int64_t weight =
                meanLength > 0.0 ? std::llround(double(20 * H) * length / meanLength) : 20 * H;
            spread(dy, cy, p[3] - box.ymin, weight);
            // A segment spans at most W - 1 columns, so each column it covers gets at least 20. A
            // zero column therefore means that no profiled ink passes there, which the cut in
            // writePieces relies on.
            spread(dx, cx, p[2] - box.xmin, 20 * W);
        }
    }
    Histograms out{Sums(size_t(H), 0), Sums(size_t(W), 0)};
    int64_t run = 0;
    for (int64_t i = 0; i < H; ++i) {
        out.y[size_t(i)] = run += dy[size_t(i)];
    }
    run = 0;
    for (int64_t i = 0; i < W; ++i) {
        out.x[size_t(i)] = run += dx[size_t(i)];
    }
    return out;
}

// The line search on the smoothed y profile.
struct LineFinder {
    // S and slope are references, so the vectors passed in must outlive the finder; searchLines
    // holds them as locals beside it.
    const Sums& S;
    const Sums& slope;
    Sums prefix;
    int64_t H;
    int64_t k;
    int64_t M = 0;
    int64_t L[4] = {0, 0, 0, 0};
    bool split = false;

    LineFinder(const Sums& s, const Sums& sl, int64_t h, int64_t kk)
        : S(s), slope(sl), prefix(prefixOf(s)), H(h), k(kk) {}

    int64_t sum(int64_t a, int64_t b) const {
        return rangeSum(prefix, std::max<int64_t>(a, 0), std::min(b, H - 1));
    }

    // Places L1 and L2, the lower and upper edge of the core band, while L[0] and L[3] stay at the
    // bottom and top of the word. The first guesses are the steepest edges around the peak, and
    // each later step corrects them by where the ink lies, so the order matters. split tells the
    // caller that L2 was widened for tall letters and the band must be halved.
    void run(uint8_t upperCaseOnly, char marrinMode, char engineMode, const char* label) {
        L[0] = 0;
        L[1] = 0;
        L[2] = L[3] = H - 1;
        M = sum(0, H - 1) / H;
        if (H < 4) {
            return;
        }
        const int64_t e = H - k - 1;
        int64_t mx = S[size_t(k)];
        int64_t imx = k;
        int64_t mn = S[size_t(k)];
        for (int64_t i = k; i <= e; ++i) {
            if (S[size_t(i)] > mx) {
                mx = S[size_t(i)];
                imx = i;
            }
            mn = std::min(mn, S[size_t(i)]);
        }
        // A mean under one and a half times the minimum shows no distinct band: with a minimum of
        // 100, a mean of 140 is flat and 150 is not.
        const bool flat = 2 * M < 3 * mn;
        int64_t& L1 = L[1];
        int64_t& L2 = L[2];
        const int64_t L3 = L[3];
        // c. steepest fall above the peak, steepest rise below it
        L2 = imx;
        for (int64_t i = imx; i <= e; ++i) {
            // Ties go to the later cell, so of equally steep falls the one farthest from the peak
            // is taken.
            if (slope[size_t(i)] <= slope[size_t(L2)]) {
                L2 = i;
            }
        }
        L1 = k;
        for (int64_t i = k; i <= imx; ++i) {
            if (slope[size_t(i)] >= slope[size_t(L1)]) {
                L1 = i;
            }
        }
        // d.
        while (L1 >= 1 && sum(L1 + 1, H - 1) < sum(0, L1 - 1)) {
            --L1;
        }
        // e.
        bool lowAbove = false;
        // Unless some cell above L2 is both under 40 % of the peak and under the mean, there is no
        // separate upper zone and the core reaches the top.
        for (int64_t i = L2 + 1; i < H; ++i) {
            lowAbove = lowAbove || (5 * S[size_t(i)] < 2 * mx && S[size_t(i)] < M);
        }
        if (!lowAbove || flat) {
            L2 = L3;
        }
        // f.
        while (L2 < e && !(S[size_t(L2)] <= M || S[size_t(L2)] <= mx / 5)) {
            ++L2;
        }
        L2 = std::max(L2, 2 * H / 5);
        // g.
        while (L1 > k && !(S[size_t(L1)] <= M || S[size_t(L1)] <= mx / 5)) {
            --L1;
        }
        // h.
        while (L1 > 1) {
            const int64_t mean = sum(0, L1 - 1) / L1;
            if (mean >= mx / 2 || mean >= M || flat) {
                L1 = 0;
                break;
            }
            if (L1 <= L3 / 8) {
                break;
            }
            int64_t i = L1 - 1;
            while (i >= 0 && S[size_t(i)] < M) {
                --i;
            }
            if (i < 1) {
                break;
            }
            --i;
            while (i > 0 && S[size_t(i)] >= M) {
                --i;
            }
            L1 = i;
            if (L1 < 2) {
                break;
            }
        }
        // i.
        bool highTail = true;
        bool strongTail = false;
        // smooth copied cell e into these cells, so the question is whether the profile is still
        // high where it stops. Mode 's' also asks for more than 80 % of the peak.
        for (int64_t i = e + 1; i < H; ++i) {
            highTail = highTail && 2 * S[size_t(i)] >= mx && S[size_t(i)] >= M;
            strongTail = strongTail || 5 * S[size_t(i)] > 4 * mx;
        }
        if ((highTail && !(marrinMode == 's' && !strongTail)) || flat) {
            L2 = L3;
        }
        // j.
        while (L2 < L3 && sum(L2 + 1, H - 1) > sum(L1, L2)) {
            ++L2;
        }
        // k.
        if (L1 > L2 || std::llabs(mx - mn) < 2 * mn) {
            L2 = L3;
            L1 = 0;
        }
        if (upperCaseOnly == 0) {
            // l.
            if ((engineMode != 'o' && engineMode != 't') || marrin::tallLetterScore(label) < 36) {
                return;
            }
            // The band is doubled upwards, 10 to 20 becoming 10 to 30, and then raised until the
            // ink above it is at most a fifth of the ink above L1. NewEstimateLSBL later takes the
            // midpoint.
            L2 = 2 * L2 - L1 < L3 ? 2 * L2 - L1 : L3;
            while (L2 < L3 && sum(L1 + 1, H - 1) < 5 * sum(L2 + 1, H - 1)) {
                ++L2;
            }
            split = true;
            return;
        }
        // m. widen the core band until it holds 90 % of the ink
        const int64_t total = sum(0, H - 1);
        // The line standing in more ink moves outwards first, L2 on a tie. Because the loop stops
        // once both are at the ends, one of them can still move in each pass.
        while (!(L1 == 0 && L2 == L3) && 10 * (sum(0, L1) + sum(L2, H - 1)) > total) {
            if (S[size_t(L2)] < S[size_t(L1)]) {
                if (L1 == 0) {
                    ++L2;
                } else {
                    --L1;
                }
            } else if (L2 == L3) {
                --L1;
            } else {
                ++L2;
            }
        }
        split = true;
    }
};

struct BandCounts {
    int64_t count[4] = {0, 0, 0, 0};
};

BandCounts bandCounts(const StrokeRecord* strokes, int32_t count, int64_t ymin, const int64_t* L) {
    BandCounts bands;
    for (int32_t s = 0; s < count; ++s) {
        for (uint32_t i = 0; i < strokes[s].pointCount; ++i) {
            const int64_t dy = strokes[s].points[2 * i + 1] - ymin;
            for (int j = 0; j < 4; ++j) {
                if (L[j] >= dy) {
                    ++bands.count[j];
                    break;
                }
            }
        }
    }
    return bands;
}

int32_t clamp32(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// The magnification from the word's lines and the remembered ones, with the
// line memory brought up to date.
int64_t magnify(const LsblArgs& a, const Box& box, int64_t* L) {
    int32_t* lines = a.memory->lines;
    int32_t* weights = a.memory->weights;
    int32_t& coreHeight = a.memory->coreHeight;
    int32_t& endX = a.memory->endX;
    const int64_t ell = coreHeight;
    const bool hasBaseline = weights[1] != 0;
    // A word starting more than one core height to the left of the previous end does not continue
    // it. endX refers into the memory, so this must be read before the update below.
    const bool byStartX = !(hasBaseline && box.xmin + ell >= endX);
    const bool continuing =
        !byStartX && !(box.ymin > std::max<int64_t>(int64_t{lines[1]} + 2 * ell, lines[3])) &&
        !(box.ymax < std::min<int64_t>(lines[0], int64_t{lines[1]} - ell));
    endX = clamp32(box.xmax);

    bool copied = false;
    // A small low piece, a comma for instance, says little about line height, so the remembered
    // lines replace its own, made relative to this box.
    if (continuing && a.count <= 3 && L[3] < 3 * ell / 5 && box.ymax < lines[1] + ell / 3) {
        for (int j = 1; j < 4; ++j) {
            L[j] = std::max(int64_t{lines[j]} - box.ymin, L[0]);
        }
        copied = true;
    }
    BandCounts bands = bandCounts(a.strokes, a.count, box.ymin, L);
    int64_t o = L[2] - L[1];
    bool averaged = false;
    if (a.engineMode != 'o' && hasBaseline && L[3] == L[2] && !copied) {
        // No upper zone was found, so u may be the core alone or core and tall letters together.
        // With ell = 25, u = 60 is read as two halves of 30. With ell = 40, u = 30 gets an upper
        // zone of 30 added, while u = 60 keeps the remembered 40 as o.
        const int64_t u = L[3] - L[1];
        if (ell < u / 2 || a.upperCaseOnly != 0) {
            L[2] = L[1] + u / 2;
            o = L[2] - L[1];
        } else if (u < ell) {
            L[3] = L[2] + u;
            o = L[2] - L[1];
        } else {
            averaged = true;
            L[2] = L[1] + (u + 3 * ell / 2) / 2;
            L[3] = std::max(L[3], L[2]);
            o = ell;
        }
        // The lines have moved, so the counts used as weights below must be taken again.
        bands = bandCounts(a.strokes, a.count, box.ymin, L);
    }
    bool restart = false;
    if (a.engineMode != 'o' && hasBaseline) {
        // The memory fills the evidence up to 300 points: c = 100 with a large stored weight gives
        // w = 200, so ell = 40 and o = 70 blend to 15000 / 300 = 50.
        const int64_t c = std::min<int64_t>(bands.count[2], 300);
        const int64_t w = std::min<int64_t>(300 - c, weights[1]);
        // A core more than twice the remembered one, in a word this tall, is taken as a change of
        // size; averaging would only mix the two.
        if (o > 2 * ell && (L[3] == L[2] || L[3] - L[1] > 3 * ell)) {
            restart = true;
        } else if (c + w != 0) {
            o = (w * ell + c * o) / (c + w);
        }
    }
    // A word whose core shrank to nothing keeps its size.
    const int64_t magnification = o > 0 ? 51200 / o : 1024;

    // bands is captured by reference, so the counts are those of the final lines. The cap of 3000
    // keeps the memory light enough for later words to move it.
    auto setFromWord = [&] {
        for (int j = 0; j < 4; ++j) {
            lines[j] = clamp32(box.ymin + L[j]);
            weights[j] = clamp32(std::min<int64_t>(bands.count[j], 3000));
        }
    };
    if (!hasBaseline) {
        coreHeight = clamp32(o);
        setFromWord();
    } else if (bands.count[2] == 0) {
        coreHeight = clamp32(o);
    } else if (restart) {
        if (!averaged) {
            coreHeight = clamp32(o);
        }
        setFromWord();
    } else if (averaged) {
        if (byStartX) {
            setFromWord();
            // With no weight, this top line has no say in the next blend, and a word with points
            // in that band replaces it outright.
            weights[3] = 0;
        }
    } else {
        const int64_t c2 = bands.count[2];
        const int64_t w2 = weights[1];
        const int64_t newEll = (o * c2 + w2 * ell) / (w2 + c2);
        coreHeight = clamp32(newEll);
        if (continuing) {
            // A word whose baseline strays further than this still updates the core height, but
            // not the lines.
            if (std::llabs(int64_t{lines[1]} - (box.ymin + L[1])) <= 3 * newEll / 2) {
                for (int j = 0; j < 4; ++j) {
                    const int64_t w = weights[j];
                    const int64_t c = bands.count[j];
                    // The average is taken relative to the box: with ymin = 100, an L of 10 from
                    // 50 points and a stored 120 of weight 150 give 100 + 3500 / 200 = 117.
                    if (w + c > 0) {
                        lines[j] =
                            clamp32(box.ymin + (L[j] * c + (lines[j] - box.ymin) * w) / (w + c));
                        weights[j] = clamp32(std::min<int64_t>(w + c, 3000));
                    }
                }
            }
        } else if (byStartX) {
            setFromWord();
        }
    }
    return magnification;
}

}  // namespace

namespace marrin {

// Tall weight as a percentage of size weight: "Hill" gives 4 / 5, so 80, and "dog" gives 1 / 6, so
// 16. A missing label, or one of unlisted characters only, scores 200 and so passes as tall.
int32_t tallLetterScore(const char* label) {
    static const LetterWeights weights;
    if (label == nullptr || *label == '\0') {
        return 200;
    }
    int64_t tall = 0;
    int64_t size = 0;
    for (const char* c = label; *c != '\0'; ++c) {
        tall += weights.tall[static_cast<uint8_t>(*c)];
        size += weights.size[static_cast<uint8_t>(*c)];
    }
    return size == 0 ? 200 : static_cast<int32_t>(tall * 100 / size);
}

LineSearch searchLines(const StrokeRecord* strokes, int32_t count, uint8_t upperCaseOnly,
                       char marrinMode, char engineMode, const char* label,
                       std::vector<int64_t>* profile) {
    const Box box = boxOf(strokes, count);
    LineSearch result{{0, 0, 0, 0}, false, {}};
    if (box.points == 0 || box.xmax - box.xmin > LSBL_MAX_EXTENT ||
        box.ymax - box.ymin > LSBL_MAX_EXTENT) {
        return result;
    }
    const int64_t H = box.ymax - box.ymin + 1;
    const int64_t W = box.xmax - box.xmin + 1;
    const Histograms hist = histograms(strokes, count, box, H, W);
    // The smoothing radius follows the height: 60 gives 4, 14 gives 2, and anything below 14 gives
    // 1, since slopes divides by k.
    const int64_t k = std::max<int64_t>(H >= 30 ? H / 15 : H / 7, 1);
    const Sums ySmooth = smooth(hist.y, k);
    const Sums ySlope = slopes(ySmooth, k);
    LineFinder finder(ySmooth, ySlope, H, k);
    finder.run(upperCaseOnly, marrinMode, engineMode, label);
    for (int j = 0; j < 4; ++j) {
        result.lines[j] = static_cast<int32_t>(finder.L[j]);
    }
    result.split = finder.split;
    if (profile != nullptr) {
        *profile = ySmooth;
    }
    int64_t kx = marrinMode == 's' ? 15 : (k < 4 ? 8 : k);
    kx = std::max<int64_t>(std::min({kx, W, H}), 1);
    result.xProfile = smooth(hist.x, kx);
    return result;
}

// Splits at spaces and before each punctuation character; what follows the punctuation joins its
// token. A label of one token is instead cut into characters, so "to be" gives two tokens and
// "cat" gives three.
std::vector<std::string> labelTokens(const char* label) {
    std::vector<std::string> tokens;
    bool inToken = false;
    for (const char* c = label != nullptr ? label : ""; *c != '\0'; ++c) {
        const int code = static_cast<uint8_t>(*c);
        if (*c == ' ') {
            inToken = false;
            continue;
        }
        if (!inToken || CharIsPunct(code)) {
            tokens.emplace_back();
            inToken = true;
        }
        tokens.back().push_back(*c);
    }
    if (tokens.size() == 1 && tokens[0].size() > 1) {
        const std::string word = tokens[0];
        tokens.clear();
        for (const char c : word) {
            tokens.emplace_back(1, c);
        }
    }
    return tokens;
}

// Writes only when the cut agrees with the label: there must be as many segments as tokens, and
// each segment must hold the first point of some stroke. Otherwise it returns success with nothing
// written. Scaling is done on copies, so the caller's strokes stay as they are.
int32_t writePieces(const LsblArgs& a, const LineSearch& found, int64_t xmin, int64_t ymin,
                    int64_t magnification) {
    const std::vector<int64_t>& profile = found.xProfile;
    std::vector<int64_t> bounds;
    const auto width = static_cast<int64_t>(profile.size());
    int64_t first = 0;
    while (first < width && profile[size_t(first)] == 0) {
        ++first;
    }
    if (first == width || a.count <= 0 || a.stream == nullptr) {
        return REC_SUCCESS;  // no ink or nowhere to write: the cut is spoiled
    }
    bounds.push_back(first);
    // A segment ends where ink stops, and the gap belongs to the next one: 0, 5, 5, 0, 0, 7, 7
    // gives the bounds 1, 3, 7. Once 45 bounds are reached, width is not added and later columns
    // belong to no segment.
    for (int64_t i = first + 1; i < width && bounds.size() < 45; ++i) {
        if (profile[size_t(i)] == 0 && profile[size_t(i - 1)] != 0) {
            bounds.push_back(i);
        }
    }
    if (bounds.size() < 45) {
        bounds.push_back(width);
    }
    const size_t segments = bounds.size() - 1;
    std::vector<int32_t> owner(size_t(a.count), -1);
    std::vector<int32_t> members(segments, 0);
    for (int32_t s = 0; s < a.count; ++s) {
        if (a.strokes[s].pointCount == 0) {
            continue;
        }
        // Only the first point decides, so a stroke that crosses a gap stays whole. One starting
        // outside the segments keeps owner -1 and goes into no piece.
        const int64_t x = a.strokes[s].points[0] - xmin;
        for (size_t g = 0; g < segments; ++g) {
            if (bounds[g] <= x && x < bounds[g + 1]) {
                owner[size_t(s)] = int32_t(g);
                ++members[g];
                break;
            }
        }
    }
    const std::vector<std::string> tokens = labelTokens(a.label);
    if (tokens.size() != segments ||
        std::any_of(members.begin(), members.end(), [](int32_t m) { return m == 0; })) {
        return REC_SUCCESS;
    }
    const int32_t base = a.word->refLine[1];
    for (size_t g = 0; g < segments; ++g) {
        std::vector<StrokeRecord> piece;
        // A deque does not move its elements as it grows at the end, so the buffers that piece
        // points into stay valid until the write.
        std::deque<std::vector<int32_t>> points;
        int64_t pieceXmin = INT64_MAX;
        for (int32_t s = 0; s < a.count; ++s) {
            if (owner[size_t(s)] != int32_t(g)) {
                continue;
            }
            // The left edge over all strokes of the piece must be known before any x is shifted,
            // hence two passes with the same filter and order.
            const StrokeRecord& from = a.strokes[s];
            for (uint32_t i = 0; i < from.pointCount; ++i) {
                pieceXmin = std::min<int64_t>(pieceXmin, from.points[size_t{2} * i]);
            }
            piece.push_back(from);
        }
        size_t k = 0;
        for (int32_t s = 0; s < a.count; ++s) {
            if (owner[size_t(s)] != int32_t(g)) {
                continue;
            }
            const StrokeRecord& from = a.strokes[s];
            auto& moved = points.emplace_back(size_t(from.pointCount) * 2);
            for (uint32_t i = 0; i < from.pointCount; ++i) {
                moved[size_t{2} * i] =
                    clamp32((from.points[size_t{2} * i] - pieceXmin) * magnification / 1024);
                moved[2 * i + 1] = clamp32((from.points[2 * i + 1] - ymin - found.lines[1]) *
                                           magnification / 1024);
            }
            StrokeRecord& to = piece[k++];
            to.points = moved.data();
            to.lineSpace = 100;
            to.baseLine = 0;
            if (to.pointCount > 0) {
                to.minX = to.maxX = moved[0];
                to.minY = to.maxY = moved[1];
                for (uint32_t i = 1; i < to.pointCount; ++i) {
                    to.minX = std::min(to.minX, moved[size_t{2} * i]);
                    to.maxX = std::max(to.maxX, moved[size_t{2} * i]);
                    to.minY = std::min(to.minY, moved[2 * i + 1]);
                    to.maxY = std::max(to.maxY, moved[2 * i + 1]);
                }
            }
        }
        StrokeInfo header{};
        header.strokeCount = a.word->strokeCount;
        header.resolution = a.word->resolution;
        header.samplingRate = a.word->samplingRate;
        header.lineSpace = 100;
        header.baseLine = 0;
        for (int j = 0; j < 4; ++j) {
            header.refLine[j] = a.word->refLine[j] - base;
        }
        // A failed write ends the loop with its status; pieces handed over before it are not taken
        // back here.
        if (int32_t status = NZWriteNormalizedStrokes(&header, tokens[g].c_str(), piece.data(),
                                                      int32_t(piece.size()), a.stream, nullptr,
                                                      nullptr, nullptr, true);
            status != REC_SUCCESS) {
            return status;
        }
    }
    return REC_SUCCESS;
}

}  // namespace marrin

// The arguments and extents are checked before anything is changed, and searchLines only reads, so
// an error up to that point leaves strokes, word and line memory as they were.
int32_t NewEstimateLSBL(const LsblArgs* args) {
    if (args == nullptr || args->word == nullptr || args->memory == nullptr ||
        (args->count > 0 && args->strokes == nullptr)) {
        return REC_INVALID_ARGUMENT;
    }
    const LsblArgs& a = *args;
    if (a.count <= 0) {
        return REC_SUCCESS;
    }
    for (int32_t s = 0; s < a.count; ++s) {
        if (a.strokes[s].pointCount > 0 && a.strokes[s].points == nullptr) {
            return REC_INVALID_ARGUMENT;
        }
    }
    const Box box = boxOf(a.strokes, a.count);
    if (box.points == 0) {
        return REC_SUCCESS;
    }
    if (box.xmax - box.xmin > LSBL_MAX_EXTENT || box.ymax - box.ymin > LSBL_MAX_EXTENT) {
        return REC_INVALID_ARGUMENT;
    }
    int64_t L[4] = {0, 0, 0, 0};
    bool split = false;
    marrin::LineSearch found{};
    try {
        found = marrin::searchLines(a.strokes, a.count, a.upperCaseOnly, a.marrinMode, a.engineMode,
                                    a.label, nullptr);
        std::copy(std::begin(found.lines), std::end(found.lines), L);
        split = found.split;
    } catch (const std::bad_alloc&) {
        LogWarning("Allocating S32 array for Y histogram in Normalization");
        return REC_OUT_OF_MEMORY;
    }

    // The scale is in 1024ths. magnify returns 51200 / o, so a core of 50 units gives 1024, the
    // size unchanged, and one of 100 gives 512.
    int64_t magnification = 1024;
    // A word only one cell high also has all lines at 0; it keeps the scale of 1024 and leaves
    // refLine and the line memory alone.
    if (L[0] != 0 || L[1] != 0 || L[2] != 0 || L[3] != 0) {
        if (split) {
            L[2] = (L[1] + L[2]) / 2;
        }
        magnification = magnify(a, box, L);
        if (a.marrinMode != 's') {
            magnification = magnification * 947 / 1024;
        }
        for (int j = 0; j < 4; ++j) {
            // refLine is measured from the bottom of the box, but the points from L[1]: with L[1]
            // = 20 and a scale of 512, refLine[1] is 10 while a point on that line gets y = 0.
            a.word->refLine[j] = clamp32(L[j] * magnification / 1024);
        }
    }
    if (a.magnification != nullptr) {
        *a.magnification = clamp32(magnification);
    }
    if (a.marrinMode == 's') {
        // writePieces reads the baseline from found, and magnify may have replaced L[1] with a
        // remembered line.
        found.lines[1] = static_cast<int32_t>(L[1]);
        try {
            return marrin::writePieces(a, found, box.xmin, box.ymin, magnification);
        } catch (const std::bad_alloc&) {
            LogWarning("Out of memory for broken up stroke pointer array");
            return REC_OUT_OF_MEMORY;
        }
    }
    for (int32_t s = 0; s < a.count; ++s) {
        StrokeRecord& stroke = a.strokes[s];
        int64_t x0 = INT64_MAX, y0 = INT64_MAX, x1 = INT64_MIN, y1 = INT64_MIN;
        for (uint32_t i = 0; i < stroke.pointCount; ++i) {
            int32_t* p = stroke.points + size_t{2} * i;
            p[0] = clamp32((p[0] - box.xmin) * magnification / 1024);
            p[1] = clamp32((p[1] - box.ymin - L[1]) * magnification / 1024);
            x0 = std::min<int64_t>(x0, p[0]);
            x1 = std::max<int64_t>(x1, p[0]);
            y0 = std::min<int64_t>(y0, p[1]);
            y1 = std::max<int64_t>(y1, p[1]);
        }
        if (stroke.pointCount > 0) {
            stroke.minX = clamp32(x0);
            stroke.minY = clamp32(y0);
            stroke.maxX = clamp32(x1);
            stroke.maxY = clamp32(y1);
        }
        stroke.lineSpace = 100;
        stroke.baseLine = 0;
    }
    a.word->lineSpace = 100;
    a.word->baseLine = 0;
    if (a.pruneMask != nullptr && a.realStrokes != nullptr) {
        return SetPruneMask(a.strokes, a.count, a.realStrokes, a.pruneMask);
    }
    return REC_SUCCESS;
}

// Marks each stroke as real (1) or as a delayed mark such as a bar or dot (0) and sums the marks
// up as bits. The first stroke counts as real without a test. As called from NewEstimateLSBL, the
// limits apply to rescaled boxes with the baseline at y = 0.
int32_t SetPruneMask(const StrokeRecord* strokes, int32_t count, int16_t* realStrokes,
                     uint32_t* mask) {
    if (strokes == nullptr || realStrokes == nullptr || mask == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    int32_t crossbars = 0;
    int32_t dots = 0;
    int32_t delayed = 0;
    int32_t lastReal = 0;
    for (int32_t s = 0; s < count; ++s) {
        const StrokeRecord& r = strokes[s];
        if (s == 0) {
            realStrokes[0] = 1;
            continue;
        }
        // Unsigned 16-bit subtraction wraps, so limits on both sides of zero still give the width:
        // from -10 to 70 is 70 - 65526, which wraps to 80.
        const auto width = static_cast<uint16_t>(uint16_t(r.maxX) - uint16_t(r.minX));
        const auto height = static_cast<uint16_t>(uint16_t(r.maxY) - uint16_t(r.minY));
        const int64_t gap = int64_t{r.minX} - strokes[lastReal].maxX;
        bool real = true;
        if (gap <= 0 && r.minY > 20 && r.pointCount < 50) {
            // The height test guards the division, which drops the fraction: 60 by 20 gives 3 and
            // passes, 59 by 20 gives 2 and does not.
            const bool crossbar = (height == 0 || width / height > 2) && width > 22;
            const bool dot = width <= 10 && height <= 10;
            const bool small = width >= 11 && width <= 22 && height <= 10;
            real = !(crossbar || dot || small);
            crossbars += crossbar;
            dots += dot && !crossbar;
        } else if (!(gap > 20 || r.minY <= 20 || width > 10 || height > 10)) {
            real = false;
            ++dots;
        }
        realStrokes[s] = real ? 1 : 0;
        // Gaps are measured from the last real stroke, so a run of marks is still judged against
        // the same letter.
        if (real) {
            lastReal = s;
        } else {
            ++delayed;
        }
    }
    // The bits add up: two crossbars set both crossbar bits, and three delayed strokes set both
    // delayed bits. The small marks of 11 to 22 units count only in delayed.
    uint32_t bits = 0;
    bits |= crossbars >= 1 ? PRUNE_CROSSBAR : 0;
    bits |= crossbars >= 2 ? PRUNE_CROSSBARS : 0;
    bits |= dots >= 1 ? PRUNE_DOT : 0;
    bits |= dots >= 2 ? PRUNE_DOTS : 0;
    bits |= delayed >= 2 ? PRUNE_TWO_DELAYED : 0;
    bits |= delayed > 2 ? PRUNE_MANY_DELAYED : 0;
    *mask = bits;
    return REC_SUCCESS;
}
