/*
 * Turns the strokes of the current word into per-frame tables and groups them into pods, sets of
 * strokes whose horizontal extents touch or overlap. FrameRefNew makes the slot's heap and stores
 * the two flags; FrameRefDataComplete then builds one word through WordFrames. The build fills a
 * map in stroke order, marks each frame there, copies the entries into a second map in pod order,
 * and scores the gaps between pods on that copy. The maps live in the slot's frameRefHeaps, so
 * purging or freeing that heap ends their life and the slot's pointers are cleared first.
 */
#include "recognition/engine/frameref/FrameRef.h"

#include <algorithm>
#include <climits>
#include <new>
#include <vector>

#include "recognition/engine/StageSupport.h"
#include "recognition/engine/common/Log.h"

namespace {

// The difference of two coordinates as the frame tests take it: 16 bits.
int16_t diff16(int32_t a, int32_t b) {
    // Subtracting as unsigned avoids signed overflow, and the result then wraps to 16 bits: 40000
    // - 0 becomes -25536. Signs are therefore reliable only for points less than 32768 apart.
    return static_cast<int16_t>(
        static_cast<uint16_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)));
}

// One word's frames and strokes while its reference is built.
class WordFrames {
public:
    // Keeps references only, so slot, settings and flags must outlive the object. The maps belong
    // to the slot's heap and the vectors to this object.
    WordFrames(WordSlot& slot, const CVOpenStruct& settings, const FrameRefBlock& flags)
        : slot_(slot), settings_(settings), flags_(flags) {}

    int32_t build();

private:
    // The window-centre counts win when present; otherwise the cut frames supply the count, and a
    // stroke beyond preProcCapacity has none. Every loop over a stroke's frames uses this number,
    // so the index maps stay in step with each other.
    uint16_t centresOf(int32_t s) const {
        if (slot_.winCenCounts != nullptr) {
            return slot_.winCenCounts[s];
        }
        return slot_.cutFrames != nullptr && s < slot_.preProcCapacity ? slot_.cutFrames[s].count
                                                                       : 0;
    }
    const StrokeRecord& stroke(int32_t s) const { return slot_.strokeInfo.strokes[s]; }
    const MixedFrameProb& prob(const FrameMapEntry& e) const {
        return slot_.mixedFrameProbs[e.stroke][e.frameInStroke];
    }
    int32_t x(const FrameMapEntry& e) const { return prob(e).x; }
    int32_t y(const FrameMapEntry& e) const { return prob(e).y; }
    // Valid only on the stroke-order map, where a stroke's frames are adjacent. The word's last
    // frame also counts, which keeps the read of entry i + 1 in range.
    bool lastOfStroke(uint16_t i) const {
        return i + 1 >= frames_ || unsorted()[i + 1].stroke != unsorted()[i].stroke;
    }
    FrameMapEntry* unsorted() const { return slot_.pUnsortedIndexMap; }
    FrameMapEntry* pods() const { return slot_.pFMSortedIndexMap; }

    int32_t limitFrames();
    int32_t allocateMaps();
    void fillUnsorted();
    void positionClasses();
    void breakFlags();
    void ascendersAndDescenders();
    void overlapCounts();
    void widenExtents();
    int32_t orderPods();
    int32_t mapGapScores();
    bool shortStroke(uint16_t i, uint16_t s, uint16_t& mark) const;

    WordSlot& slot_;
    const CVOpenStruct& settings_;
    const FrameRefBlock& flags_;
    int32_t strokes_ = 0;
    uint16_t frames_ = 0;
    std::vector<uint16_t> firstFrame_;  // per stroke, its first entry
    std::vector<int32_t> left_;         // widened extents per stroke
    std::vector<int32_t> right_;
    std::vector<int32_t> podLeft_;
    std::vector<int32_t> podRight_;
};

// Keeps whole strokes only: the first stroke that would take the total past MAX_WORD_FRAMES is
// dropped with all that follow, and newestStroke is lowered in the slot so that the word itself is
// shortened. If that is the very first stroke, newestStroke becomes -1 and the word has no frames.
// A kept stroke with frames must have its mixedFrameProbs row, because x() and y() read it
// unchecked.
int32_t WordFrames::limitFrames() {
    StrokeInfo& info = slot_.strokeInfo;
    int32_t total = 0;
    int32_t kept = info.newestStroke + 1;
    for (int32_t s = 0; s < kept; ++s) {
        const uint16_t count = centresOf(s);
        if (total + count > MAX_WORD_FRAMES) {
            kept = s;
            info.newestStroke = s - 1;
            break;
        }
        if (count > 0 &&
            (slot_.mixedFrameProbs == nullptr || slot_.mixedFrameProbs[s] == nullptr)) {
            return REC_INVALID_ARGUMENT;
        }
        total += count;
    }
    strokes_ = kept;
    frames_ = static_cast<uint16_t>(total);
    return REC_SUCCESS;
}

int32_t WordFrames::allocateMaps() {
    MemDirectory* heaps = &slot_.frameRefHeaps;
    // At least one entry is requested, so a null result means failure and not an empty word.
    const uint64_t count = std::max<uint16_t>(frames_, 1);
    slot_.pUnsortedIndexMap =
        marrin::allocItems<FrameMapEntry>(heaps, count, "FR: Allocating pUnsortedIndexMap");
    if (slot_.pUnsortedIndexMap == nullptr) {
        return REC_OUT_OF_MEMORY;
    }
    slot_.pFMSortedIndexMap =
        marrin::allocItems<FrameMapEntry>(heaps, count, "FR: Allocating pFMSortedIndexMap");
    if (slot_.pFMSortedIndexMap == nullptr) {
        return REC_OUT_OF_MEMORY;
    }
    slot_.pDMSortedIndexMap =
        marrin::allocItems<FrameMapEntry>(heaps, count, "FR: Allocating pDMSortedIndexMap");
    if (slot_.pDMSortedIndexMap == nullptr) {
        return REC_OUT_OF_MEMORY;
    }
    return REC_SUCCESS;
}

// Lays the frames out stroke by stroke. A stroke without frames gets the index where the next
// stroke starts, so centresOf must be checked before firstFrame_ is used to reach an entry.
void WordFrames::fillUnsorted() {
    firstFrame_.assign(size_t(strokes_), 0);
    uint16_t i = 0;
    for (int32_t s = 0; s < strokes_; ++s) {
        firstFrame_[size_t(s)] = i;
        const CutFrames* cut =
            slot_.cutFrames != nullptr && s < slot_.preProcCapacity ? &slot_.cutFrames[s] : nullptr;
        for (uint16_t j = 0; j < centresOf(s); ++j, ++i) {
            FrameMapEntry& e = unsorted()[i];
            if (cut != nullptr && cut->psFrameStats != nullptr && j < cut->count) {
                e.stats = cut->psFrameStats[j];
            }
            e.measure = slot_.mixedFrameProbs[s][j].frameTime;
            e.strokeTime = stroke(s).timeStamp;
            e.stroke = static_cast<uint16_t>(s);
            e.frameInStroke = j;
            e.frame = i;
        }
    }
    for (uint16_t k = 0; k < frames_; ++k) {
        // The last frame has no successor and repeats its own measure.
        unsorted()[k].nextMeasure = unsorted()[k + 1 < frames_ ? k + 1 : k].measure;
    }
}

// Classes each stroke by how far it reaches back: 0 if it starts right of everything before it, 1
// if it starts at or left of the rightmost edge so far, and 2 if it also ends well behind that
// edge. After a stroke spanning 0 to 400, one spanning 100 to 200 gets 2, since 200 < 400 - 150
// and the chain reaches 400; one spanning 300 to 350 gets 1.
void WordFrames::positionClasses() {
    int64_t c = INT32_MIN;
    int64_t leftLimit = INT32_MIN;
    for (int32_t s = 0; s < strokes_; ++s) {
        if (centresOf(s) == 0) {
            continue;
        }
        const int64_t e = stroke(s).minX;
        const int64_t f = stroke(s).maxX;
        uint8_t positionClass = 0;
        if (c >= e) {
            positionClass = 1;
            int64_t chain = f;
            // One pass in stroke order follows strokes that straddle the current chain end,
            // starting from this stroke's right edge. Strokes without frames take part here too.
            for (int32_t t = 0; t < strokes_; ++t) {
                if (stroke(t).minX < chain && stroke(t).maxX > chain) {
                    chain = stroke(t).maxX;
                }
            }
            if (chain - f > 50 && (f < c - 150 || f < leftLimit)) {
                positionClass = 2;
            }
        }
        if (f > c) {
            c = f;
            // The limit is the start of the rightmost stroke, but at least 125 behind its end: a
            // stroke from 300 to 350 gives 225.
            leftLimit = f - e < 125 ? f - 125 : e;
        }
        for (uint16_t j = 0; j < centresOf(s); ++j) {
            unsorted()[firstFrame_[size_t(s)] + j].positionClass = positionClass;
        }
    }
}

// Decides after which frames a break is allowed. The last frame of a stroke keeps its 1; inside a
// stroke the flag is cleared for class 2 frames and for steps that go left or run steeply. It
// reads positionClass, so positionClasses must run first.
void WordFrames::breakFlags() {
    for (uint16_t i = 0; i < frames_; ++i) {
        FrameMapEntry& e = unsorted()[i];
        e.breakFlag = 1;
        if (i + 1 == frames_) {
            break;
        }
        bool strokeBreakTest = true;
        if (!lastOfStroke(i)) {
            const FrameMapEntry& next = unsorted()[i + 1];
            const int16_t dx = diff16(x(e), x(next));
            const int16_t dy = diff16(y(e), y(next));
            const bool nextIsLast = lastOfStroke(i + 1);
            // Differences are this frame minus the next, so dx > 0 means that x decreases and dy >
            // 0 that y decreases.
            if (e.positionClass == 2 || dx > 0) {
                e.breakFlag = 0;
                strokeBreakTest = false;
            } else if (dy <= 0) {
                if (dx > dy && nextIsLast) {
                    e.breakFlag = 0;
                    strokeBreakTest = false;
                }
            } else if (-dx < dy) {
                // A steep fall keeps its break only just before y stops falling. From (0, 100) to
                // (10, 40), dx = -10 and dy = 60; a following y of 50 keeps the flag, a following
                // y of 0 clears it. Testing nextIsLast first keeps the read of i + 2 within the
                // stroke.
                const bool nextStepRises =
                    !nextIsLast && diff16(y(next), y(unsorted()[i + 2])) <= 0;
                if (!nextStepRises) {
                    e.breakFlag = 0;
                    strokeBreakTest = false;
                }
            }
        }
        // With this flag set, breaks survive only at the ends of strokes.
        if (strokeBreakTest && flags_.mustBreakAtStroke == 1 &&
            unsorted()[i + 1].stroke == e.stroke) {
            e.breakFlag = 0;
        }
    }
}

void WordFrames::ascendersAndDescenders() {
    if (settings_.searchDeascendLength == 0 || frames_ == 0) {
        return;
    }
    int64_t lo = INT64_MAX;
    int64_t hi = INT64_MIN;
    for (uint16_t i = 0; i < frames_; ++i) {
        lo = std::min<int64_t>(lo, y(unsorted()[i]));
        hi = std::max<int64_t>(hi, y(unsorted()[i]));
    }
    int64_t upper = lo;
    int64_t lower = hi;
    // With y from -1000 to 8000 the limits become 6000 and -230, so frames above 6000 get bit 1
    // and frames below -230 get bit 2. A highest y of 12000 would give 9000, which the cap lowers
    // to 7040.
    if (-lo < hi && lo < 128) {
        upper = hi * 75 / 100;
        lower = lo * 23 / 100;
    }
    upper = std::min<int64_t>(upper, 7040);
    lower = std::max<int64_t>(lower, -2944);
    for (uint16_t i = 0; i < frames_; ++i) {
        FrameMapEntry& e = unsorted()[i];
        if (y(e) > upper) {
            e.ascDesc |= 1;
        }
        if (y(e) < lower) {
            e.ascDesc |= 2;
        }
    }
}

// Counts, for each frame, the later-classed strokes of other indices that lie over it. Class 2
// strokes take part at any size, class 1 strokes only when small, and class 0 strokes not at all;
// class 2 frames are never raised. The count stops at 255 instead of wrapping to 0.
void WordFrames::overlapCounts() {
    auto raise = [](FrameMapEntry& e) {
        if (e.overlapCount < UINT8_MAX) {
            ++e.overlapCount;
        }
    };
    for (int32_t s = 0; s < strokes_; ++s) {
        const uint16_t count = centresOf(s);
        if (count == 0) {
            continue;
        }
        const FrameMapEntry& first = unsorted()[firstFrame_[size_t(s)]];
        const StrokeRecord& r = stroke(s);
        const int64_t height = int64_t{r.maxY} - r.minY;
        const int64_t width = int64_t{r.maxX} - r.minX;
        if (first.positionClass == 0) {
            continue;
        }
        // Without the factor of 128, a class 1 stroke needs fewer than 6 frames and a height of at
        // most 100, and above 50 it must also be at least as wide as it is high.
        if (first.positionClass == 1 &&
            !(count < 6 && height * 128 <= 12800 && (height <= width || height * 128 <= 6400))) {
            continue;
        }
        // Frame x values are 128 times finer than stroke extents, so the extents are scaled up, in
        // 64 bits because the product can exceed 32.
        const int64_t L = int64_t{r.minX} * 128;
        const int64_t R = int64_t{r.maxX} * 128;
        auto eligible = [&](const FrameMapEntry& e) {
            return e.stroke != s && e.positionClass != 2 && e.pod == first.pod;
        };
        bool any = false;
        for (uint16_t i = 0; i < frames_; ++i) {
            FrameMapEntry& e = unsorted()[i];
            if (eligible(e) && L < x(e) && x(e) < R) {
                raise(e);
                any = true;
            }
        }
        if (any) {
            continue;
        }
        // No frame fell strictly inside, so look for a step that jumps across. An extent of 10 to
        // 12 becomes 1280 to 1536; neighbouring frames of one stroke at 1200 and 1600 straddle it,
        // and the frame at 1200 is raised. Only the first such step counts.
        for (uint16_t i = 0; i < frames_; ++i) {
            FrameMapEntry& e = unsorted()[i];
            if (eligible(e) && !lastOfStroke(i) && x(e) < L && x(unsorted()[i + 1]) > R) {
                raise(e);
                break;
            }
        }
    }
}

// Grows each stroke's extent until it covers every stroke it touches, directly or through others.
// Extents 0 to 10, 8 to 20 and 30 to 40 become 0 to 20, 0 to 20 and 30 to 40, so members of one
// group end up with equal edges. Touching at a single coordinate is enough to join.
void WordFrames::widenExtents() {
    left_.resize(size_t(strokes_));
    right_.resize(size_t(strokes_));
    for (int32_t s = 0; s < strokes_; ++s) {
        left_[size_t(s)] = stroke(s).minX;
        right_[size_t(s)] = stroke(s).maxX;
    }
    // Each pass either widens the extent or ends, and it can widen only to
    // another stroke's edge, so it ends after as many passes as strokes.
    for (int32_t s = 0; s < strokes_; ++s) {
        int32_t& l = left_[size_t(s)];
        int32_t& r = right_[size_t(s)];
        for (bool changed = true; changed;) {
            changed = false;
            for (int32_t t = 0; t < strokes_; ++t) {
                if (t == s) {
                    continue;
                }
                const int32_t ol = left_[size_t(t)];
                const int32_t orr = right_[size_t(t)];
                if (ol <= r && r < orr) {
                    r = orr;
                    changed = true;
                }
                if (ol < l && l <= orr) {
                    l = ol;
                    changed = true;
                }
            }
        }
    }
}

// Builds the pods from the widened extents and copies the frames into left-to-right pod order,
// keeping stroke order within a pod. Strokes without frames also form pods, so a pod can exist
// without entries.
int32_t WordFrames::orderPods() {
    widenExtents();
    podLeft_.clear();
    podRight_.clear();
    for (int32_t s = 0; s < strokes_; ++s) {
        // Strokes of one group share their right edge, so keeping only the last stroke with each
        // edge yields one pod per group.
        bool lastWithEdge = true;
        for (int32_t t = s + 1; t < strokes_; ++t) {
            lastWithEdge = lastWithEdge && right_[size_t(t)] != right_[size_t(s)];
        }
        if (lastWithEdge) {
            podLeft_.push_back(left_[size_t(s)]);
            podRight_.push_back(right_[size_t(s)]);
        }
    }
    // The edges can be sorted separately because the widened extents do not overlap: the n-th left
    // edge and the n-th right edge belong to the same pod.
    std::sort(podLeft_.begin(), podLeft_.end());
    std::sort(podRight_.begin(), podRight_.end());
    slot_.podCount = static_cast<uint16_t>(podLeft_.size());

    std::vector<bool> placed(size_t(strokes_), false);
    uint16_t next = 0;
    auto place = [&](int32_t s, uint16_t pod) {
        placed[size_t(s)] = true;
        for (uint16_t j = 0; j < centresOf(s) && next < frames_; ++j) {
            FrameMapEntry& e = unsorted()[firstFrame_[size_t(s)] + j];
            e.pod = pod;
            // The entry is copied after its pod is set. From here on the two maps are separate,
            // and changes to one do not reach the other.
            pods()[next++] = e;
        }
    };
    for (size_t p = 0; p < podLeft_.size(); ++p) {
        for (int32_t s = 0; s < strokes_; ++s) {
            if (!placed[size_t(s)] && left_[size_t(s)] >= podLeft_[p] &&
                right_[size_t(s)] <= podRight_[p]) {
                place(s, static_cast<uint16_t>(p));
            }
        }
    }
    // Every stroke lies in a pod of its own making; should one not, it goes
    // with the last pod rather than leave the map short.
    for (int32_t s = 0; s < strokes_; ++s) {
        if (!placed[size_t(s)]) {
            place(s, static_cast<uint16_t>(podLeft_.empty() ? 0 : podLeft_.size() - 1));
        }
    }
    for (uint16_t i = 0; i < frames_; ++i) {
        const bool podStart = i == 0 || pods()[i - 1].pod != pods()[i].pod;
        // Class 2 frames that lead a pod are lowered to class 1, up to the first frame of another
        // class: 2, 2, 0, 2 becomes 1, 1, 0, 2. Only the pod-order map changes.
        for (uint16_t k = i; podStart && k < frames_ && pods()[k].pod == pods()[i].pod &&
                             pods()[k].positionClass == 2;
             ++k) {
            pods()[k].positionClass = 1;
        }
    }
    return REC_SUCCESS;
}

// Tells whether stroke s is a small stroke to be split from the rest of its group, using the
// pod-order frames up to i. It must be at most 75 wide and high, start right of the group's left
// edge, and lie on average right of the other strokes. On success, mark is the index of the last
// frame from another stroke within the group's extent; on failure it is left alone.
bool WordFrames::shortStroke(uint16_t i, uint16_t s, uint16_t& mark) const {
    const StrokeRecord& r = stroke(s);
    const int32_t wl = left_[s];
    const int32_t wr = right_[s];
    if (r.minX == wl || int64_t{r.maxX} - r.minX > 75 || int64_t{r.maxY} - r.minY > 75) {
        return false;
    }
    int64_t sumX = 0;
    int64_t sumY = 0;
    int64_t own = 0;
    int64_t otherX = 0;
    int64_t others = 0;
    int32_t j = -1;
    for (uint16_t k = 0; k <= i; ++k) {
        const FrameMapEntry& e = pods()[k];
        if (e.stroke == s) {
            sumX += x(e);
            sumY += y(e);
            ++own;
        } else if (stroke(e.stroke).minX >= wl && stroke(e.stroke).maxX <= wr) {
            otherX += x(e);
            ++others;
            j = k;
        }
    }
    // Both counts are divisors below, and with no other frame j would still be -1.
    if (own == 0 || others == 0) {
        return false;
    }
    const StrokeRecord& before = stroke(pods()[j].stroke);
    // A stroke that does not reach the group's right edge must also stay below the y of the
    // previous stroke's last point. The points are x, y pairs, hence the odd index.
    if (r.maxX != wr && before.pointCount > 0 &&
        r.maxY >= before.points[2 * (before.pointCount - 1) + 1]) {
        return false;
    }
    if (otherX / others >= sumX / own || sumY / own >= 50) {
        return false;
    }
    for (int32_t k = j + 1; k < i; ++k) {
        if (pods()[k].stroke != s) {
            return false;
        }
    }
    mark = static_cast<uint16_t>(j);
    return true;
}

// Scores the gap after each pod, marks extra ends inside pods, and lists where the runs of frames
// end. With onlyOneWord set, the scores stay 0 and no extra ends are marked, so only the word's
// last frame is listed.
int32_t WordFrames::mapGapScores() {
    const PreProcModel& gaps = settings_.preProc;
    const bool scoring = flags_.onlyOneWord == 0;
    int32_t podEndStroke = frames_ > 0 ? pods()[frames_ - 1].stroke : 0;
    auto test = [&](uint16_t i, int32_t s) {
        uint16_t mark = 0;
        if (shortStroke(i, static_cast<uint16_t>(s), mark)) {
            pods()[mark].podEnd = 1;
            if (slot_.podCount < UINT16_MAX) {
                ++slot_.podCount;
            }
        }
    };
    for (uint16_t i = 0; i + 1 < frames_; ++i) {
        // Fields are reset as the loop reaches them, while test() marks only index i or lower, so
        // a later reset cannot erase a mark.
        FrameMapEntry& e = pods()[i];
        e.betweenWordScore = 0;
        e.withinWordScore = 0;
        e.gapWidth = 0;
        e.podEnd = 0;
        const FrameMapEntry& next = pods()[i + 1];
        if (next.pod != e.pod) {
            // gapWidth keeps the raw distance, while g becomes the table index. With scaling on,
            // 40 turns into 50, and 170 turns into 212 and is clamped to 199.
            int64_t g = int64_t{podLeft_[next.pod]} - podRight_[e.pod];
            e.gapWidth = static_cast<int32_t>(g);
            if (gaps.gapScaling != 0) {
                g = g * 10 / 8;
            }
            g = std::clamp<int64_t>(g, 0, 199);
            if (scoring) {
                e.betweenWordScore = gaps.gapBetweenWords[g];
                e.withinWordScore = gaps.gapInWord[g];
            }
            podEndStroke = e.stroke;
        }
        if (scoring) {
            test(i, podEndStroke);
        }
    }
    if (frames_ > 0) {
        FrameMapEntry& last = pods()[frames_ - 1];
        last.withinWordScore = 0;
        // The non-zero score makes the word's last frame count as an end, even when there is no
        // gap to score.
        last.betweenWordScore = -1;
        if (scoring) {
            test(static_cast<uint16_t>(frames_ - 1), last.stroke);
        }
    }
    uint16_t marked = 0;
    for (uint16_t i = 0; i < frames_; ++i) {
        marked += pods()[i].betweenWordScore != 0 || pods()[i].podEnd != 0;
    }
    // The larger number gives the second loop room for every marked frame, since podCount is not
    // derived from the marks.
    const uint16_t entries = std::max(slot_.podCount, marked);
    slot_.pawFRLastFrameInPod = marrin::allocItems<uint16_t>(
        &slot_.frameRefHeaps, entries, "FRMapGapProbs allocating pawFRLastFrameInPod");
    if (slot_.pawFRLastFrameInPod == nullptr) {
        return REC_OUT_OF_MEMORY;
    }
    uint16_t at = 0;
    for (uint16_t i = 0; i < frames_; ++i) {
        if (pods()[i].betweenWordScore != 0 || pods()[i].podEnd != 0) {
            // Stores the index after the end frame, so ends at 4 and 9 are listed as 5 and 10.
            slot_.pawFRLastFrameInPod[at++] = static_cast<uint16_t>(i + 1);
        }
    }
    return REC_SUCCESS;
}

// The order matters: the flags and overlap counts need the position classes, orderPods copies
// finished entries, and the gap scores need the pod edges. A failure returns at once and leaves
// the maps made so far to the heap.
int32_t WordFrames::build() {
    if (int32_t status = limitFrames(); status != REC_SUCCESS) {
        return status;
    }
    slot_.frameCount = frames_;
    slot_.podCount = 0;
    if (int32_t status = allocateMaps(); status != REC_SUCCESS) {
        return status;
    }
    fillUnsorted();
    positionClasses();
    breakFlags();
    ascendersAndDescenders();
    overlapCounts();
    if (int32_t status = orderPods(); status != REC_SUCCESS) {
        return status;
    }
    return mapGapScores();
}

}  // namespace

int32_t FrameRefNew(FrameRefBlock* flags, NewInfo* instance, int32_t onlyOneWord,
                    int32_t mustBreakAtStroke) {
    if (int32_t status = FrameRefBuild(nullptr, instance); status != REC_SUCCESS) {
        return status;
    }
    return FrameRefReset(flags, nullptr, onlyOneWord, mustBreakAtStroke);
}

// Makes only the heap; the maps are allocated from it when a word is complete.
int32_t FrameRefBuild(void* /*ignored*/, NewInfo* instance) {
    WordSlot* slot = CurrentWordSlot(instance);
    if (slot == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    if (MemCreateHeapIdDir(&slot->frameRefHeaps) != REC_SUCCESS) {
        LogWarning("FrameRefNew:  Could not create heap.");
        return REC_OUT_OF_MEMORY;
    }
    return REC_SUCCESS;
}

int32_t FrameRefReset(FrameRefBlock* flags, void* /*ignored*/, int32_t onlyOneWord,
                      int32_t mustBreakAtStroke) {
    if (flags == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    // Only the low byte is kept, so 256 stores 0. Any other stored value switches onlyOneWord on,
    // but mustBreakAtStroke takes effect only when it is exactly 1.
    flags->onlyOneWord = static_cast<int16_t>(onlyOneWord & 0xFF);
    flags->mustBreakAtStroke = static_cast<int16_t>(mustBreakAtStroke & 0xFF);
    return REC_SUCCESS;
}

namespace {

// Drops the pointers without freeing anything, because the heap owns the memory. Both callers do
// this before destroying the heap, so the slot does not keep pointers into it.
void forgetMaps(WordSlot& slot) {
    slot.frameCount = 0;
    slot.podCount = 0;
    slot.pUnsortedIndexMap = nullptr;
    slot.pFMSortedIndexMap = nullptr;
    slot.pDMSortedIndexMap = nullptr;
    slot.pawFRLastFrameInPod = nullptr;
}

}  // namespace

int32_t FrameRefPurge(void* /*ignored*/, NewInfo* instance) {
    WordSlot* slot = CurrentWordSlot(instance);
    if (slot == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    forgetMaps(*slot);
    return MemDestroyHeapIdDir(&slot->frameRefHeaps);
}

// Unlike a purge, a missing current word is no error here: the heaps are still handed on for
// destruction.
int32_t FrameRefFree(void* /*ignored*/, NewInfo* instance) {
    if (WordSlot* slot = CurrentWordSlot(instance)) {
        forgetMaps(*slot);
    }
    return marrin::destroySlotHeaps(instance, &WordSlot::frameRefHeaps);
}

// Builds the reference for the current word. It needs the stroke records in place, and reports
// failure through the status alone.
int32_t FrameRefDataComplete(CVOpenStruct* settings, FrameRefBlock* flags, NewInfo* instance) {
    WordSlot* slot = CurrentWordSlot(instance);
    if (slot == nullptr || settings == nullptr || flags == nullptr ||
        slot->strokeInfo.strokes == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    // A purged word leaves no heap; the next word makes it again.
    if (slot->frameRefHeaps.heap == nullptr &&
        MemCreateHeapIdDir(&slot->frameRefHeaps) != REC_SUCCESS) {
        LogWarning("FrameRefNew:  Could not create heap.");
        return REC_OUT_OF_MEMORY;
    }
    // The work vectors in WordFrames can throw, whereas the heap allocations report failure by
    // null. Catching here turns both into the same status.
    try {
        return WordFrames(*slot, *settings, *flags).build();
    } catch (const std::bad_alloc&) {
        LogWarning("FROrderPods allocating aPodStartLeft");
        return REC_OUT_OF_MEMORY;
    }
}
