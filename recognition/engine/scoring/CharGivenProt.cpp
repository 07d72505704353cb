/*
 * Turns per-stroke prototype scores into room for per-character frame scores, and keeps the models
 * and work memory this needs. PrFrameGivCharOpen loads the symbol set and one probability table
 * per codebook into a FrameModels. PrFrameGivCharNew prepares the word slot, and
 * PrFrameGivCharOperate then prunes the candidates of the current stroke and adds one record per
 * frame. The slot's charHeaps hold those records until the data is cleared or freed. Two further
 * groups of functions, PrGaussGivChar and UpdateCounts, manage states with cut scores and a heap
 * of their own, which their Terminate functions release.
 */
#include "recognition/engine/scoring/CharGivenProt.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "recognition/engine/StageSupport.h"
#include "recognition/engine/common/Log.h"
#include "recognition/engine/common/ModelFiles.h"
#include "recognition/engine/common/Params.h"

namespace {

constexpr int32_t kArrayStep = 10;
constexpr uint32_t kMaxTrainingVectors = 100000;

// Without a folder the bare name is used, which the system looks up in the working directory. With
// folder "models", "proj0" becomes "models/proj0".
std::string inFolder(const char* folder, const std::string& name) {
    return folder == nullptr || folder[0] == '\0' ? name : std::string(folder) + "/" + name;
}

int32_t readSymbolSet(FrameModels& model, const char* folder) {
    uint16_t allographs = 0;
    if (const int32_t status = ReadAllographFile(model.heapIdDir, &allographs, &model.charCount,
                                                 folder, &model.modelToChar, &model.variantCounts,
                                                 &model.variantLists, &model.characters);
        status != REC_SUCCESS) {
        return status;
    }
    model.modelCount = allographs;
    // 0xFFFF marks a code that belongs to no character of the set.
    std::fill(std::begin(model.codeToIndex), std::end(model.codeToIndex), uint16_t{0xFFFF});
    for (uint16_t i = 0; i < model.charCount; ++i) {
        // The cast keeps the index within 0 to 255; a signed char holding 0xE9 would otherwise
        // index at -23. If a character occurs twice, the later index stays.
        model.codeToIndex[static_cast<uint8_t>(model.characters[i])] = i;
    }
    return REC_SUCCESS;
}

// Loads the table of codebook c and builds a row pointer per model over it, so a value is found as
// ppPrGaussGivChar[c][model][prototype]. The sizes go in as the expected ones and are used
// afterwards as the reader left them. Since modelCount is updated here, the next codebook's table
// is read with this one's count.
int32_t readTable(FrameModels& model, const char* folder, uint16_t c, uint16_t prototypes) {
    uint16_t n = prototypes;
    uint16_t s = model.modelCount;
    int16_t* table = nullptr;
    const std::string path = inFolder(folder, "pgc" + std::to_string(c) + ".int");
    if (const int32_t status = ReadPrGaussGivChar(model.heapIdDir, path.c_str(), &table, &n, &s);
        status != REC_SUCCESS) {
        LogWarning("Reading Prototype Info for Codebook");
        return status;
    }
    model.modelCount = s;  // the file's count holds from now on
    auto** rows = marrin::allocItems<int16_t*>(model.heapIdDir, s, "Allocating ppPrGaussGivChar");
    if (rows == nullptr) {
        return REC_OUT_OF_MEMORY;
    }
    for (uint16_t r = 0; r < s; ++r) {
        // Rows lie one after another: with n 3, row 2 starts at value 6. The widening to size_t
        // matters because two 16-bit factors can exceed an int.
        rows[r] = table + size_t(r) * n;
    }
    model.ppPrGaussGivChar[c] = rows;
    model.pgcProtCount[c] = n;
    return REC_SUCCESS;
}

// Only forgets the array; its memory belongs to charHeaps. Callers therefore create or clear those
// heaps right afterwards.
void resetArrays(WordSlot& slot) {
    slot.mixedFrameProbs = nullptr;
    slot.charCapacity = 0;
}

// Keeps the candidates whose log score reaches the prune limit, in order.
void prune(StrokeScores& scores, uint16_t centre) {
    uint16_t* list = scores.candLists[centre];
    const int32_t* logScores = scores.frameProbs[centre].pProbVec;
    // Without a list or scores the count must become 0, or a later reader would walk candidates
    // that are not there.
    if (list == nullptr || logScores == nullptr) {
        scores.candCounts[centre] = 0;
        return;
    }
    uint16_t kept = 0;
    for (uint16_t i = 0; i < scores.candCounts[centre]; ++i) {
        if (logScores[list[i]] >= PRUNE_LOG_SCORE) {
            // Compacts in place. kept never passes i, so no unread entry is overwritten: if 7 in
            // {4, 7, 9} falls below the limit, the list becomes {4, 9} with count 2.
            list[kept++] = list[i];
        }
    }
    scores.candCounts[centre] = kept;
}

// GetParam's status is not looked at. If the value stays at 0, MixCutScore turns it into
// INT32_MIN, the lowest possible cut.
double readCut(const char* folder, const char* key) {
    double value = 0;
    GetParam(folder, key, &value, 0);
    return value;
}

}  // namespace

// Gives the base 10 logarithm in steps of 1/256, cut toward zero. The order of scaling and cutting
// matters: 0.05 has the logarithm -1.301, which gives -333 when scaled first, but -256 when cut to
// -1 and then scaled.
int32_t MixCutScore(double value, bool scaleFirst) {
    // Written as a negation so that NaN takes this way too, along with zero and negative values.
    if (!(value > 0)) {
        return INT32_MIN;
    }
    const double score =
        scaleFirst ? std::trunc(std::log10(value) * 256) : std::trunc(std::log10(value)) * 256;
    // Converting a double outside the int32_t range is undefined, so the clamp must come first; an
    // infinite value ends at INT32_MAX.
    return static_cast<int32_t>(std::clamp(score, double(INT32_MIN), double(INT32_MAX)));
}

// Overwrites the model without releasing what it held, so an open model must be closed before it
// is opened again. Once the heap exists, a failure runs through PrFrameGivCharClose, so the caller
// gets back an empty model and the first error.
int32_t PrFrameGivCharOpen(FrameModels* model, CVOpenStruct* settings) {
    if (model == nullptr || settings == nullptr || settings->cbActiveNum > MAX_CODEBOOKS) {
        return REC_INVALID_ARGUMENT;
    }
    *model = FrameModels{};
    if (const int32_t status = MemCreateHeap(&model->heap, MEM_GROWABLE_SIZE);
        status != REC_SUCCESS) {
        return status;
    }
    // The directory itself lives in the model's heap, which is why closing must destroy the
    // directory's heaps before that heap.
    model->heapIdDir = static_cast<MemDirectory*>(MemSubAlloc(model->heap, sizeof(MemDirectory)));
    int32_t status =
        model->heapIdDir == nullptr ? REC_OUT_OF_MEMORY : MemCreateHeapIdDir(model->heapIdDir);
    const char* folder = marrin::modelFolder(settings);
    if (status == REC_SUCCESS) {
        status = readSymbolSet(*model, folder);
    }
    // The status in the condition ends the loop at the first table that fails. A codebook without
    // prototypes counts as a failure, with status 5.
    for (uint16_t c = 0; status == REC_SUCCESS && c < settings->cbActiveNum; ++c) {
        if (settings->endClus[c] == 0) {
            LogWarning("No Prototypes Available for Codebook");
            status = 5;
            break;
        }
        status = readTable(*model, folder, c, settings->endClus[c]);
    }
    if (status != REC_SUCCESS) {
        PrFrameGivCharClose(model, settings);
        return status;
    }
    model->streamCount = settings->cbActiveNum;
    std::copy(std::begin(settings->cbMixCoeff), std::end(settings->cbMixCoeff),
              std::begin(model->streamWeights));
    model->fsNgram = settings->fsNgramModel;
    model->fsNgramType = settings->fsNgramType;
    model->marrinMode = settings->marrinMode;
    model->searchDeascendLength = settings->searchDeascendLength;
    model->frameStats = settings->frameStats;
    model->network = settings->network;
    return REC_SUCCESS;
}

// Must run before PrFrameGivCharOperate, which allocates from the heaps created here.
int32_t PrFrameGivCharNew(void* /*ignored*/, NewInfo* instance) {
    WordSlot* slot = CurrentWordSlot(instance);
    if (slot == nullptr) {
        LogWarning("PrFrameGivCharNew: pFGCInfo==NULL ");
        return REC_OUT_OF_MEMORY;
    }
    resetArrays(*slot);
    return MemCreateHeapIdDir(&slot->charHeaps);
}

// Works on stroke k, the current one of the slot. It prunes the candidates in every active
// codebook, makes sure the array reaches k, and then builds one record per frame with a score
// vector of modelCount entries. The vectors are allocated here but not filled.
int32_t PrFrameGivCharOperate(FrameModels* model, CVOpenStruct* settings, void* /*ignored*/,
                              NewInfo* instance) {
    int32_t k = -1;
    WordSlot* slot = marrin::currentStroke(instance, k);
    if (model == nullptr || settings == nullptr || slot == nullptr ||
        settings->cbActiveNum > MAX_CODEBOOKS) {
        return REC_INVALID_ARGUMENT;
    }
    if (slot->scores == nullptr || k >= slot->gaussCapacity || slot->winCenCounts == nullptr) {
        return REC_INVALID_ARGUMENT;  // the stroke was not scored
    }
    const uint16_t count = slot->winCenCounts[k];
    for (uint16_t c = 0; c < settings->cbActiveNum; ++c) {
        StrokeScores& scores = slot->scores[k][c];
        // The frame count is shared by all codebooks of the stroke. A codebook without frame
        // scores is skipped and its candidate lists stay untouched. Pruning is done before
        // anything is allocated, so it stands even if a later step fails; repeating it on the same
        // scores changes nothing.
        for (uint16_t j = 0; scores.frameProbs != nullptr && j < count; ++j) {
            prune(scores, j);
        }
    }
    MemDirectory* heaps = &slot->charHeaps;
    // The expected stroke count sizes the array, with at least 1 so that an expectation of 0 still
    // asks for room.
    if (const int32_t status = marrin::growStrokeArray(
            heaps, slot->mixedFrameProbs, slot->charCapacity, k, std::max(slot->expectedStrokes, 1),
            kArrayStep, "PRFrameGivCharOperate:  Allocating ppMixedFrameProb");
        status != REC_SUCCESS) {
        return status;
    }
    // The entry stays null until the records are complete, so a stroke without frames, or one
    // whose allocation fails halfway, does not expose a partly built array. Whatever was allocated
    // by then remains in charHeaps.
    slot->mixedFrameProbs[k] = nullptr;
    if (count == 0) {
        return REC_SUCCESS;
    }
    auto* mixed = marrin::allocItems<MixedFrameProb>(heaps, count, "Allocating pMixedFrameProb",
                                                     MemTravFrameProb);
    if (mixed == nullptr) {
        return REC_OUT_OF_MEMORY;
    }
    // Label, position and times are taken from the first codebook alone. With no active codebook,
    // or no frames in the first, those fields are not set here.
    const MixedFrameProb* first =
        settings->cbActiveNum > 0 ? slot->scores[k][0].frameProbs : nullptr;
    for (uint16_t j = 0; j < count; ++j) {
        MixedFrameProb& record = mixed[j];
        record.probCount = model->modelCount;
        record.pProbVec = marrin::allocItems<int32_t>(
            heaps, model->modelCount, "Problem allocating (*ppMixedFrameProb).pProbVec\n");
        if (record.pProbVec == nullptr) {
            return REC_OUT_OF_MEMORY;
        }
        if (first != nullptr) {
            record.labelNumber = first[j].labelNumber;
            record.x = first[j].x;
            record.y = first[j].y;
            record.frameTime = first[j].frameTime;
            record.strokeTime = first[j].strokeTime;
        }
    }
    slot->mixedFrameProbs[k] = mixed;
    return REC_SUCCESS;
}

int32_t PrFrameGivCharDataClear(CVOpenStruct* /*settings*/, NewInfo* instance) {
    WordSlot* slot = CurrentWordSlot(instance);
    if (slot == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    // The pointer is dropped before the heaps are cleared, so the slot does not keep an address
    // into released memory. The heaps themselves remain for the next word.
    resetArrays(*slot);
    return MemClearHeapIdDir(&slot->charHeaps);
}

int32_t PrFrameGivCharFree(void* /*ignored*/, CVOpenStruct* /*settings*/, void* /*ignored2*/,
                           NewInfo* instance) {
    return marrin::destroySlotHeaps(instance, &WordSlot::charHeaps);
}

// Also serves a model that was opened only in part, since each heap is tested before it is
// destroyed. The model is reset at the end, so closing it again finds nothing to destroy.
int32_t PrFrameGivCharClose(FrameModels* model, CVOpenStruct* /*settings*/) {
    if (model == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    int32_t status = REC_SUCCESS;
    if (model->heapIdDir != nullptr) {
        status = MemDestroyHeapIdDir(model->heapIdDir);
    }
    if (model->heap != nullptr) {
        const int32_t destroyed = MemDestroyHeap(model->heap);
        // The second heap is destroyed even if the first step failed, and the earlier error is the
        // one reported.
        status = status != REC_SUCCESS ? status : destroyed;
    }
    *model = FrameModels{};
    return status;
}

int32_t PrGaussGivCharOpen(PrGaussGivCharState* state, CVOpenStruct* settings, uint32_t offset) {
    if (state == nullptr || settings == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    const char* folder = marrin::modelFolder(settings);
    *state = PrGaussGivCharState{};
    // The cut comes before the scaling here, so these scores are multiples of 256 or a limit of
    // the clamp; UpdateCountsOpen reads the same keys at the finer step.
    state->mixCutB = MixCutScore(readCut(folder, "MIXCUTB"), false);
    state->mixCutA = MixCutScore(readCut(folder, "MIXCUTA"), false);
    state->active = 1;
    state->offset = offset + 12;
    return REC_SUCCESS;
}

// An error return leaves the heap in the state, so PrGaussGivCharTerminate is needed after a
// failure as well.
int32_t PrGaussGivCharNew(PrGaussGivCharState* state, CVOpenStruct* settings) {
    if (state == nullptr || settings == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    if (const int32_t status = MemCreateHeap(&state->heap, MEM_GROWABLE_SIZE);
        status != REC_SUCCESS) {
        return status;
    }
    state->workSmall = MemSubAlloc(state->heap, 200000);
    state->workLarge = MemSubAlloc(state->heap, 400000);
    if (state->workSmall == nullptr || state->workLarge == nullptr) {
        return REC_OUT_OF_MEMORY;
    }
    FILE* vectors = nullptr;
    if (const int32_t status =
            OpenFile(&vectors, inFolder(settings->userFolder, "proj0").c_str(), "rb");
        status != REC_SUCCESS) {
        return status;
    }
    // Records of a label, a length L, a further word and L values; only the
    // count is kept, as nothing can use them.
    uint8_t head[6];
    state->vectorCount = 0;
    // The cap bounds the loop whatever the file holds, and a head of fewer than 6 bytes ends it.
    // Seeking past the end of a file usually succeeds, so a last record with missing values is
    // still counted and the next read stops.
    while (state->vectorCount < kMaxTrainingVectors && std::fread(head, 1, 6, vectors) == 6) {
        // The length is stored low byte first: bytes 0x10 and 0x01 give 272 values, and at 4 bytes
        // a value the seek skips 1088.
        const uint32_t length = uint32_t{head[2]} | uint32_t{head[3]} << 8;
        if (std::fseek(vectors, long(length) * 4, SEEK_CUR) != 0) {
            break;
        }
        ++state->vectorCount;
    }
    std::fclose(vectors);
    // The status is whatever LogWarning returns, also when the count ran to the end of the file.
    return LogWarning("It is unlikely that this code can work - PRGIVCHFILE ha no extention");
}

int32_t PrGaussGivCharOperate(PrGaussGivCharState*, CVOpenStruct*, NewInfo*) {
    return REC_NOT_SUPPORTED;
}

// Both work buffers come from the heap, so their pointers are dropped with it. The cut scores,
// offset and vector count stay, and a state without a heap gives success.
int32_t PrGaussGivCharTerminate(PrGaussGivCharState* state) {
    if (state == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    const int32_t status = state->heap != nullptr ? MemDestroyHeap(state->heap) : REC_SUCCESS;
    state->heap = nullptr;
    state->workSmall = state->workLarge = nullptr;
    return status;
}

int32_t UpdateCountsOpen(UpdateCountsState* state, CVOpenStruct* settings) {
    if (state == nullptr || settings == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    const char* folder = marrin::modelFolder(settings);
    *state = UpdateCountsState{};
    state->bufferSize = 512;
    state->mixCutA = MixCutScore(readCut(folder, "MIXCUTA"), true);
    state->mixCutB = MixCutScore(readCut(folder, "MIXCUTB"), true);
    return REC_SUCCESS;
}

// Takes everything from a single heap: per codebook one count per prototype and two tables of
// prototypes by dimensions. With 3 prototypes of 2 dimensions, counts takes 16 bytes and each
// table has three rows of 12 bytes, one spare number in each case. An error return after the heap
// exists has already released it.
int32_t UpdateCountsNew(UpdateCountsState* state, CVOpenStruct* settings) {
    if (state == nullptr || settings == nullptr || settings->cbActiveNum > MAX_CODEBOOKS) {
        return REC_INVALID_ARGUMENT;
    }
    if (const int32_t status = MemCreateHeap(&state->heap, MEM_GROWABLE_SIZE);
        status != REC_SUCCESS) {
        LogWarning("Not enough memory for pUDNewArgs");
        return status;
    }
    for (uint16_t c = 0; c < settings->cbActiveNum; ++c) {
        const uint16_t n = settings->endClus[c];
        const uint16_t d = settings->cbDim[c];
        state->counts[c] = static_cast<int32_t*>(MemSubAlloc(state->heap, uint32_t{n} * 4 + 4));
        // ok ends the nested loops at the first allocation that fails, so no row is stored through
        // a missing table.
        bool ok = state->counts[c] != nullptr;
        for (int a = 0; ok && a < 2; ++a) {
            state->gaussProb[c][a] = static_cast<int32_t**>(
                MemSubAlloc(state->heap, uint32_t{n} * sizeof(int32_t*) + 8));
            ok = state->gaussProb[c][a] != nullptr;
            for (uint16_t p = 0; ok && p < n; ++p) {
                state->gaussProb[c][a][p] =
                    static_cast<int32_t*>(MemSubAlloc(state->heap, uint32_t{d} * 4 + 4));
                ok = state->gaussProb[c][a][p] != nullptr;
            }
        }
        if (!ok) {
            LogWarning("Allocating plGaussProb");
            UpdateCountsTerminate(state);
            return REC_OUT_OF_MEMORY;
        }
    }
    return REC_SUCCESS;
}

int32_t UpdateCountsOperate(UpdateCountsState* state, CVOpenStruct* settings) {
    if (state == nullptr || settings == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    for (uint16_t c = 0; c < settings->cbActiveNum && c < MAX_CODEBOOKS; ++c) {
        LogWarning("This code looks broken - Do we use it any more?");
    }
    return 1;
}

// Keeps the three values that UpdateCountsOpen set, so UpdateCountsNew can follow again without
// another open.
int32_t UpdateCountsTerminate(UpdateCountsState* state) {
    if (state == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    // The heap must go before the state is reset, because the reset drops the only pointer to it
    // held here.
    const int32_t status = state->heap != nullptr ? MemDestroyHeap(state->heap) : REC_SUCCESS;
    const uint32_t bufferSize = state->bufferSize;
    const int32_t a = state->mixCutA;
    const int32_t b = state->mixCutB;
    *state = UpdateCountsState{};
    state->bufferSize = bufferSize;
    state->mixCutA = a;
    state->mixCutB = b;
    return status;
}
