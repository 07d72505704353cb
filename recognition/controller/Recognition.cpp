// Recognition: strokes in (converted to 254 units per inch, stored, shown to
// the components), segments recognised by the search component, line feeds
// between lines, and the instance emptied again.

#include <cstring>
#include <limits>
#include <vector>

#include "recognition/cluster/Veldra.h"
#include "recognition/controller/Braska.h"
#include "recognition/controller/ControllerObjects.h"

using namespace braska;

namespace {

// Strokes are brought to this resolution before they are stored, so the stored points and boxes,
// and what the cluster and the search see, share one unit.
constexpr int32_t kTargetResolution = 254;
constexpr uint16_t kDirStep = 8;

// (r / 2 + v * 254) / r in 64 bits, truncating toward zero; false when the
// result does not fit in 32 bits.
bool convert(int32_t value, int32_t resolution, int32_t* out) {
    // Adding r / 2 before the division rounds a non-negative value to the nearest unit: 100 at
    // resolution 1000 gives (500 + 25400) / 1000 = 25. The product of a 32-bit value and 254
    // always fits in 64 bits, so only the final result needs a range check.
    const int64_t r = resolution;
    const int64_t converted = (r / 2 + int64_t{value} * kTargetResolution) / r;
    if (converted < std::numeric_limits<int32_t>::min() ||
        converted > std::numeric_limits<int32_t>::max()) {
        return false;
    }
    *out = static_cast<int32_t>(converted);
    return true;
}

// Converts the whole stroke or, when any value does not fit, nothing.
int32_t convertStroke(StrokeDatum& stroke) {
    // A stroke already at the target is left alone, which also makes a second conversion of the
    // same stroke a no-op.
    if (stroke.resolution == kTargetResolution) {
        return REC_SUCCESS;
    }
    // Refuses zero before it becomes a divisor, and negative resolutions with it.
    if (stroke.resolution <= 0) {
        return REC_INVALID_ARGUMENT;
    }
    // Each point holds two values. The count is doubled in 64 bits so that a large pointCount
    // cannot wrap.
    const uint64_t values = uint64_t{stroke.pointCount} * 2;
    // Results go to a scratch vector first, because a value late in the stroke may still fail and
    // the caller's points must then be unchanged.
    std::vector<int32_t> points(values);
    for (uint64_t i = 0; i < values; ++i) {
        if (!convert(stroke.points[i], stroke.resolution, &points[i])) {
            return REC_INVALID_ARGUMENT;
        }
    }
    int32_t box[4];
    const int32_t original[4] = {stroke.minX, stroke.minY, stroke.maxX, stroke.maxY};
    for (int i = 0; i < 4; ++i) {
        if (!convert(original[i], stroke.resolution, &box[i])) {
            return REC_INVALID_ARGUMENT;
        }
    }
    // A stroke without points may carry a null pointer, which must not reach memcpy even for zero
    // bytes.
    if (values != 0) {
        std::memcpy(stroke.points, points.data(), values * sizeof(int32_t));
    }
    stroke.minX = box[0];
    stroke.minY = box[1];
    stroke.maxX = box[2];
    stroke.maxY = box[3];
    // The caller's stroke itself is rewritten, so its resolution has to change together with the
    // points; otherwise adding the same stroke again would scale it twice.
    stroke.resolution = kTargetResolution;
    return REC_SUCCESS;
}

// Leaves an empty store with a usable heap: the first call creates the heap, later ones clear it
// for reuse. On failure the store goes back to its unmade state, so the next storeStroke tries to
// create it again.
int32_t resetStrokeStore(StrokeStore& store) {
    int32_t status =
        store.made ? MemClearHeapIdDir(&store.heaps) : MemCreateHeapIdDir(&store.heaps);
    if (status != REC_SUCCESS) {
        // Only a heap that existed before is destroyed; a creation that has just failed left
        // nothing recorded as made.
        if (store.made) {
            MemDestroyHeapIdDir(&store.heaps);
        }
        store = StrokeStore{};
        return status;
    }
    store.made = true;
    // The old entries pointed at copies inside the cleared heap, so the directory has to be
    // forgotten along with them.
    store.strokes = MemDirectory{};
    return REC_SUCCESS;
}

// Appends a copy of the stroke and its points; the copy is what the cluster
// and the search component see.
int32_t storeStroke(StrokeStore& store, const StrokeDatum& stroke, StrokeDatum** stored) {
    // The store can still be unmade here after an earlier reset failed.
    if (!store.made) {
        if (int32_t status = resetStrokeStore(store); status != REC_SUCCESS) {
            return status;
        }
    }
    // The heap takes a 32-bit size, so the byte count is worked out in 64 bits and bounded before
    // the cast below. At 8 bytes a point the largest stroke accepted has 536870903 points.
    const uint64_t pointBytes = uint64_t{stroke.pointCount} * 2 * sizeof(int32_t);
    if (pointBytes > std::numeric_limits<uint32_t>::max() - 64) {
        return REC_INVALID_ARGUMENT;
    }
    auto* copy =
        static_cast<StrokeDatum*>(MemSubAllocFromHeapIdDir(&store.heaps, sizeof(StrokeDatum)));
    if (copy == nullptr) {
        return REC_OUT_OF_MEMORY;
    }
    *copy = stroke;
    // The struct copy brought the caller's pointer along. It is dropped at once so that the stored
    // stroke never refers to memory the caller owns, even when there are no points.
    copy->points = nullptr;
    if (pointBytes != 0) {
        copy->points = static_cast<int32_t*>(
            MemSubAllocFromHeapIdDir(&store.heaps, static_cast<uint32_t>(pointBytes)));
        if (copy->points == nullptr) {
            return REC_OUT_OF_MEMORY;
        }
        std::memcpy(copy->points, stroke.points, pointBytes);
    }
    // Inserting at the index equal to the current count appends, which keeps the strokes in order
    // of arrival; feedSegment relies on that order for its ranges.
    if (int32_t status = MemInsStructInDir_HD(&store.heaps, &store.strokes, store.strokes.count,
                                              copy, kDirStep, kDirStep);
        status != REC_SUCCESS) {
        return status;
    }
    *stored = copy;
    return REC_SUCCESS;
}

int32_t lineOffset(const InstanceObject& in, uint16_t line) {
    if (line == 0) {
        return 0;
    }
    const uint32_t* m = in.metrics;
    const int64_t offset = (int64_t{m[9]} + m[11]) * line + m[12] + m[7] + m[5] - int64_t{m[9]};
    return static_cast<int32_t>(offset);
}

// Ends the segment made of the strokes fed so far. The search is given the working store, where
// markLastAnswer and finishAnswers then look for its answers.
int32_t completeSearch(InstanceObject& in, int32_t offset) {
    CVCompleteRequest block{0, &in.working, offset, in.lastSegmentCode};
    return in.controller().search.route(in.searchInstance, &block, CV_DATA_COMPLETE);
}

// Returns null for an empty store, which markLastAnswer turns into a wrong-state error.
SegAnswer* lastAnswer(SegAnswerStore& store) {
    if (store.answers.count == 0 || store.answers.items == nullptr) {
        return nullptr;
    }
    return static_cast<SegAnswer*>(store.answers.items[store.answers.count - 1]);
}

// Stamps the newest answer with the code kept from the boundary before it, so this has to run
// before lastSegmentCode is replaced. If the first segment ends with SEG_CODE_NEW_LINE, that
// segment is still marked with the older code and the next one gets SEG_CODE_NEW_LINE.
int32_t markLastAnswer(InstanceObject& in) {
    SegAnswer* answer = lastAnswer(in.working);
    if (answer == nullptr) {
        return REC_WRONG_STATE;
    }
    answer->segmentCode = in.lastSegmentCode;
    return REC_SUCCESS;
}

// A segment answer of one arc, node 0 to node 1, whose text is a line feed.
SegAnswer* makeLineFeed(SegAnswerStore& store) {
    // Every block comes from the store's own heap, so the answer lives and dies with the store.
    // After a failed allocation the other blocks are not freed one by one but stay until the heap
    // is cleared or destroyed.
    MemDirectory* heaps = &store.heaps;
    auto* answer = static_cast<SegAnswer*>(MemSubAllocFromHeapIdDir(heaps, sizeof(SegAnswer)));
    auto* arc = static_cast<SegArc*>(MemSubAllocFromHeapIdDir(heaps, sizeof(SegArc)));
    auto* word =
        static_cast<SegWordAnswer*>(MemSubAllocFromHeapIdDir(heaps, sizeof(SegWordAnswer)));
    auto* index = static_cast<int32_t*>(MemSubAllocFromHeapIdDir(heaps, 3 * sizeof(int32_t)));
    auto* text = static_cast<char*>(MemSubAllocFromHeapIdDir(heaps, 2));
    auto* counts = static_cast<uint16_t*>(MemSubAllocFromHeapIdDir(heaps, sizeof(uint16_t)));
    auto* lists = static_cast<SegFragment**>(MemSubAllocFromHeapIdDir(heaps, sizeof(void*)));
    if (answer == nullptr || arc == nullptr || word == nullptr || index == nullptr ||
        text == nullptr || counts == nullptr || lists == nullptr) {
        return nullptr;
    }
    // This exact text is how the results code recognises a line break, so the two must stay in
    // step.
    text[0] = '\n';
    text[1] = '\0';
    *word = SegWordAnswer{};
    word->text = text;
    word->fragmentCounts = counts;
    word->fragments = lists;
    *arc = SegArc{};
    arc->target = 1;
    arc->answer = word;
    index[0] = 2;
    index[1] = 0;
    index[2] = -1;
    *answer = SegAnswer{arc, index, 1, 1, 0};
    return answer;
}

// Inserts a line-feed answer before every segment that starts a new line,
// then hands the answers on to the finished answers.
int32_t finishAnswers(InstanceObject& in) {
    SegAnswerStore& w = in.working;
    // The count is read again on each pass because the insertions below make the directory grow.
    for (uint32_t i = 0; i < w.answers.count; ++i) {
        const auto* answer = static_cast<const SegAnswer*>(w.answers.items[i]);
        if (answer->segmentCode != SEG_CODE_NEW_LINE) {
            continue;
        }
        SegAnswer* lineFeed = makeLineFeed(w);
        if (lineFeed == nullptr) {
            return REC_OUT_OF_MEMORY;
        }
        // The insertion moves the segment from i to i + 1. The extra increment then lands on that
        // segment and the loop steps beyond it; without it the same segment would be met again and
        // line feeds inserted without end. For answers A, B with B on a new line, i = 1 gives A,
        // line feed, B, and the loop goes on at 3.
        if (int32_t status = MemInsStructInDir_HD(&w.heaps, &w.answers, static_cast<uint16_t>(i),
                                                  lineFeed, kDirStep, kDirStep);
            status != REC_SUCCESS) {
            return status;
        }
        ++i;  // past the inserted answer
    }
    // Finished answers that nobody fetched are dropped here. Those already fetched were moved into
    // their result, so existing result handles are not affected.
    destroyAnswerStore(in.finished);
    in.finished = w;
    // The assignment above handed the heap over by plain copy, so the working store must let go of
    // it before it gets a new heap; two stores holding one heap would both destroy it.
    w = SegAnswerStore{};
    return makeAnswerStore(w);
}

// Feeds the strokes first .. last of the store to the search component.
int32_t feedSegment(InstanceObject& in, uint32_t first, uint32_t last) {
    const MemDirectory& strokes = in.store.strokes;
    for (uint32_t i = first; i <= last && i < strokes.count; ++i) {
        CVDatumRequest block{};
        block.datum = static_cast<const StrokeDatum*>(strokes.items[i]);
        if (int32_t status = in.controller().search.route(in.searchInstance, &block, CV_DATUM_ADD);
            status != REC_SUCCESS) {
            return status;
        }
    }
    return REC_SUCCESS;
}

}  // namespace

namespace braska {

// Overwrites the store without freeing anything, so a caller must have destroyed or handed over
// the previous contents.
int32_t makeAnswerStore(SegAnswerStore& store) {
    store = SegAnswerStore{};
    return MemCreateHeapIdDir(&store.heaps);
}

// Empties the store but keeps its heap for reuse; a store that has no heap yet gets one.
int32_t clearAnswerStore(SegAnswerStore& store) {
    if (store.heaps.heap == nullptr) {
        return makeAnswerStore(store);
    }
    // The entries point into the heap that is about to be cleared.
    store.answers = MemDirectory{};
    return MemClearHeapIdDir(&store.heaps);
}

// Does nothing harmful on a store without a heap, and leaves the store in that condition, so it
// may be called again.
void destroyAnswerStore(SegAnswerStore& store) {
    if (store.heaps.heap != nullptr) {
        MemDestroyHeapIdDir(&store.heaps);
    }
    store = SegAnswerStore{};
}

}  // namespace braska

// Takes one stroke through conversion, the word list, the grammar, the store, the cluster and the
// search, in that order, stopping at the first failure. The state becomes 1 only when all of them
// succeed; after a failed first stroke it is still 0, so the next attempt starts with an emptied
// store.
int32_t REDatumAdd(void* handle, void* data, ComponentEntry*) {
    auto* request = static_cast<REDatumRequest*>(data);
    InstanceObject* in = instanceOf(handle);
    if (in == nullptr) {
        // A null handle is a bad argument, while a non-null one that is not an instance is
        // reported as no instance.
        return handle == nullptr ? REC_INVALID_ARGUMENT : REC_NO_INSTANCE;
    }
    if (request == nullptr || request->datum == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    StrokeDatum& stroke = *request->datum;
    if (stroke.size != sizeof(StrokeDatum) ||
        (stroke.pointCount != 0 && stroke.points == nullptr)) {
        return REC_INVALID_ARGUMENT;
    }
    if (int32_t status = convertStroke(stroke); status != REC_SUCCESS) {
        return status;
    }
    logStroke(*in, stroke);
    ControllerObject& c = in->controller();
    request->status = REC_SUCCESS;
    // From here on every exit goes through this, so that request->status and the return value
    // agree.
    const auto finish = [&](int32_t status) {
        request->status = status;
        return status;
    };
    if (int32_t s = c.wordList.route(in->wordListInstance, nullptr, WL_DATUM_ADD);
        s != REC_SUCCESS) {
        return finish(s);
    }
    if (int32_t s = c.grammar.route(in->grammarInstance, request, WG_DATUM_ADD); s != REC_SUCCESS) {
        return finish(s);
    }
    ClDatumParams cluster{};
    // The field works both ways: it tells the cluster whether ink is already under way, and the
    // cluster's verdict is read back from it below.
    cluster.status = in->state == 1 ? CL_SAME_WORD : CL_FIRST_STROKE;
    cluster.temporalMode = in->temporalMode;
    if (in->state == 0) {
        if (int32_t s = resetStrokeStore(in->store); s != REC_SUCCESS) {
            return finish(s);
        }
    }
    StrokeDatum* stored = nullptr;
    if (int32_t s = storeStroke(in->store, stroke, &stored); s != REC_SUCCESS) {
        return finish(s);
    }
    if (in->clusterInUse()) {
        // Outside temporalMode 0 the cluster gets no stroke here; it is given the whole stroke
        // directory when REDataComplete runs.
        cluster.datum = in->temporalMode == 0 ? stored : nullptr;
        if (int32_t s = c.cluster.route(in->clusterInstance, &cluster, CL_DATUM_ADD);
            s != REC_SUCCESS) {
            return finish(s);
        }
        const int32_t code = cluster.status;
        const bool segmentEnded =
            code == SEG_CODE_SAME_LINE || code == SEG_CODE_NEW_LINE || code == SEG_CODE_OTHER;
        if (in->temporalMode == 0 && in->operatingMode != 1 && segmentEnded) {
            // The stroke that revealed the boundary belongs to the next segment, so the search has
            // to finish the previous strokes before this one is fed below. The old answer is
            // marked first, and only then is the new code remembered.
            if (int32_t s = completeSearch(*in, lineOffset(*in, cluster.line)); s != REC_SUCCESS) {
                return finish(s);
            }
            if (int32_t s = markLastAnswer(*in); s != REC_SUCCESS) {
                return finish(s);
            }
            in->lastSegmentCode = code;
        }
    }
    // Without the cluster dividing the ink the search component takes every
    // stroke now; in on-line mode it takes them as they arrive anyway.
    if (!in->clusterInUse() || in->temporalMode == 0) {
        CVDatumRequest block{};
        block.datum = stored;
        // Without a cluster this is still the value set above, CL_SAME_WORD or CL_FIRST_STROKE.
        block.code = cluster.status;
        block.forwarded0 = cluster.forwarded0;
        block.line = cluster.line;
        block.forwarded1 = cluster.forwarded1;
        block.forwarded2 = cluster.forwarded2;
        block.forwarded3 = cluster.forwarded3;
        std::memcpy(block.forwardedGroup, cluster.forwardedGroup, sizeof block.forwardedGroup);
        if (int32_t s = c.search.route(in->searchInstance, &block, CV_DATUM_ADD);
            s != REC_SUCCESS) {
            return finish(s);
        }
    }
    in->state = 1;
    return finish(REC_SUCCESS);
}

// In temporalMode 0, or without a cluster, one call finishes the ink. Otherwise the first call
// only asks the cluster for the segment count and moves to state 2, and each later call handles
// one segment. A request status of 2 asks for another call and 0 means the last one is done.
int32_t REDataComplete(void* handle, void* data, ComponentEntry*) {
    auto* request = static_cast<RECompleteRequest*>(data);
    InstanceObject* in = instanceOf(handle);
    if (in == nullptr) {
        return handle == nullptr ? REC_INVALID_ARGUMENT : REC_NO_INSTANCE;
    }
    if (in->operatingMode == 1) {
        return REC_SUCCESS;
    }
    if (request == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    ControllerObject& c = in->controller();
    const bool training = c.engineMode == 'o';
    bool finalCall = false;
    int32_t offset = 0;
    // Kept as it is unless the cluster reports a new code for the segment below.
    int32_t segmentCode = in->lastSegmentCode;
    if (in->temporalMode == 0) {
        if (in->state != 1) {
            return REC_WRONG_STATE;
        }
        request->status = 0;
        finalCall = true;
        if (in->clusterInUse()) {
            ClCompleteParams block{};
            block.strokes = &in->store.strokes;
            if (int32_t s = c.cluster.route(in->clusterInstance, &block, CL_DATA_COMPLETE);
                s != REC_SUCCESS) {
                return s;
            }
            offset = lineOffset(*in, block.line);
        }
    } else if (in->state == 0) {
        return REC_INVALID_ARGUMENT;
    } else if (in->state == 1 && !in->clusterInUse()) {
        request->segmentIndex = 0;
        request->more = 0;
        request->status = 0;
        finalCall = true;
    } else if (in->state == 1) {
        ClCompleteParams block{};
        block.training = training ? 1 : 0;
        block.strokes = &in->store.strokes;
        if (int32_t s = c.cluster.route(in->clusterInstance, &block, CL_DATA_COMPLETE);
            s != REC_SUCCESS) {
            return s;
        }
        request->segmentCount = block.wordCount;
        request->segmentIndex = block.wordIndex;
        request->more = block.more;
        request->status = 2;
        in->state = 2;
        return REC_SUCCESS;
    } else {
        // The caller passes back the count and index from the call before. After the final segment
        // the index has reached the count, so one call too many is refused here.
        if (request->segmentCount == 0 || request->segmentIndex >= request->segmentCount) {
            return REC_INVALID_ARGUMENT;
        }
        if (in->clusterInUse()) {
            ClCompleteParams block{};
            block.training = training ? 1 : 0;
            block.wordCount = request->segmentCount;
            block.wordIndex = request->segmentIndex;
            block.strokes = &in->store.strokes;
            if (int32_t s = c.cluster.route(in->clusterInstance, &block, CL_DATA_COMPLETE);
                s != REC_SUCCESS) {
                return s;
            }
            request->segmentIndex = block.wordIndex;
            request->more = block.more;
            // With three segments, a returned index of 1 or 2 gives status 2, and 3 gives status
            // 0.
            request->status = request->segmentIndex < request->segmentCount ? 2 : 0;
            segmentCode = block.status;
            // A segment with any other code feeds no strokes.
            if (segmentCode == SEG_CODE_SAME_LINE || segmentCode == SEG_CODE_NEW_LINE) {
                if (int32_t s = feedSegment(*in, block.firstRecord, block.lastRecord);
                    s != REC_SUCCESS) {
                    return s;
                }
            }
        } else {
            request->segmentIndex = 1;
            request->status = request->segmentCount > 1 ? 2 : 0;
        }
        finalCall = request->status == 0;
        if (training && !finalCall) {
            return REC_SUCCESS;  // fed only: the search completes once, at the last segment
        }
    }
    if (int32_t s = completeSearch(*in, offset); s != REC_SUCCESS) {
        return s;
    }
    // Leaving state 1 means a further completion in temporalMode 0 is refused until another stroke
    // arrives.
    if (in->state == 1) {
        in->state = 2;
    }
    int32_t status = REC_SUCCESS;
    // The final training call skips both the marking and finishAnswers, so in->finished is not
    // replaced.
    if (!(finalCall && training)) {
        status = markLastAnswer(*in);
    }
    if (finalCall) {
        // Answers move to the finished store only once all segments are marked, because the line
        // feeds are placed by those marks.
        if (!training && status == REC_SUCCESS) {
            status = finishAnswers(*in);
        }
        in->lastSegmentCode = SEG_CODE_FIRST;
    } else {
        // This call's code describes the boundary after its segment, so it is kept for the answer
        // of the next call.
        in->lastSegmentCode = segmentCode;
    }
    closeLogCard(*in);
    return status;
}

// Clears the components in turn and returns the instance to state 0. The finished answers are not
// touched, so results already completed can still be fetched afterwards.
int32_t REDataClear(void* handle, void*, ComponentEntry*) {
    InstanceObject* in = instanceOf(handle);
    if (in == nullptr) {
        return REC_NO_INSTANCE;
    }
    closeLogCard(*in);
    ControllerObject& c = in->controller();
    if (in->state != 0) {
        int32_t status = REC_SUCCESS;
        if (in->clusterInUse()) {
            status = c.cluster.route(in->clusterInstance, nullptr, CL_DATA_CLEAR);
        }
        // Each component is cleared only if the ones before it succeeded. State 0 is set after the
        // last of them, so after a failure the next clear goes through them all again.
        if (status == REC_SUCCESS) {
            status = c.wordList.route(in->wordListInstance, nullptr, WL_DATA_CLEAR);
        }
        if (status == REC_SUCCESS) {
            status = c.grammar.route(in->grammarInstance, nullptr, WG_DATA_CLEAR);
        }
        if (status == REC_SUCCESS) {
            // The search receives the working store while its answers still exist; the store is
            // emptied further down.
            CVClearRequest block{0, &in->working};
            status = c.search.route(in->searchInstance, &block, CV_DATA_CLEAR);
        }
        if (status == REC_SUCCESS) {
            in->state = 0;
            in->lastSegmentCode = SEG_CODE_FIRST;
            if (int32_t s = resetStrokeStore(in->store); s != REC_SUCCESS) {
                return s;
            }
        }
    }
    in->symbolList.clear();
    if (clearAnswerStore(in->working) != REC_SUCCESS) {
        return REC_OUT_OF_MEMORY;
    }
    return REC_SUCCESS;
}
