/*
 * Cuts the lines of a page into numbered words by the gaps between their strokes. ClSegments has
 * to run first: it sorts each line from left to right and leaves the segment numbers and right
 * edges from which ClGapStatistics and ClWords measure gaps. The statistics change nothing lasting
 * except on a training run with a reference text. ClWords splits at gaps above ClWordThreshold,
 * lets ClMergeSmallWords rejoin small pieces, and only then gives out page-wide numbers.
 */
#include "recognition/cluster/Words.h"

#include <algorithm>
#include <cstring>

namespace zoq::rec::cluster {

namespace {

constexpr int32_t kReferenceLength = 511;

// Overlaps and very wide gaps land in the end bins: -3 goes to 0 and 250 to 199. Clamping in 64
// bits comes before the narrowing, so a large value cannot wrap.
int32_t bin(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, 0, 199));
}

// Moves `wanted` counts from `from` into `to`, walking the bins upward or
// downward.
void moveCounts(int32_t* from, int32_t* to, int32_t wanted, bool upward) {
    // Each bin gives what it has until the demand is met. Upward, counts 3, 0, 4 with 5 wanted
    // give 3 from the first bin and 2 from the third. A demand of zero or less moves nothing.
    for (int32_t k = 0; k < CL_GAP_BINS && wanted > 0; ++k) {
        const int32_t b = upward ? k : CL_GAP_BINS - 1 - k;
        const int32_t moved = std::min(from[b], wanted);
        to[b] += moved;
        from[b] -= moved;
        wanted -= moved;
    }
}

}  // namespace

void ClSegments(ClStroke* records, int32_t n) {
    ClForEachFinalLine(records, n, [&](int32_t first, int32_t count) {
        std::sort(records + first, records + first + count,
                  [](const ClStroke& a, const ClStroke& b) { return a.left < b.left; });
        // The sort may have moved the record that carried the line's count, so it is written again
        // to the new first record, where later line walks look for it.
        records[first].workStrokes = count;
        uint16_t segment = 0;
        int32_t head = first;
        int32_t r = records[first].right;
        records[first].segment = 0;
        for (int32_t i = first + 1; i < first + count; ++i) {
            ClStroke& s = records[i];
            // Touching strokes chain too. The maximum matters when a stroke lies inside an earlier
            // one: 0-50, 10-20 and 40-60 form one segment ending at 60, and a stroke from 70
            // starts the next.
            if (s.left <= r) {
                r = std::max(r, s.right);
            } else {
                records[head].segmentRight = r;
                head = i;
                ++segment;
                r = s.right;
            }
            s.segment = segment;
        }
    });
}

int32_t ClReferenceWordCount(const char* text) {
    // One zeroed byte more than strncpy may fill keeps the copy terminated; text beyond 511
    // characters is not counted.
    char copy[kReferenceLength + 1] = {};
    std::strncpy(copy, text, kReferenceLength);
    int32_t words = 0;
    bool inWord = false;
    for (const char* c = copy; *c != '\0'; ++c) {
        // A tab ends the first word only; later words part at blanks.
        const bool separator = *c == ' ' || (*c == '\t' && (words == 0 || (words == 1 && inWord)));
        // In "a", tab, "b", tab, "c" the first tab separates and the second counts as part of a
        // word, so the result is 2.
        if (separator) {
            inWord = false;
        } else if (!inWord) {
            inWord = true;
            ++words;
        }
    }
    return words == 0 ? 1 : words;
}

void ClGapStatistics(const ClStroke* records, ClGapCounts& stats, int32_t n, int32_t h,
                     int32_t lineCount, bool training) {
    int32_t raw[CL_GAP_BINS] = {};
    int32_t norm[CL_GAP_BINS] = {};
    int32_t gaps = 0;
    const int32_t height = std::max(h, 1);
    for (int32_t first = 0; first < n;) {
        int32_t count = records[first].workStrokes;
        if (count <= 0 || count > n - first) {
            count = n - first;
        }
        int32_t right = records[first].segmentRight;
        for (int32_t i = first + 1; i < first + count; ++i) {
            if (records[i].segment == records[i - 1].segment) {
                continue;
            }
            const int64_t g = int64_t{records[i].left} - right;
            ++gaps;
            ++raw[bin(g)];
            // Scales the gap so that 50 means one line height: with a height of 40, a gap of 60
            // falls in bin 75. The height was raised to at least 1 for this division.
            ++norm[bin(g * 50 / height)];
            right = records[i].segmentRight;
        }
        first += count;
    }
    if (!training || stats.referenceText == nullptr) {
        return;
    }
    // A line of k words has k - 1 gaps between words, so 12 words on 3 lines have 9; of 30 gaps
    // the other 21 lie inside words.
    const int32_t inter = ClReferenceWordCount(stats.referenceText) - lineCount;
    const int32_t intra = std::max(gaps - inter, 0);
    stats.intraTotal += intra;
    stats.interTotal += inter;
    // moveCounts empties its source, so the widest gaps are taken from copies of the full
    // histograms, not from what the first pass left.
    int32_t rawCopy[CL_GAP_BINS];
    int32_t normCopy[CL_GAP_BINS];
    std::copy_n(raw, CL_GAP_BINS, rawCopy);
    std::copy_n(norm, CL_GAP_BINS, normCopy);
    moveCounts(raw, stats.intraRaw, intra, true);
    moveCounts(norm, stats.intraNorm, intra, true);
    moveCounts(rawCopy, stats.interRaw, inter, false);
    moveCounts(normCopy, stats.interNorm, inter, false);
}

// A gapThreshold of 0 means no model. With h 40 and a threshold of 50 the result is 48; without a
// model it is 54. The products are formed in 64 bits to avoid overflow.
int32_t ClWordThreshold(int32_t h, int16_t gapThreshold) {
    if (gapThreshold != 0) {
        return static_cast<int32_t>(int64_t{gapThreshold} * h * 1200 / 50000);
    }
    return static_cast<int32_t>(int64_t{h} * 1350 / 1000);
}

void ClMergeSmallWords(ClStroke* line, int32_t threshold, int32_t count) {
    constexpr float kSixtieth = 1.0F / 60.0F;
    // Makes one merge per pass and starts over, because a merge changes the points, gaps and
    // numbers that later tests read. Each merge removes one word, so the loop ends.
    for (bool merged = true; merged;) {
        merged = false;
        for (int32_t w = 0; w < count && !merged; ++w) {
            if (w > 0 && line[w].wordInLine == line[w - 1].wordInLine) {
                continue;  // not a word's first record
            }
            ClStroke& word = line[w];
            const int32_t a = word.wordPoints;
            if (a >= CL_SMALL_WORD_POINTS) {
                continue;
            }
            // The fewer points a word has, the wider the gap it may be joined across: 1.7 times
            // the threshold at 0 points, about 1.35 times at 30, and close to the plain threshold
            // near 60.
            const double f = std::max(1.0 - a * static_cast<double>(kSixtieth), 0.0);
            const auto v = static_cast<int64_t>((f * 0.7 + 1.0) * threshold);
            if (v <= std::min(word.gapBefore, word.gapAfter)) {
                continue;
            }
            // The first records of the previous and the next word.
            int32_t previous = -1;
            for (int32_t k = w - 1; k >= 0; --k) {
                if (k == 0 || line[k - 1].wordInLine != line[k].wordInLine) {
                    previous = k;
                    break;
                }
            }
            int32_t next = w + 1;
            while (next < count && line[next].wordInLine == word.wordInLine) {
                ++next;
            }
            int32_t into = w;
            int32_t from = next;
            // The word joins across its narrower gap, and a tie goes to the next word. Line ends
            // carry CL_MAX_INT, so they lose to a real gap.
            if (word.gapBefore < word.gapAfter) {
                into = previous;
                from = w;
            }
            if (into < 0 || from >= count) {
                continue;
            }
            line[into].wordPoints += line[from].wordPoints;
            line[into].gapAfter = line[from].gapAfter;
            // Lowering every number from the joined word onward closes the sequence: 0, 0, 1, 2, 2
            // becomes 0, 0, 0, 1, 1.
            for (int32_t k = from; k < count; ++k) {
                --line[k].wordInLine;
            }
            merged = true;
        }
    }
}

int32_t ClWords(ClStroke* records, int32_t n, int32_t h, int16_t gapThreshold, uint16_t xWordGap) {
    const int32_t threshold = ClWordThreshold(h, gapThreshold);
    // The gap is read as signed, so 200 to 32767 turns splitting off and leaves each line one
    // word.
    const bool split = static_cast<int16_t>(xWordGap) < 200;
    int32_t word = 0;
    ClForEachFinalLine(records, n, [&](int32_t first, int32_t count) {
        ClStroke* line = records + first;
        uint16_t inLine = 0;
        int32_t wordFirst = 0;
        int64_t points = 0;
        line[0].gapBefore = CL_MAX_INT;
        int32_t right = line[0].segmentRight;
        for (int32_t i = 0; i < count; ++i) {
            ClStroke& r = line[i];
            if (i > 0 && r.segment != line[i - 1].segment) {
                const int64_t g = int64_t{r.left} - right;
                right = r.segmentRight;
                if (g > threshold && split) {
                    ClStroke& ending = line[wordFirst];
                    ending.wordPoints = static_cast<int32_t>(std::min<int64_t>(points, CL_MAX_INT));
                    ending.gapAfter = static_cast<int32_t>(std::min<int64_t>(g, CL_MAX_INT));
                    r.gapBefore = ending.gapAfter;
                    ++inLine;
                    points = 0;
                    wordFirst = i;
                }
            }
            points += r.points;
            r.wordInLine = inLine;
        }
        // No gap closes the last word of a line, so its points are stored here, before the merging
        // reads them.
        line[wordFirst].wordPoints = static_cast<int32_t>(std::min<int64_t>(points, CL_MAX_INT));
        line[wordFirst].gapAfter = CL_MAX_INT;
        ClMergeSmallWords(line, threshold, count);
        // Page numbers wait until merging has settled the line's own. Lines of two words and one
        // word get 0, 1 and 2, and the function returns 3.
        for (int32_t i = 0; i < count; ++i) {
            if (i > 0 && line[i].wordInLine != line[i - 1].wordInLine) {
                ++word;
            }
            line[i].word = static_cast<uint16_t>(word);
        }
        ++word;
    });
    return word;
}

}  // namespace zoq::rec::cluster
