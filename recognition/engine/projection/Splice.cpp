/*
 * Turns a preprocessed stroke into one long vector per window centre by joining the features of
 * neighbouring frames. SpliceSetSizes works out the vector length for each codebook. After
 * SpliceNew has prepared the word slot, SpliceOperate runs once per stroke: it extracts a
 * temporary feature array for each active codebook and has spliceCodebook copy windows out of it.
 * The records and their counts stay in the slot for ProjectOperate, until SpliceDataClear empties
 * it for the next datum.
 */
#include "recognition/engine/projection/Splice.h"

#include <algorithm>
#include <cstring>

#include "recognition/engine/StageSupport.h"
#include "recognition/engine/common/Log.h"
#include "recognition/engine/features/Features.h"

namespace {

constexpr int32_t kArrayStep = 10;

// The length is the feature dimension times the window width: dimension 4 with halfWin 3 gives 4 *
// 7 = 28. The 64-bit product can't overflow before the limit is tested. Callers narrow the result
// to 16 bits, so SPLICE_MAX_SIZE has to stay within that range.
int32_t spliceSize(uint16_t code, uint16_t halfWin, uint32_t& size) {
    // The same code later indexes the NullVectorBuilders and FeatureExtractors tables, so this
    // check guards those lookups too.
    if (code >= FEATURE_TYPE_COUNT) {
        return REC_INVALID_ARGUMENT;
    }
    const uint64_t wanted = uint64_t{FeatureDimension(code)} * (2 * uint64_t{halfWin} + 1);
    if (wanted > SPLICE_MAX_SIZE) {
        return REC_INVALID_ARGUMENT;
    }
    size = static_cast<uint32_t>(wanted);
    return REC_SUCCESS;
}

int32_t checkCodebooks(const CVOpenStruct& settings) {
    // Comes before the loop because the count bounds the indexing of cbActive.
    if (settings.cbActiveNum > MAX_CODEBOOKS) {
        return REC_INVALID_ARGUMENT;
    }
    for (uint16_t c = 0; c < settings.cbActiveNum; ++c) {
        uint32_t size = 0;
        if (const int32_t status = spliceSize(settings.cbActive[c], settings.halfWin, size);
            status != REC_SUCCESS) {
            return status;
        }
    }
    return REC_SUCCESS;
}

// Both arrays share one capacity, so they have to be reset together. The memory itself belongs to
// spliceHeaps.
void resetArrays(WordSlot& slot) {
    slot.winCenCounts = nullptr;
    slot.splices = nullptr;
    slot.spliceCapacity = 0;
}

// Everything one codebook's splicing of one stroke needs.
struct StrokeFrames {
    const StrokeRecord& equi;  // the preprocessed stroke: its points are the frames
    const CutFrames& centres;
    int32_t strokeTime;
    int32_t stroke;
};

// Builds one record per window centre. The vectors are copies, so the feature array may be freed
// afterwards. After an error, the records made so far remain in the heap until it is cleared.
int32_t spliceCodebook(MemDirectory* heaps, const StrokeFrames& frames,
                       const FeatureArray& features, uint16_t code, uint16_t halfWin,
                       uint16_t datum, uint16_t label, SpliceRecord*& records) {
    const uint16_t d = features.dim;
    uint32_t size = 0;
    if (const int32_t status = spliceSize(code, halfWin, size); status != REC_SUCCESS) {
        return status;
    }
    const uint16_t count = frames.centres.count;
    records = nullptr;
    if (count == 0) {
        return REC_SUCCESS;
    }
    records = marrin::allocItems<SpliceRecord>(heaps, count, "Allocating ppSplice", MemTravSplice);
    int32_t begin[FEATURE_MAX_DIMENSION] = {};
    int32_t end[FEATURE_MAX_DIMENSION] = {};
    if (records == nullptr) {
        return REC_OUT_OF_MEMORY;
    }
    // Prepares the padding vectors that stand in for frames before the first and after the last
    // one.
    if (const int32_t status = NullVectorBuilders[code](begin, end, &features, code);
        status != REC_SUCCESS) {
        return status;
    }
    const int32_t frameCount = features.frameCount;
    for (uint16_t j = 0; j < count; ++j) {
        const int32_t centre = frames.centres.pCut[j];
        // The centre indexes both the feature frames and the stroke's points, so it is checked
        // before either is read.
        if (centre < 0 || centre >= frameCount) {
            return REC_INVALID_ARGUMENT;
        }
        SpliceRecord& record = records[j];
        record.splvec =
            marrin::allocItems<int32_t>(heaps, size, "SPFeatures: Could not allocate splvec.\n");
        if (record.splvec == nullptr) {
            return REC_OUT_OF_MEMORY;
        }
        // With halfWin 2, centre 1 and 3 frames, b runs -1, 0, 1, 2, 3: the vector is begin,
        // frames 0 to 2, then end. Every vector therefore has the same length, even at the edges
        // of a stroke.
        for (int32_t a = 0; a <= 2 * halfWin; ++a) {
            const int32_t b = centre + a - halfWin;
            const int32_t* source = b < 0             ? begin
                                    : b >= frameCount ? end
                                                      : features.values + size_t(b) * d;
            std::copy(source, source + d, record.splvec + size_t(a) * d);
        }
        record.splnum = datum;
        record.spllex = label;
        record.splstk = static_cast<uint16_t>(frames.stroke);
        record.splsiz = static_cast<uint16_t>(size);
        // Points are stored as x, y pairs, so centre 3 reads elements 6 and 7.
        record.x = frames.equi.points[ptrdiff_t{2} * centre];
        record.y = frames.equi.points[2 * centre + 1];
        record.frameTime =
            frames.equi.pointTimeStamp != nullptr ? frames.equi.pointTimeStamp[centre] : 0;
        record.strokeTime = frames.strokeTime;
    }
    return REC_SUCCESS;
}

}  // namespace

int32_t SpliceSetSizes(CVOpenStruct* settings) {
    if (settings == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    // All codebooks are checked before any size is stored, so a failure leaves the settings
    // untouched, and the status of spliceSize below needs no second look.
    if (const int32_t status = checkCodebooks(*settings); status != REC_SUCCESS) {
        return status;
    }
    for (uint16_t c = 0; c < settings->cbActiveNum; ++c) {
        uint32_t size = 0;
        spliceSize(settings->cbActive[c], settings->halfWin, size);
        settings->spliceSize[c] = static_cast<uint16_t>(size);
    }
    return REC_SUCCESS;
}

int32_t SpliceNew(void* /*ignored*/, NewInfo* instance) {
    WordSlot* slot = CurrentWordSlot(instance);
    if (slot == nullptr) {
        LogWarning("pSpLiceInfo==NULL");
        return REC_OUT_OF_MEMORY;
    }
    resetArrays(*slot);
    return MemCreateHeapIdDir(&slot->spliceHeaps);
}

// Needs a stroke that has already been preprocessed into equiStroke and cutFrames.
int32_t SpliceOperate(CVOpenStruct* settings, uint16_t labelNumber, NewInfo* instance) {
    int32_t k = -1;
    WordSlot* slot = marrin::currentStroke(instance, k);
    if (settings == nullptr || slot == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    if (const int32_t status = checkCodebooks(*settings); status != REC_SUCCESS) {
        return status;
    }
    if (slot->equiStroke == nullptr || slot->cutFrames == nullptr || k >= slot->preProcCapacity) {
        return REC_INVALID_ARGUMENT;  // the stroke was not preprocessed
    }
    MemDirectory* heaps = &slot->spliceHeaps;
    const int32_t initial = std::max(slot->expectedStrokes, 1);
    // growStrokeArray updates the capacity it is given. The counts array grows through this copy;
    // if it used spliceCapacity itself, the splices array would then look large enough and not be
    // grown.
    int32_t countsCapacity = slot->spliceCapacity;
    if (int32_t status = marrin::growStrokeArray(heaps, slot->winCenCounts, countsCapacity, k,
                                                 initial, kArrayStep, "Reallocating paStroke");
        status != REC_SUCCESS) {
        return status;
    }
    if (int32_t status = marrin::growStrokeArray(heaps, slot->splices, slot->spliceCapacity, k,
                                                 initial, kArrayStep, "Reallocating pppSplice");
        status != REC_SUCCESS) {
        return status;
    }
    const StrokeRecord& equi = slot->equiStroke[k];
    const StrokeFrames frames{equi, slot->cutFrames[k], slot->strokeInfo.strokes[k].timeStamp, k};
    // A null array is accepted only when its count is zero, here and for the points below.
    if (frames.centres.count > 0 && frames.centres.pCut == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    if (equi.pointCount > 0 && equi.points == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    // ProjectOperate and ProjectDataComplete take their frame counts from here.
    slot->winCenCounts[k] = frames.centres.count;
    // ProjectOperate compares this number with the last one it saw to find where a datum starts.
    const auto datum = static_cast<uint16_t>(instance->completedCount);
    for (uint16_t c = 0; c < settings->cbActiveNum; ++c) {
        const uint16_t code = settings->cbActive[c];
        FeatureArray features{equi.pointCount, FeatureDimension(code), nullptr};
        features.values =
            marrin::allocItems<int32_t>(heaps, uint64_t{features.frameCount} * features.dim,
                                        "Allocating Feat Array for pFvec->pFeat");
        if (features.values == nullptr) {
            return REC_OUT_OF_MEMORY;
        }
        int32_t status =
            FeatureExtractors[code](equi.pointCount, equi.points, &features, code, settings);
        if (status == REC_SUCCESS) {
            status = spliceCodebook(heaps, frames, features, code, settings->halfWin, datum,
                                    labelNumber, slot->splices[k][c]);
        }
        // Freed before the status is tested, so the temporary array is released on failure as
        // well.
        void* temporary = features.values;
        MemFreeToken(nullptr, &temporary, nullptr);
        if (status != REC_SUCCESS) {
            return status;
        }
    }
    return REC_SUCCESS;
}

// In mode 't' it also reports the index of the label's first character in the symbol set. With
// symbols a, b, c, the label "cat" gives 2, and a character that isn't there gives the symbol
// count, 3.
int32_t SpliceDataClear(NewInfo* instance, uint16_t* labelPosition) {
    WordSlot* slot = CurrentWordSlot(instance);
    if (slot == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    const CVOpenStruct* settings = instance->settings;
    if (settings != nullptr && settings->marrinMode == 't' && labelPosition != nullptr) {
        const FrameModels& symbols = settings->charModel;
        const char first = instance->label != nullptr ? instance->label[0] : '\0';
        uint16_t position = 0;
        while (position < symbols.charCount && symbols.characters != nullptr &&
               symbols.characters[position] != first) {
            ++position;
        }
        *labelPosition = position;
    }
    // Drops the arrays that the projector reads, so ProjectDataComplete has to run before this.
    resetArrays(*slot);
    return MemClearHeapIdDir(&slot->spliceHeaps);
}

int32_t SpliceFree(void* /*ignored*/, NewInfo* instance) {
    return marrin::destroySlotHeaps(instance, &WordSlot::spliceHeaps);
}

int32_t PrintSplice(const SpliceRecord* record) {
    if (record == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    DebugPrint("Splice = {\n");
    DebugPrint("\tsplnum = %d\n", record->splnum);
    DebugPrint("\tspllex = %d\n", record->spllex);
    DebugPrint("\tsplstk = %d\n", record->splstk);
    DebugPrint("\tsplsiz = %d\n", record->splsiz);
    DebugPrint("\tsplvec = {");
    // A record without a vector prints an empty list.
    for (uint16_t i = 0; record->splvec != nullptr && i < record->splsiz; ++i) {
        DebugPrint("%12.7f %s", double(record->splvec[i]), i % 10 == 9 ? "\n" : "");
    }
    DebugPrint("}\n}\n");
    return REC_SUCCESS;
}
