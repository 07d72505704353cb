/*
 * Collects the pen strokes of the current word slot. GetStrokeNew resets the slot's header and
 * creates the heap directory that GetStrokeOperate draws on, so it has to run first.
 * GetStrokeOperate then takes one stroke per call and drops it as a repeat, joins it to the last
 * record or appends it as a new record. The stroke array, the points and the join positions come
 * from that directory, so records are not released one by one. GetStrokeDataClear empties the slot
 * for more ink, and GetStrokeFree ends the directory's use.
 */
#include "recognition/engine/rcard/StrokeInput.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "recognition/engine/StageSupport.h"
#include "recognition/engine/common/Log.h"
#include "recognition/engine/pipeline/Pipeline.h"
#include "recognition/runtime/StrokeJoin.h"

namespace {

// A pen lifted inside a stroke and put down again where it left off
// (StrokeGoesOn) makes two halves whose window centres and pen-up frames no
// character was trained with, so such a stroke is joined to the one before.
constexpr uint16_t kMostJoins = 64;

// Tests the limits before the geometry: a record takes at most kMostJoins joins, and the summed
// points must fit its 16-bit count. With 65000 points held, 600 more would make 65600, above
// 65535, so the new stroke gets a record of its own.
bool goesOnFrom(const StrokeRecord& last, const StrokeDatum& stroke) {
    if (last.joinedCount >= kMostJoins ||
        size_t{last.pointCount} + stroke.pointCount > UINT16_MAX) {
        return false;
    }
    return StrokeGoesOn(last.points, last.pointCount, stroke.points, stroke.pointCount,
                        stroke.resolution);
}

// Appends the stroke's points to `last`, noting where they begin.
int32_t join(MemDirectory* heaps, StrokeRecord& last, const StrokeDatum& stroke) {
    const uint32_t count = uint32_t{last.pointCount} + stroke.pointCount;
    auto* points = static_cast<int32_t*>(
        MemAllocFromHeapIdDir(heaps, nullptr, count * 2 * uint32_t{sizeof(int32_t)}));
    auto* joinedAt = static_cast<uint16_t*>(MemAllocFromHeapIdDir(
        heaps, nullptr, (uint32_t{last.joinedCount} + 1) * uint32_t{sizeof(uint16_t)}));
    // Both arrays are obtained before `last` is changed, so a failure here leaves the record as it
    // was.
    if (points == nullptr || joinedAt == nullptr) {
        LogPrint(LOG_WARNINGS, "GSReadStroke(): Unable to join a lifted stroke.\n");
        return REC_OUT_OF_MEMORY;
    }
    std::memcpy(points, last.points, size_t{last.pointCount} * 2 * sizeof(int32_t));
    std::memcpy(points + ptrdiff_t{2} * last.pointCount, stroke.points,
                size_t{stroke.pointCount} * 2 * sizeof(int32_t));
    if (last.joinedCount > 0) {
        std::memcpy(joinedAt, last.joinedAt, size_t{last.joinedCount} * sizeof(uint16_t));
    }
    // The old point count is the index of the first appended point, so it is stored before
    // pointCount is raised. Joining 5 points to a record of 10 stores 10 and leaves a count of 15.
    joinedAt[last.joinedCount] = last.pointCount;
    last.points = points;
    last.joinedAt = joinedAt;
    ++last.joinedCount;
    last.pointCount = static_cast<uint16_t>(count);
    last.minX = std::min(last.minX, stroke.minX);
    last.minY = std::min(last.minY, stroke.minY);
    last.maxX = std::max(last.maxX, stroke.maxX);
    last.maxY = std::max(last.maxY, stroke.maxY);
    return REC_SUCCESS;
}

// Drops the array pointer without freeing it, since the memory belongs to the slot's heaps. The
// capacity must go to 0 with it, or the next growth would count on room that is no longer there.
void resetHeader(WordSlot& slot) {
    StrokeInfo& info = slot.strokeInfo;
    info.strokes = nullptr;
    info.newestStroke = -1;
    info.resolution = 200;
    info.samplingRate = 120;
    info.lineSpace = 100;
    info.baseLine = 0;
    info.strokeCount = 0;
    info.strokeCount2 = 0;
    std::fill(std::begin(info.refLine), std::end(info.refLine), 0);
    slot.strokeCapacity = 0;
}

// Compares the coordinates only; a stroke with another number or time still counts as the same.
// Two empty strokes in a row are equal too, and memcmp is then skipped because their pointers may
// be null.
bool samePoints(const StrokeRecord& last, const StrokeDatum& stroke) {
    if (last.pointCount != stroke.pointCount) {
        return false;
    }
    return stroke.pointCount == 0 ||
           std::memcmp(last.points, stroke.points,
                       size_t{stroke.pointCount} * 2 * sizeof(int32_t)) == 0;
}

// The caller has checked that the point count fits 16 bits, so the byte size is at most 65535 * 8
// = 524280. An empty stroke succeeds with a null point array.
int32_t copyStroke(MemDirectory* heaps, StrokeRecord& copy, const StrokeDatum& stroke) {
    copy = StrokeRecord{};
    copy.strokeNumber = static_cast<int32_t>(stroke.strokeNumber);
    copy.minX = stroke.minX;
    copy.minY = stroke.minY;
    copy.maxX = stroke.maxX;
    copy.maxY = stroke.maxY;
    copy.timeStamp = stroke.time;
    copy.pointCount = static_cast<uint16_t>(stroke.pointCount);
    if (stroke.pointCount == 0) {
        return REC_SUCCESS;
    }
    const uint32_t bytes = static_cast<uint32_t>(size_t{stroke.pointCount} * 2 * sizeof(int32_t));
    copy.points = static_cast<int32_t*>(MemAllocFromHeapIdDir(heaps, nullptr, bytes));
    if (copy.points == nullptr) {
        LogPrint(LOG_WARNINGS, "MemAllocPointArray failed. (pStroke1->wNum = %d.)\n",
                 int{copy.pointCount});
        LogPrint(LOG_WARNINGS, "CopyRepiStroke():Failed allocating point array.\n");
        return REC_OUT_OF_MEMORY;
    }
    std::memcpy(copy.points, stroke.points, bytes);
    return REC_SUCCESS;
}

}  // namespace

int32_t GetStrokeNew(uint8_t* flag, CVOpenStruct* /*settings*/, NewInfo* instance,
                     int32_t expectedStrokes) {
    WordSlot* slot = CurrentWordSlot(instance);
    if (slot == nullptr) {
        LogWarning("GetStrokeNew: pStrokeInfo==NULL ");
        return REC_OUT_OF_MEMORY;
    }
    if (flag != nullptr) {
        *flag = 0;
    }
    resetHeader(*slot);
    slot->expectedStrokes = expectedStrokes;
    return MemCreateHeapIdDir(&slot->strokeHeaps);
}

int32_t GetStrokeOperate(uint8_t* flag, CVOpenStruct* settings, NewInfo* instance,
                         const StrokeDatum* stroke) {
    WordSlot* slot = CurrentWordSlot(instance);
    if (slot == nullptr || settings == nullptr || stroke == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    if (flag != nullptr) {
        *flag = 0;
    }
    StrokeInfo& info = slot->strokeInfo;
    // The first call after a reset allocates the array even if strokeInput then keeps the stroke
    // from being stored.
    if (info.strokes == nullptr) {
        if (const int32_t status = marrin::growStrokeArray(
                &slot->strokeHeaps, info.strokes, slot->strokeCapacity, 0, STROKE_CAPACITY_STEP,
                STROKE_CAPACITY_STEP, "Reallocating paStroke");
            status != REC_SUCCESS) {
            return status;
        }
    }
    if (settings->strokeInput != 1) {
        return REC_SUCCESS;
    }
    if (stroke->pointCount > UINT16_MAX || (stroke->pointCount > 0 && stroke->points == nullptr)) {
        return REC_INVALID_ARGUMENT;
    }
    const int32_t index = info.strokeCount;
    if (index > 0 && samePoints(info.strokes[index - 1], *stroke)) {
        return REC_SUCCESS;  // the same stroke again: dropped
    }
    // Strokes are joined only while the word waits for all of its ink; a
    // stroke read as it comes has had its frames made already.
    if (index > 0 && CVWholeWordMode(settings) && goesOnFrom(info.strokes[index - 1], *stroke)) {
        // The record count and newestStroke stay as they are, because the joined stroke lives on
        // in the last record.
        return join(&slot->strokeHeaps, info.strokes[index - 1], *stroke);
    }
    if (const int32_t status = marrin::growStrokeArray(
            &slot->strokeHeaps, info.strokes, slot->strokeCapacity, index, STROKE_CAPACITY_STEP,
            STROKE_CAPACITY_STEP, "Reallocating paStroke");
        status != REC_SUCCESS) {
        return status;
    }
    // Taken only after the growth above, which may replace the array.
    StrokeRecord& copy = info.strokes[index];
    if (const int32_t status = copyStroke(&slot->strokeHeaps, copy, *stroke);
        status != REC_SUCCESS) {
        LogPrint(LOG_WARNINGS, "GSReadStroke(): Unable to copy stroke.\n");
        return status;
    }
    copy.lineSpace = info.lineSpace;
    copy.baseLine = info.baseLine;
    copy.xBegin = copy.pointCount > 0 ? copy.points[0] : 0;
    if (index > 0) {
        const StrokeRecord& last = info.strokes[index - 1];
        // Numbers the record by the stored input strokes before it, joined ones included. If the
        // last record starts at input 2 and has one join, it covers 2 and 3, so this one starts at
        // 4.
        copy.firstInput = static_cast<uint16_t>(last.firstInput + last.joinedCount + 1);
    }
    // The count is raised last: after a failed copy the half-filled record stays uncounted and the
    // next stroke overwrites it.
    info.strokeCount = index + 1;
    info.strokeCount2 = info.strokeCount;
    info.newestStroke = index;
    return REC_SUCCESS;
}

int32_t GetStrokeDataClear(void* /*ignored*/, CVOpenStruct* /*settings*/, NewInfo* instance) {
    WordSlot* slot = CurrentWordSlot(instance);
    if (slot == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    resetHeader(*slot);
    // The count given to GetStrokeNew is not kept; the slot goes back to one capacity step.
    slot->expectedStrokes = STROKE_CAPACITY_STEP;
    return MemClearHeapIdDir(&slot->strokeHeaps);
}

int32_t GetStrokeFree(void* /*ignored*/, CVOpenStruct* /*settings*/, NewInfo* instance) {
    return marrin::destroySlotHeaps(instance, &WordSlot::strokeHeaps);
}
