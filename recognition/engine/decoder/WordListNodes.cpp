#include "recognition/engine/decoder/WordListNodes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <vector>

#include "recognition/engine/common/Log.h"

namespace {

// The growth of the result directories.
constexpr uint16_t kDirectoryStep = 5;

template <typename T>
T* allocate(MemDirectory* heaps, uint64_t count, const char* what) {
    // NOLINTNEXTLINE(bugprone-sizeof-expression): arrays of pointers are made here too
    const uint64_t bytes = std::max<uint64_t>(count, 1) * sizeof(T);
    void* block = bytes <= UINT32_MAX
                      ? MemSubAllocFromHeapIdDir(heaps, static_cast<uint32_t>(bytes))
                      : nullptr;
    if (block == nullptr) {
        LogWarning(what);
    }
    return static_cast<T*>(block);
}

// The word slot's frames in pod order, as the aligner reads them.
class Frames {
public:
    explicit Frames(const WordSlot& slot)
        : slot_(slot), count_(slot.pFMSortedIndexMap != nullptr ? slot.frameCount : 0) {}

    uint32_t count() const { return count_; }

    // The window-centre x the frame scoring kept, else the middle of the
    // frame's points.
    int64_t x(uint32_t position) const {
        const FrameMapEntry& e = slot_.pFMSortedIndexMap[position];
        const bool scored = slot_.mixedFrameProbs != nullptr && slot_.winCenCounts != nullptr &&
                            int32_t{e.stroke} <= slot_.strokeInfo.newestStroke &&
                            e.frameInStroke < slot_.winCenCounts[e.stroke] &&
                            slot_.mixedFrameProbs[e.stroke] != nullptr;
        if (scored) {
            return slot_.mixedFrameProbs[e.stroke][e.frameInStroke].x;
        }
        return (int64_t{e.stats.minX} + e.stats.maxX) / 2;
    }

    // The frame's place as the caller numbered the ink: the input stroke
    // and its frame there, also where the stroke input joined a lifted
    // stroke's halves into one.
    WDFrameAlign align(uint32_t position) const {
        const FrameMapEntry& e = slot_.pFMSortedIndexMap[position];
        if (slot_.strokeInfo.strokes == nullptr ||
            int32_t{e.stroke} > slot_.strokeInfo.newestStroke) {
            return WDFrameAlign{e.stroke, e.frameInStroke, e.strokeTime, e.measure};
        }
        const StrokeRecord& stroke = slot_.strokeInfo.strokes[e.stroke];
        const uint16_t part = partOf(e.stroke, e.frameInStroke);
        uint16_t frame = e.frameInStroke;
        if (part > 0) {
            frame = 0;  // counted from the part's first window centre
            for (uint16_t j = 0; j < e.frameInStroke; ++j) {
                frame = static_cast<uint16_t>(frame + (partOf(e.stroke, j) == part ? 1 : 0));
            }
        }
        return WDFrameAlign{static_cast<uint16_t>(stroke.firstInput + part), frame, e.strokeTime,
                            e.measure};
    }

private:
    // Which of a joined stroke's input strokes holds its window centre
    // `frame`: the centre's place among the resampled points is its share
    // of the joined stroke's path.
    uint16_t partOf(uint16_t strokeIndex, uint16_t frame) const {
        const StrokeRecord& stroke = slot_.strokeInfo.strokes[strokeIndex];
        if (stroke.joinedCount == 0 || stroke.joinedAt == nullptr || slot_.cutFrames == nullptr ||
            slot_.equiStroke == nullptr) {
            return 0;
        }
        const CutFrames& cut = slot_.cutFrames[strokeIndex];
        const uint16_t resampled = slot_.equiStroke[strokeIndex].pointCount;
        if (cut.pCut == nullptr || frame >= cut.count || resampled < 2 || stroke.pointCount < 2) {
            return 0;
        }
        const double along = std::clamp(double(cut.pCut[frame]) / double(resampled - 1), 0.0, 1.0);
        const uint16_t point = pointAlong(strokeIndex, along);
        uint16_t part = 0;
        while (part < stroke.joinedCount && stroke.joinedAt[part] <= point) {
            ++part;
        }
        return part;
    }

    // The first of the stroke's points that lies `along` (0 to 1) of the way
    // along its path. Resampling spaced the window centres evenly along the
    // path, while the pen's points crowd where it slowed, so their count
    // would misplace a centre; a stroke whose points are not at hand or whose
    // path has no length is measured by its point count.
    uint16_t pointAlong(uint16_t strokeIndex, double along) const {
        const StrokeRecord& stroke = slot_.strokeInfo.strokes[strokeIndex];
        const std::vector<double>& walked = pathLengths(strokeIndex);
        if (walked.empty() || walked.back() <= 0.0) {
            return static_cast<uint16_t>(std::lround(along * (stroke.pointCount - 1)));
        }
        const auto at = std::lower_bound(walked.begin(), walked.end(), along * walked.back());
        return static_cast<uint16_t>(
            std::min<std::ptrdiff_t>(at - walked.begin(), stroke.pointCount - 1));
    }

    // Each of the stroke's points' distance along its path from its first
    // point, measured once per stroke; empty without points.
    const std::vector<double>& pathLengths(uint16_t strokeIndex) const {
        std::vector<double>& walked = walked_[strokeIndex];
        const StrokeRecord& stroke = slot_.strokeInfo.strokes[strokeIndex];
        if (!walked.empty() || stroke.points == nullptr || stroke.pointCount == 0) {
            return walked;
        }
        walked.assign(stroke.pointCount, 0.0);
        for (uint16_t i = 1; i < stroke.pointCount; ++i) {
            const int32_t* a = stroke.points + std::ptrdiff_t{2} * (i - 1);
            walked[i] = walked[i - 1] + std::hypot(double(a[2]) - a[0], double(a[3]) - a[1]);
        }
        return walked;
    }

    const WordSlot& slot_;
    uint32_t count_;
    mutable std::map<uint16_t, std::vector<double>> walked_;  // per stroke, once asked for
};

using Segment = std::vector<uint32_t>;  // frame positions, in time order

// Twice the midpoint of a non-empty run of frames.
int64_t doubleMidpoint(const Frames& frames, const Segment& run) {
    return frames.x(run.front()) + frames.x(run.back());
}

// The earlier character that a continuing segment with `label` joins.
uint32_t continuedCharacter(const Frames& frames, const std::vector<Segment>& chars,
                            const std::vector<uint16_t>& labels, uint32_t opened, uint16_t label,
                            const Segment& segment) {
    std::vector<uint32_t> candidates;
    for (uint32_t i = 0; i < opened; ++i) {
        if (labels[i] == label) {
            candidates.push_back(i);
        }
    }
    if (candidates.size() == 1) {
        return candidates.front();
    }
    if (candidates.empty()) {
        for (uint32_t i = 0; i < opened; ++i) {
            candidates.push_back(i);
        }
    }
    if (candidates.empty()) {
        return 0;  // nothing opened yet: the word's first character
    }
    if (segment.empty()) {
        return candidates.front();
    }
    const int64_t target = doubleMidpoint(frames, segment);
    uint32_t best = candidates.front();
    int64_t bestDistance = -1;
    for (const uint32_t i : candidates) {
        if (chars[i].empty()) {
            continue;  // no frames, no midpoint
        }
        const int64_t distance = std::llabs(doubleMidpoint(frames, chars[i]) - target);
        if (bestDistance < 0 || distance < bestDistance) {  // the earlier one keeps a tie
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

// The frames of each of the `length` characters of an answer.
std::vector<Segment> alignCharacters(const Frames& frames, const BSAnswer& answer,
                                     const BSAlternate* alternate, const char* text,
                                     uint32_t length) {
    std::vector<Segment> chars(length);
    if (length == 0) {
        return chars;
    }
    if (std::strcmp(text, WD_UNIDENTIFIED) == 0) {
        const int64_t start = int64_t{answer.startIndex} - 1;
        if (start >= 0 && start < frames.count()) {
            chars[0].push_back(static_cast<uint32_t>(start));
        }
        return chars;
    }
    const BSWordNode* word = alternate != nullptr ? alternate->word : nullptr;
    if (word == nullptr || word->charRecords == nullptr) {
        return chars;
    }
    std::vector<uint16_t> labels(length);
    uint32_t opened = 0;
    // The records hold the last character first.
    for (uint32_t k = word->charCount; k > 0; --k) {
        const BSCharRecord& r = word->charRecords[k - 1];
        Segment segment;
        const uint32_t end = std::min<uint32_t>(uint32_t{r.start} + r.frameCount, frames.count());
        for (uint32_t p = r.start; p < end; ++p) {
            segment.push_back(p);
        }
        uint32_t target = length - 1;  // a path with more characters than the text
        if (r.delayed == 0) {
            if (opened < length) {
                target = opened;
                labels[opened++] = r.character;
            }
        } else {
            target = continuedCharacter(frames, chars, labels, opened, r.character, segment);
        }
        chars[target].insert(chars[target].end(), segment.begin(), segment.end());
    }
    return chars;
}

int32_t makeAnswer(MemDirectory* heaps, const Frames& frames, const BSAnswer& answer,
                   const BSAlternate* alternate, WDAnswer& out) {
    const char* text = alternate != nullptr && alternate->text != nullptr ? alternate->text : "";
    const auto length = static_cast<uint16_t>(strnlen(text, UINT16_MAX));
    out.length = length;
    out.text = allocate<char>(heaps, uint32_t{length} + 1, "WD: Allocating pWDAnswer->text");
    out.framesInChar =
        allocate<uint16_t>(heaps, length, "WDDataComplete: Can not allocate pawFramesInChar");
    out.frameAlign = allocate<WDFrameAlign*>(heaps, length, "WD: Allocating ppAlignIndexMap");
    if (out.text == nullptr || out.framesInChar == nullptr || out.frameAlign == nullptr) {
        return REC_OUT_OF_MEMORY;
    }
    std::memcpy(out.text, text, length);
    const std::vector<Segment> chars = alignCharacters(frames, answer, alternate, text, length);
    for (uint32_t c = 0; c < length; ++c) {
        const auto count = static_cast<uint16_t>(std::min<size_t>(chars[c].size(), UINT16_MAX));
        out.framesInChar[c] = count;
        if (count == 0) {
            continue;
        }
        WDFrameAlign* map =
            allocate<WDFrameAlign>(heaps, count, "WDDataComplete: Can not allocate paFrameAlign");
        if (map == nullptr) {
            return REC_OUT_OF_MEMORY;
        }
        for (uint32_t i = 0; i < count; ++i) {
            map[i] = frames.align(chars[c][i]);
        }
        out.frameAlign[c] = map;
    }
    return REC_SUCCESS;
}

// The nodes of one answer chain, appended to the slot's two result lists.
int32_t convertChain(WordSlot* slot, const Frames& frames, const BSAnswer* chain) {
    MemDirectory* heaps = &slot->searchHeaps;
    WDWordListNode* firstNode = nullptr;
    WDScoreNode* firstScore = nullptr;
    WDWordListNode** nodeTail = &firstNode;
    WDScoreNode** scoreTail = &firstScore;
    int32_t status = REC_SUCCESS;
    for (const BSAnswer* a = chain; a != nullptr && status == REC_SUCCESS; a = a->next) {
        auto* node = allocate<WDWordListNode>(
            heaps, 1, "WDDataComplete: Can not allocate pWDWordListNodeNew");
        auto* score = allocate<WDScoreNode>(heaps, 1, "WDDataComplete: Can not allocate pWDScore");
        const uint32_t count = a->alternates != nullptr ? a->alternateCount : 0;
        WDAnswer* answers =
            node != nullptr && score != nullptr
                ? allocate<WDAnswer>(heaps, count, "WDDataComplete: Can not allocate paWDAnswer")
                : nullptr;
        WDAnswerScore* scores =
            answers != nullptr
                ? allocate<WDAnswerScore>(heaps, count, "WDDataComplete: Can not allocate paScore")
                : nullptr;
        if (scores == nullptr) {
            status = REC_OUT_OF_MEMORY;
            break;
        }
        *node = WDWordListNode{count,           a->endPosition, a->startIndex, a->grammar,
                               a->grammarStart, a->grammarEnd,  answers,       nullptr};
        *score = WDScoreNode{count, scores, nullptr};
        *nodeTail = node;
        nodeTail = &node->next;
        *scoreTail = score;
        scoreTail = &score->next;
        for (uint32_t j = 0; j < count && status == REC_SUCCESS; ++j) {
            const BSAlternate* alternate = a->alternates[j];
            if (alternate != nullptr) {
                scores[j] = {alternate->rankingScore, alternate->confidence, alternate->lmScore};
            }
            status = makeAnswer(heaps, frames, *a, alternate, answers[j]);
        }
    }
    // The two lists stay parallel to the search's chains, and to each other:
    // both entries go in, or neither.
    const int32_t inserted = MemInsStructInDir_HD(heaps, &slot->wordLists, slot->wordLists.count,
                                                  firstNode, kDirectoryStep, kDirectoryStep);
    if (inserted != REC_SUCCESS) {
        return inserted;
    }
    const int32_t paired = MemInsStructInDir_HD(heaps, &slot->scoreLists, slot->scoreLists.count,
                                                firstScore, kDirectoryStep, kDirectoryStep);
    if (paired != REC_SUCCESS) {
        MemDelStructFromDir(&slot->wordLists, slot->wordLists.count - 1);
        return paired;
    }
    return status;
}

}  // namespace

int32_t WDMakeWordListNodes(WordSlot* slot) {
    if (slot == nullptr || slot->searchHeapsMade == 0) {
        return REC_INVALID_ARGUMENT;
    }
    try {
        const Frames frames(*slot);
        for (uint16_t i = 0; i < slot->answers.count && slot->answers.items != nullptr; ++i) {
            const auto* chain = static_cast<const BSAnswer*>(slot->answers.items[i]);
            if (const int32_t status = convertChain(slot, frames, chain); status != REC_SUCCESS) {
                return status;
            }
        }
        return REC_SUCCESS;
    } catch (const std::bad_alloc&) {
        LogWarning("WDDataComplete: Can not allocate the alignment");
        return REC_OUT_OF_MEMORY;
    }
}
