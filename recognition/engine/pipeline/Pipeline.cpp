/*
 * Drives one handwritten word through the recogniser, from an emptied instance to an answer record
 * in the caller's store. A word goes through CVDataClear, then CVDatumAdd for each stroke, then
 * CVDataComplete. The frame stages run stroke by stroke as ink arrives or, in whole-word mode, in
 * a loop after normalisation at completion; runFrameStages serves both paths. The stages share the
 * instance, its settings and the current word slot, whose newestStroke index tells which stroke is
 * being worked on. Decoder results are deep-copied into the answer store before the decoder is
 * made ready for the next word. Per-word memory is released in bulk by the next CVDataClear, so
 * nothing may keep pointers into it across words.
 */
#include "recognition/engine/pipeline/Pipeline.h"

#include <algorithm>
#include <cstring>

#include "recognition/engine/common/Log.h"
#include "recognition/engine/decoder/WordDecoder.h"
#include "recognition/engine/dict/Dictionary.h"
#include "recognition/engine/frameref/FrameRef.h"
#include "recognition/engine/fsng/FrameShapeNgram.h"
#include "recognition/engine/normalize/Normalize.h"
#include "recognition/engine/preproc/PreProc.h"
#include "recognition/engine/projection/Project.h"
#include "recognition/engine/projection/Splice.h"
#include "recognition/engine/rcard/StrokeInput.h"
#include "recognition/engine/scoring/CharGivenProt.h"
#include "recognition/engine/scoring/GaussScore.h"
#include "recognition/engine/training/TrainingOutputs.h"

namespace {

constexpr uint16_t kStrokeListGrowth = 5;
// The stroke record keeps its point count in 16 bits.
constexpr uint32_t kMostPoints = UINT16_MAX;

// Gives a zeroed array that belongs to the heap directory and goes when the directory is cleared
// or destroyed. A count of 0 still asks for one element (4 bytes for int32_t), so a null result
// means failure and not an empty array. The size is worked out in 64 bits and refused above
// UINT32_MAX, because the allocator takes a 32-bit size and the cast would otherwise cut it down.
template <typename T>
T* take(MemDirectory* heaps, uint64_t count, const char* warning = nullptr) {
    // NOLINTNEXTLINE(bugprone-sizeof-expression): arrays of pointers too
    const uint64_t bytes = std::max<uint64_t>(count, 1) * sizeof(T);
    void* block = bytes <= UINT32_MAX ? MemSubAllocFromHeapIdDir(heaps, uint32_t(bytes)) : nullptr;
    if (block == nullptr) {
        if (warning != nullptr) {
            LogWarning(warning);
        }
        return nullptr;
    }
    // Callers rely on the zero fill: copySegment gets its text terminator from it, and untouched
    // pointers and scores read as null and 0.
    std::memset(block, 0, bytes);
    return static_cast<T*>(block);
}

// A non-null heap or items pointer marks a store that was made, so calling this on an empty store
// only resets it. The reset lets renewStore see that it must create the directory again.
void destroyStore(SegAnswerStore* store) {
    if (store->heaps.heap != nullptr || store->heaps.items != nullptr) {
        MemDestroyHeapIdDir(&store->heaps);
    }
    *store = SegAnswerStore{};
}

// Reuses the heaps of a store that already has them and creates them otherwise. The answer root is
// reset in both cases, since its records were allocated from the heaps just cleared.
int32_t renewStore(SegAnswerStore* store) {
    const bool made = store->heaps.heap != nullptr || store->heaps.items != nullptr;
    const int32_t status =
        made ? MemClearHeapIdDir(&store->heaps) : MemCreateHeapIdDir(&store->heaps);
    store->answers = MemDirectory{};  // the new, empty answer root
    return status;
}

// True for the modes that go on to the word decoder; CVDataClear stops before its decoder steps in
// modes 'l' and 's'.
bool decoding(const CVOpenStruct* s) {
    return s->marrinMode != 'l' && s->marrinMode != 's';
}

// The five frame stages on the slot's current stroke.
int32_t runFrameStages(NewInfo* n, const char* charStageName) {
    // Each stage runs only if the one before it succeeded, and the first failing status is
    // returned. The caller picks the stroke through the slot's newestStroke; charStageName is only
    // the text logged when the last stage fails.
    CVOpenStruct* s = n->settings;
    int32_t status = PreProcOperate(nullptr, s, nullptr, n);
    if (status != REC_SUCCESS) {
        LogWarning("PreProcOperate");
        return status;
    }
    if (status = SpliceOperate(s, 0, n); status != REC_SUCCESS) {
        LogWarning("SpliceOperate");
        return status;
    }
    if (status = ProjectOperate(&s->projection, s, n); status != REC_SUCCESS) {
        LogWarning("ProjectOperate");
        return status;
    }
    if (status = PrFrameGivGaussOperate(&s->gauss, s, n); status != REC_SUCCESS) {
        LogWarning("PrFrameGivGaussOperate");
        return status;
    }
    if (status = PrFrameGivCharOperate(&s->charModel, s, nullptr, n); status != REC_SUCCESS) {
        LogWarning(charStageName);
        return status;
    }
    return REC_SUCCESS;
}

// The frame-shape class of every frame of the word, in stroke order. A
// failed allocation switches frame-shape modelling off for the open.
void buildFrameShapeStore(NewInfo* n, WordSlot* slot) {
    CVOpenStruct* s = n->settings;
    // Reset before the checks, so an early return leaves a null store with count 0 and not the
    // previous word's pointer.
    slot->frameShapes = nullptr;
    slot->frameShapeCount = 0;
    if (s->fsNgramType == 0 || s->fsNgramModel == nullptr || slot->winCenCounts == nullptr ||
        slot->mixedFrameProbs == nullptr) {
        return;
    }
    // newestStroke is an index, hence the + 1, and the cap keeps the loops inside the per-stroke
    // arrays: newest 4 with capacity 3 gives 3 strokes.
    const int32_t strokes = std::min(slot->strokeInfo.newestStroke + 1, slot->charCapacity);
    uint64_t frames = 0;
    for (int32_t k = 0; k < strokes; ++k) {
        frames += slot->winCenCounts[k];
    }
    auto* store = take<int32_t>(&n->wordData, frames);
    if (store == nullptr) {
        LogWarning("Can't allocate the frameshape store. Switching FS off.");
        s->fsNgramType = 0;
        return;
    }
    // At least 1, because the class count is the divisor of the remainder below.
    const uint32_t classes = std::max<uint32_t>(s->fsNgramModel->shapeDim, 1);
    uint32_t i = 0;
    for (int32_t k = 0; k < strokes; ++k) {
        const MixedFrameProb* p = slot->mixedFrameProbs[k];
        // A stroke without probabilities is skipped although its frames were counted in the
        // allocation, so i may end below frames.
        for (uint16_t f = 0; p != nullptr && f < slot->winCenCounts[k]; ++f) {
            // Folds the label into the model's range: label 130 with 64 classes gives class 2.
            store[i++] = int32_t(p[f].labelNumber % classes);
        }
    }
    slot->frameShapes = store;
    // The number written, not the number allocated, so readers stop before unfilled entries.
    slot->frameShapeCount = i;
}

// ---- the answer copy --------------------------------------------------------------

int32_t copySegment(MemDirectory* heaps, const WDAnswer& from, const WDAnswerScore* score,
                    SegWordAnswer& to) {
    // Starts from an empty record, so a segment without a score keeps zero scores.
    to = SegWordAnswer{};
    if (score != nullptr) {
        to.pathScore = score->rankingScore;
        to.wordScore = score->confidence;
        to.reserved = static_cast<uint32_t>(score->lmScore);
    }
    const uint32_t length = from.length;
    // One byte more than the length for the terminator, which the zero fill supplies: "cat" takes
    // 4 bytes and the copy writes the first 3.
    to.text = take<char>(heaps, length + 1U);
    if (to.text == nullptr) {
        return REC_OUT_OF_MEMORY;
    }
    if (from.text != nullptr) {
        std::memcpy(to.text, from.text, length);
    }
    to.fragmentCounts = take<uint16_t>(heaps, length, "marrin: Allocating pawAlignLength");
    to.fragments = take<SegFragment*>(heaps, length, "marrin: Allocating ppAlignIndexMap");
    if (to.fragmentCounts == nullptr || to.fragments == nullptr) {
        return REC_OUT_OF_MEMORY;
    }
    for (uint32_t c = 0; c < length; ++c) {
        const uint16_t count = from.framesInChar != nullptr ? from.framesInChar[c] : 0;
        to.fragmentCounts[c] = count;
        if (count == 0 || from.frameAlign == nullptr || from.frameAlign[c] == nullptr) {
            // The count goes back to 0 even if the decoder gave frames but no alignment, so that a
            // non-zero count goes with a real array.
            to.fragmentCounts[c] = 0;
            continue;  // a character without fragments has no array
        }
        // The fragments are copied as raw bytes between two types. The assertion catches a
        // difference in size only, so a reordered field in one type must be matched in the other.
        static_assert(sizeof(SegFragment) == sizeof(WDFrameAlign));
        to.fragments[c] = take<SegFragment>(heaps, count, "marrin: Allocating ppAlignIndexMap[]");
        if (to.fragments[c] == nullptr) {
            return REC_OUT_OF_MEMORY;
        }
        std::memcpy(to.fragments[c], from.frameAlign[c], size_t{count} * sizeof(SegFragment));
    }
    return REC_SUCCESS;
}

// One alternative: the decoder's chain of word-list nodes copied link by link.
int32_t copyAlternative(MemDirectory* heaps, const WDWordListNode* node, const WDScoreNode* scores,
                        SegArc* arc) {
    // The first arc is the caller's array element and later ones are allocated here. The score
    // chain advances in step with the node chain and may be shorter or absent; those segments then
    // keep zero scores. A null node leaves the arc as it was, zeroed.
    for (; node != nullptr; node = node->next) {
        *arc = SegArc{};
        arc->kind = node->answerCount;
        arc->target = static_cast<uint32_t>(node->endPosition);
        arc->reserved = static_cast<uint32_t>(node->startIndex);
        arc->constraint = node->grammar;
        arc->entryState = static_cast<uint16_t>(node->grammarStart);
        arc->exitState = static_cast<uint16_t>(node->grammarEnd);
        arc->answer = take<SegWordAnswer>(heaps, node->answerCount);
        if (arc->answer == nullptr) {
            return REC_OUT_OF_MEMORY;
        }
        for (uint32_t j = 0; j < node->answerCount; ++j) {
            const WDAnswerScore* score =
                scores != nullptr && j < scores->count ? &scores->scores[j] : nullptr;
            if (const int32_t status = copySegment(heaps, node->answers[j], score, arc->answer[j]);
                status != REC_SUCCESS) {
                return status;
            }
        }
        scores = scores != nullptr ? scores->next : nullptr;
        // Leaves before allocating, so the last arc keeps a null next and no empty arc trails the
        // chain.
        if (node->next == nullptr) {
            break;
        }
        arc->next = take<SegArc>(heaps, 1);
        if (arc->next == nullptr) {
            return REC_OUT_OF_MEMORY;
        }
        arc = arc->next;
    }
    return REC_SUCCESS;
}

}  // namespace

// The record is linked into the store only once it is complete. On failure the answer list is
// unchanged, and the pieces already allocated stay in the store's heaps until those are cleared.
int32_t CVCopyAnswers(SegAnswerStore* store, const WordSlot* slot) {
    MemDirectory* heaps = &store->heaps;
    auto* answer = take<SegAnswer>(heaps, 1);
    if (answer == nullptr) {
        return REC_OUT_OF_MEMORY;
    }
    const uint32_t n = slot->wordLists.count;
    const uint32_t b = slot->chainOfStart != nullptr ? slot->chainOfStartLast : 0;
    answer->arcCount = n;
    answer->endNode = b;
    // The controller reads entry 0 as the node count (positions 0..b) and
    // entry p + 1 as the first arc leaving position p, for every position:
    // the decoder's start-index array with its unused entry 0 filled in, and
    // one entry more for the last position, which no arc leaves.
    answer->nodeIndex = take<int32_t>(heaps, b + 2U);
    answer->arcs = take<SegArc>(heaps, n);
    if (answer->nodeIndex == nullptr || answer->arcs == nullptr) {
        return REC_OUT_OF_MEMORY;
    }
    if (slot->chainOfStart != nullptr) {
        std::memcpy(answer->nodeIndex, slot->chainOfStart, (b + 1U) * sizeof(int32_t));
    }
    // With b = 3 the array has 5 entries: the copy fills 0 to 3, entry 0 then becomes 4 (the node
    // count), entries 1 to 3 serve positions 0 to 2, and entry 4 is -1 for position 3. The
    // overwrite must follow the copy, which also writes entry 0.
    answer->nodeIndex[0] = static_cast<int32_t>(b + 1U);
    answer->nodeIndex[b + 1U] = -1;
    for (uint32_t i = 0; i < n; ++i) {
        const auto* node = static_cast<const WDWordListNode*>(slot->wordLists.items[i]);
        // There may be fewer score lists than word lists; a chain without one is copied with zero
        // scores.
        const auto* scores = i < slot->scoreLists.count
                                 ? static_cast<const WDScoreNode*>(slot->scoreLists.items[i])
                                 : nullptr;
        if (const int32_t status = copyAlternative(heaps, node, scores, &answer->arcs[i]);
            status != REC_SUCCESS) {
            return status;
        }
    }
    // Inserting at index count appends, so the newest word's answer is the last item.
    return MemInsStructInDir_HD(heaps, &store->answers, store->answers.count, answer,
                                CV_ANSWER_GROWTH, CV_ANSWER_GROWTH);
}

namespace {

// Steps 1 to 5 of the word's recognition, with K the newest stroke.
int32_t recognise(NewInfo* n, WordSlot* slot, CVCompleteRequest* record, int32_t newest) {
    CVOpenStruct* s = n->settings;
    if (CVWholeWordMode(s)) {
        n->sizeHint = record->lineOffset;
        // The 1-based number this word's answer will have in the store: with two answers already
        // there, it is 3.
        const auto ordinal = static_cast<int32_t>(
            record->answers != nullptr ? record->answers->answers.count + 1U : 1U);
        if (const int32_t status =
                NormalizeDataComplete(nullptr, &n->wholeWord, s, &n->normalize, n, ordinal);
            status != REC_SUCCESS) {
            return status;
        }
        // When nzOutGiven is set, normalisation still runs but the frame stages do not, neither
        // here nor in CVDatumAdd.
        if (s->normalizeFlag == 1 && s->nzOutGiven == 0 && s->marrinMode != 's') {
            // The slot's own index is the loop counter because the stages read it to find their
            // stroke. A failure inside the loop must put it back before returning.
            for (slot->strokeInfo.newestStroke = 0; slot->strokeInfo.newestStroke <= newest;
                 ++slot->strokeInfo.newestStroke) {
                if (const int32_t status = runFrameStages(n, "PrFrameGivGaussOperate");
                    status != REC_SUCCESS) {
                    slot->strokeInfo.newestStroke = newest;
                    return status;
                }
            }
        }
    }
    // The loop ends one past the last stroke (newest 2 leaves 3), so the index is restored before
    // buildFrameShapeStore counts strokes from it.
    slot->strokeInfo.newestStroke = newest;
    buildFrameShapeStore(n, slot);
    // Modes 'l' and 's' end here, before the decoder, and append no answer.
    if (s->marrinMode == 'l') {
        return LexIdMarrinClose(nullptr, s, nullptr, n);
    }
    if (s->marrinMode == 's') {
        return REC_SUCCESS;
    }
    if (const int32_t status = FrameRefDataComplete(s, &n->frameRef, n); status != REC_SUCCESS) {
        return status;
    }
    if (const int32_t status = WDDataComplete(s->decoderSettings, &s->charModel, n->decoder, n);
        status != REC_SUCCESS) {
        return status;
    }
    // CVDataComplete sets wordFinished to 0 before this function runs, so a 1 here comes from this
    // word.
    if (n->wordFinished == 1) {
        record->zero = 1;
    }
    if (s->marrinMode == 'a') {
        int32_t flag = 0;
        if (const int32_t status = AlignDataComplete(s, n, &flag); status != REC_SUCCESS) {
            LogWarning("AlignDataComplete");
            return status;
        }
        WDDictionary* align = n->alignDictionary;
        // Only a dictionary still standing alone is destroyed here. The instance's pointer is
        // cleared first, so that CVDataClear cannot destroy the same dictionary again if this call
        // fails.
        if (n->label[0] != '\0' && align != nullptr && align->next == nullptr) {
            n->alignDictionary = nullptr;
            if (const int32_t status = WDDestroyDictionary(align); status != REC_SUCCESS) {
                return status;
            }
        }
    }
    // Copied now, because prepareNextWord purges the decoder right after this function succeeds.
    if (record->answers != nullptr) {
        if (const int32_t status = CVCopyAnswers(record->answers, slot); status != REC_SUCCESS) {
            return status;
        }
    }
    return REC_SUCCESS;
}

// Step 9: the stages made ready for the next word (the word decoder's only
// where there is one: mode 'l' has none).
int32_t prepareNextWord(NewInfo* n) {
    // Frame reference and decoder are both purged before either is rebuilt, and each is built
    // before it is reset. The first failure skips the remaining steps.
    WDInstance* d = n->decoder;
    int32_t status = FrameRefPurge(nullptr, n);
    if (status == REC_SUCCESS && d != nullptr) {
        status = WDPurge(d, n);
    }
    if (status == REC_SUCCESS) {
        status = FrameRefBuild(nullptr, n);
    }
    if (status == REC_SUCCESS) {
        status = FrameRefReset(&n->frameRef, nullptr, n->onlyOneWord, n->mustBreakAtStroke);
    }
    if (status == REC_SUCCESS && d != nullptr) {
        status = WDBuild(d, n);
    }
    if (status == REC_SUCCESS && d != nullptr) {
        status = WDReset(d, n, d->value, n->useCharNgram, n->onlyOneWord, n->upperCaseOnly);
    }
    return status;
}

}  // namespace

// Mode 'l' overrides the other settings: with normalizeFlag 1 it still runs the stages per stroke.
// CVDatumAdd and recognise must both ask this function, or a stroke's frames would be computed
// twice or not at all.
bool CVWholeWordMode(const CVOpenStruct* s) {
    return (s->normalizeFlag == 1 || s->nzOutGiven != 0 || s->marrinMode == 's') &&
           s->marrinMode != 'l';
}

// Null arguments are refused before anything changes. After that, the steps whose status is
// checked destroy the store on failure, so the caller does not find a half-prepared one.
int32_t CVDataClear(void* handle, void* data, ComponentEntry* /*table*/) {
    auto* n = static_cast<NewInfo*>(handle);
    auto* record = static_cast<CVClearRequest*>(data);
    if (n == nullptr || record == nullptr || record->answers == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    CVOpenStruct* s = n->settings;
    SegAnswerStore* store = record->answers;
    n->wordState = 0;
    n->answerDir = store;
    if (const int32_t status = renewStore(store); status != REC_SUCCESS) {
        destroyStore(store);
        return status;
    }
    int32_t status = PrFrameGivCharDataClear(s, n);
    if (status == REC_SUCCESS) {
        status = ProjectDataClear(n, s);
    }
    if (status == REC_SUCCESS) {
        status = PreProcDataClear(n);
    }
    if (status == REC_SUCCESS) {
        status = NormalizeDataClear(&n->normalize, n->upperCaseOnly, n->blCount);
    }
    if (status == REC_SUCCESS) {
        status = GetStrokeDataClear(nullptr, s, n);
    }
    if (status != REC_SUCCESS) {
        destroyStore(store);
        return status;
    }
    if (s->marrinMode != 'a') {
        n->label[0] = '\0';  // alignment keeps its label: it is the word's vocabulary
    }
    // The stroke list's array lives in the per-word data: empty it first.
    while (n->strokeList.count > 0) {
        // Taking the last entry each time empties the list from the end. A null return is an error
        // exit, as the loop depends on the count falling.
        if (MemDelStructFromDir(&n->strokeList, n->strokeList.count - 1) == nullptr) {
            destroyStore(store);
            return REC_INVALID_ARGUMENT;
        }
    }
    // Releases the stroke copies, their points and the frame-shape store together, which is why
    // the list gets a fresh root next.
    MemClearHeapIdDir(&n->wordData);
    n->strokeList = MemDirectory{0, 0, n->heap, nullptr};
    s->cacheCount = 0;
    s->cacheNext = 0;
    if (!decoding(s) || n->decoder == nullptr) {
        return REC_SUCCESS;
    }
    WDInstance* d = n->decoder;
    if (n->alignDictionary != nullptr) {
        // The last word's alignment dictionary, when no completion took it.
        WDDestroyDictionary(n->alignDictionary);
        n->alignDictionary = nullptr;
    }
    status = WDDataClear(d, n, 1, s->decoderSettings, d->value, n->useCharNgram, n->onlyOneWord,
                         n->upperCaseOnly);
    // In alignment the label is compiled as a temporary dictionary of one word, which limits the
    // search to that text. An empty label makes none.
    if (status == REC_SUCCESS && s->marrinMode == 'a' && n->label[0] != '\0') {
        WDDictionary* dictionary = nullptr;
        status = WDCompileNewDictionary(&dictionary, WD_TYPE_TEMPORARY, nullptr, n->label, 1,
                                        nullptr, &d->dictionaries);
        if (status == REC_SUCCESS) {
            WDActivateDictionary(dictionary);
            // Searched alone: cut off from the rest of the chain.
            if (dictionary->next != nullptr) {
                dictionary->next->prev = nullptr;
            }
            // The null link is also what recognise checks before it destroys the dictionary after
            // the word.
            dictionary->next = nullptr;
            dictionary->temporary = 1;
            n->alignDictionary = dictionary;
        }
    }
    if (status != REC_SUCCESS) {
        destroyStore(store);
    }
    return status;
}

// Keeps a deep copy of the stroke in the per-word memory, so the caller may reuse its point buffer
// as soon as this returns.
int32_t CVDatumAdd(void* handle, void* data, ComponentEntry* /*table*/) {
    auto* n = static_cast<NewInfo*>(handle);
    auto* record = static_cast<CVDatumRequest*>(data);
    if (n == nullptr || record == nullptr || record->datum == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    const StrokeDatum& datum = *record->datum;
    // A stroke of 0 points is accepted even with a null array; 65,535 points is the largest
    // accepted.
    if (datum.pointCount > kMostPoints || (datum.pointCount > 0 && datum.points == nullptr)) {
        return REC_INVALID_ARGUMENT;  // the stroke record counts points in 16 bits
    }
    n->wordState = 1;
    auto* copy = static_cast<StrokeDatum*>(
        MemSubAllocFromHeapIdDir(&n->wordData, uint32_t{sizeof(StrokeDatum)}));
    if (copy == nullptr) {
        return REC_OUT_OF_MEMORY;
    }
    std::memcpy(copy, &datum, sizeof(StrokeDatum));
    // Cleared so that the copy does not point into the caller's array, whether or not points
    // follow.
    copy->points = nullptr;
    if (datum.pointCount > 0) {
        // Two 32-bit coordinates per point. The limit checked above keeps this within 32 bits:
        // 65,535 points take 524,280 bytes.
        const uint32_t bytes = datum.pointCount * 2U * uint32_t{sizeof(int32_t)};
        copy->points = static_cast<int32_t*>(MemSubAllocFromHeapIdDir(&n->wordData, bytes));
        if (copy->points == nullptr) {
            return REC_OUT_OF_MEMORY;
        }
        std::memcpy(copy->points, datum.points, bytes);
    }
    if (MemInsStructInDir_HD(&n->wordData, &n->strokeList, n->strokeList.count, copy,
                             kStrokeListGrowth, kStrokeListGrowth) != REC_SUCCESS) {
        return REC_OUT_OF_MEMORY;
    }
    CVOpenStruct* s = n->settings;
    n->strokeReader.strokeStatus = 0;
    if (const int32_t status = GetStrokeOperate(&n->strokeReader.strokeStatus, s, n, copy);
        status != REC_SUCCESS) {
        return status;
    }
    // A non-zero stroke status is not an error: it is handed back in the record's code with
    // success, and the frame stages are skipped for this stroke.
    if (n->strokeReader.strokeStatus != 0) {
        record->code = n->strokeReader.strokeStatus;
        return REC_SUCCESS;
    }
    if (CVWholeWordMode(s)) {
        return REC_SUCCESS;
    }
    return runFrameStages(n, "PrFrameGivCharOperate");
}

// Finishes the word in three parts: recognition with the answer copy, readying the decoder side,
// then clearing the stages. A failure returns at once and skips the later parts, but an answer
// already appended stays in the store.
int32_t CVDataComplete(void* handle, void* data, ComponentEntry* /*table*/) {
    auto* n = static_cast<NewInfo*>(handle);
    auto* record = static_cast<CVCompleteRequest*>(data);
    if (n == nullptr || record == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    CVOpenStruct* s = n->settings;
    WordSlot* slot = CurrentWordSlot(n);
    if (slot == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    // Read before recognise, which uses the same field as its loop counter.
    const int32_t newest = slot->strokeInfo.newestStroke;
    n->wordState = 2;
    // In mode 'a' the vocabulary is the label's dictionary set up by CVDataClear, so the
    // instance's word set and grammar are not installed.
    if (s->marrinMode != 'a' && n->decoder != nullptr) {
        if (const int32_t status =
                WDSetDictionaries(nullptr, n->decoder, static_cast<WDWordSet*>(n->wordSet));
            status != REC_SUCCESS) {
            return status;
        }
        WDSetFswgs(nullptr, n->decoder, static_cast<WDWordSet*>(n->grammar));
    }
    ++n->completedCount;
    // A word without strokes succeeds with no answer appended, though it has already been counted
    // in completedCount.
    if (newest < 0) {
        return REC_SUCCESS;
    }
    n->wordFinished = 0;
    if (const int32_t status = recognise(n, slot, record, newest); status != REC_SUCCESS) {
        return status;
    }
    // Mode 's' returned before the frame reference and decoder were used for this word, so they
    // need no renewal.
    if (s->marrinMode != 's') {
        if (const int32_t status = prepareNextWord(n); status != REC_SUCCESS) {
            return status;
        }
    }
    // The stages are cleared in the reverse of the order in which they ran, from character scores
    // back to stroke input. Normalisation is not among them: CVDataClear clears it at the start of
    // the next word.
    int32_t status = PrFrameGivCharDataClear(s, n);
    if (status == REC_SUCCESS) {
        status = PrFrameGivGaussDataClear(s, nullptr, n);
    }
    if (status == REC_SUCCESS) {
        status = ProjectDataClear(n, s);
    }
    if (status == REC_SUCCESS) {
        status = SpliceDataClear(n, nullptr);
    }
    if (status == REC_SUCCESS) {
        status = PreProcDataClear(n);
    }
    if (status == REC_SUCCESS) {
        status = GetStrokeDataClear(nullptr, s, n);
    }
    return status;
}
