/*
 * Scores baseforms, which are sequences of fenones, against runs of frames. DMInitialize turns
 * model images into fenone tables, baseforms and lists of distinct fenones; AllocateVarsDmatch
 * prepares the work area; ComputeProbDM fills a cache of frame-by-fenone scores and runs a Viterbi
 * pass for each end frame. The cache lives on between calls so that baseforms share scores, and
 * DMResetCache must be called when frames, weights or the number of codebooks change. Memory comes
 * from the caller's heaps and is not released here, even after a failure.
 */
#include "recognition/engine/dmatch/DetailedMatch.h"

#include <algorithm>
#include <cstring>

#include "recognition/engine/common/Log.h"
#include "recognition/engine/common/ScoreMath.h"

namespace {

// Bytes before a fenone's prototype list. Of these, only the 16-bit prototype count at byte 18 is
// read.
constexpr uint32_t kFenoneHeader = 20;
// Bytes of one baseform header. Of these, only the 16-bit length at byte 4 is read.
constexpr uint32_t kBaseformHeader = 20;

// Little-endian reads within a model image whose size has been checked.
class ImageReader {
public:
    // A null image or null data counts as size 0, so the first has() fails and the caller reports
    // a file error instead of reading.
    explicit ImageReader(const ModelBlock* image)
        : bytes_(image != nullptr ? static_cast<const uint8_t*>(image->data) : nullptr),
          size_(image != nullptr && image->data != nullptr ? image->size : 0) {}
    // The read methods below check nothing themselves, so a has() covering the range must come
    // first. Offsets are sums of 16-bit counts times small sizes, so 64 bits cannot overflow.
    bool has(uint64_t offset, uint64_t length) const { return offset + length <= size_; }
    uint16_t u16(uint64_t offset) const {
        return static_cast<uint16_t>(bytes_[offset] | bytes_[offset + 1] << 8);
    }
    int32_t i32(uint64_t offset) const {
        uint32_t v = 0;
        // Copied because offsets need not be multiples of four: one fenone without prototypes puts
        // its transitions at 2 + 20 = 22.
        std::memcpy(&v, bytes_ + offset, 4);
        return static_cast<int32_t>(v);
    }

private:
    const uint8_t* bytes_;
    uint64_t size_;
};

// Scores come from model files: sums are formed in 64 bits and kept within
// 32 bits, which real models never reach.
int32_t saturate(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// A count of 0 still asks for one element, so null always means failure to the callers. The heap
// call takes a 32-bit size, and a larger request returns null instead of being cut short.
template <typename T>
T* allocate(MemDirectory* heaps, uint64_t count) {
    const uint64_t bytes = std::max<uint64_t>(count, 1) * sizeof(T);
    if (bytes > UINT32_MAX) {
        return nullptr;
    }
    return static_cast<T*>(MemSubAllocFromHeapIdDir(heaps, static_cast<uint32_t>(bytes)));
}

// Finds the scores of codebook k for the stroke that frame d belongs to. The stroke is compared
// with the newest one before it is used as an index, and the frame's index is checked against that
// stroke's count. Null means that there are no scores for this frame.
const StrokeScores* strokeScores(const DMFrameData& frames, uint32_t d, uint16_t k) {
    const DMFrame& frame = frames.frames[d];
    const WordSlot* slot = frames.slot;
    if (slot == nullptr || slot->scores == nullptr ||
        static_cast<int32_t>(frame.stroke) > slot->strokeInfo.newestStroke ||
        frame.index >= slot->winCenCounts[frame.stroke]) {
        return nullptr;
    }
    return &slot->scores[frame.stroke][k];
}

// The score of fenone `f` of codebook k against frame d: the log-sum of the
// frame's scores plus the fenone's weights over the prototypes they share.
int32_t prototypeScore(const DMFenone& f, const DMFrameData& frames, uint32_t d, uint16_t k,
                       DMWork& work) {
    const StrokeScores* scores = strokeScores(frames, d, k);
    if (scores == nullptr || scores->candCounts == nullptr || scores->frameProbs == nullptr) {
        return DM_NO_SHARED_PROTOTYPE;
    }
    const uint16_t index = frames.frames[d].index;
    const uint16_t candidates = scores->candCounts[index];
    const uint16_t* candList = scores->candLists[index];
    const MixedFrameProb& probs = scores->frameProbs[index];
    // Prototype numbers were checked against the codebook's prototype count,
    // which the mark array covers; the guard keeps a mismatched caller safe.
    for (uint16_t i = 0; i < f.protCount; ++i) {
        // Each of the fenone's prototypes is set to 1 here and raised to 2 below if the frame
        // lists it too. Marks are never cleared: a 2 left by an earlier call is overwritten here
        // before it is read, and marks of other prototypes are not looked at. A frame must list a
        // prototype once, as a second count would give 3.
        if (f.prototypes[i] < work.markCount) {
            work.marks[f.prototypes[i]] = 1;
        }
    }
    for (uint16_t i = 0; i < candidates; ++i) {
        if (candList[i] < work.markCount) {
            ++work.marks[candList[i]];
        }
    }
    const uint8_t* table = LogAddTable();
    int32_t s = DM_IMPOSSIBLE;
    bool shared = false;
    for (uint16_t i = 0; i < f.protCount; ++i) {
        const uint16_t p = f.prototypes[i];
        // The mark must be exactly 2, and the number must also lie within this frame's probability
        // vector, whose length is separate from the mark array's.
        if (p >= work.markCount || work.marks[p] != 2 || p >= probs.probCount) {
            continue;
        }
        shared = true;
        const int32_t v = saturate(int64_t{probs.pProbVec[p]} + f.weights[i]);
        // Adds two values in the log domain: the larger one plus a table correction for their
        // distance. With s = -100 and v = -110, c is 10 and s becomes -100 + table[10]. Beyond the
        // table's end the correction is dropped. The distance is formed in 64 bits because two
        // 32-bit values can lie further apart than 32 bits hold.
        const int64_t c = std::llabs(int64_t{s} - v);
        s = std::max(s, v);
        if (c < LOG_ADD_TABLE_SIZE) {
            s = saturate(int64_t{s} + table[c]);
        }
    }
    if (!shared) {
        return DM_NO_SHARED_PROTOTYPE;
    }
    // Scales by 589/1024, about 0.575, so -1024 becomes -589. The shift rounds down, so -1 stays
    // -1 and does not become 0. A factor below one keeps the result within 32 bits.
    return static_cast<int32_t>((int64_t{589} * s) >> 10);
}

// Extends the cache so that frame e has a row. Frame d uses row d + 1, so row e + 1 is needed and
// ten spare rows follow it: e = 100 gives 112 rows, the last being 111. The caller has already
// ruled out an e for which e + 12 would wrap.
int32_t growCache(DMWork& work, uint32_t e) {
    const uint32_t rows = e + 12;
    auto** grown = rows <= UINT32_MAX / sizeof(int32_t*)
                       ? static_cast<int32_t**>(MemReallocHeapIdDir(
                             work.heapIdDir, work.cache, rows * uint32_t{sizeof(int32_t*)}))
                       : nullptr;
    if (grown == nullptr) {
        LogPrint(LOG_WARNINGS, "Problem ReAllocating pppProbFS\n");
        return REC_OUT_OF_MEMORY;
    }
    // Stored at once, because the old array may be gone after the reallocation even if making a
    // row fails below.
    work.cache = grown;
    // cacheCapacity is the number of the last usable row, not a count, so new rows start one past
    // it.
    for (uint32_t r = work.cacheCapacity + 1; r < rows; ++r) {
        grown[r] = allocate<int32_t>(work.heapIdDir, work.fenoneCount);
        if (grown[r] == nullptr) {
            LogPrint(LOG_WARNINGS, "Problem ReAllocating pppProbFS[] \n");
            return REC_OUT_OF_MEMORY;
        }
        std::fill_n(grown[r], std::max<uint16_t>(work.fenoneCount, 1), DM_NOT_COMPUTED);
        work.cacheCapacity = r;  // a failure later keeps the rows made so far
    }
    work.cacheCapacity = e + 11;
    return REC_SUCCESS;
}

// Marks every state of both rows as unreachable except the start. AllocateVarsDmatch makes the
// rows at least one entry long, so index 0 exists even without baseforms.
void resetRows(DMWork& work) {
    std::fill_n(work.viterbi[0], work.maxLength, DM_IMPOSSIBLE);
    std::fill_n(work.viterbi[1], work.maxLength, DM_IMPOSSIBLE);
    work.viterbi[0][0] = 0;
}

// The Viterbi pass over frames a..j of baseform b; the final state's score.
int32_t viterbi(const DMModel& model, const DMBaseform& b, uint32_t a, uint32_t j, DMWork& work) {
    // Transitions are taken from codebook 0 alone; the other codebooks contribute through the
    // cached scores.
    const DMFenone* fen = model.fenones[0];
    // Transition 0 stays in a state and uses up a frame, 1 moves to the next state and uses up a
    // frame, and 2 moves on without using one.
    const auto t = [&](uint16_t f, int which) { return int64_t{fen[f].transitions[which]}; };
    // Reads a cached score, so ComputeProbDM must have filled the rows of frames a..j before this
    // pass.
    const auto E = [&](uint32_t frame, uint16_t f) { return int64_t{work.cache[frame + 1][f]}; };
    const uint16_t L = b.length;
    const uint16_t* n = b.fenones;
    int32_t* V = work.viterbi[0];
    int32_t* P = work.viterbi[1];
    V[0] = 0;
    // Before the first frame a state can be reached only through transitions that use no frame.
    // The final state, L - 1, is left out of the rows and handled after the loop.
    for (uint16_t s = 1; s + 1 < L; ++s) {
        V[s] = saturate(t(n[s - 1], 2) + V[s - 1]);
    }
    for (uint32_t frame = a; frame <= j; ++frame) {
        // P keeps the scores as of the previous frame while V is built anew for this one.
        std::copy_n(V, L, P);
        std::fill_n(V, L, DM_IMPOSSIBLE);
        for (uint16_t s = 0; s + 1 < L; ++s) {
            if (s == 0) {
                // State 0 has no predecessor, so staying is its only way in. The floor keeps its
                // score from sinking below DM_IMPOSSIBLE over many frames.
                const int64_t stay = t(n[0], 0) + E(frame, n[0]) + P[0];
                V[0] = stay > DM_IMPOSSIBLE ? saturate(stay) : DM_IMPOSSIBLE;
                continue;
            }
            const int64_t A = t(n[s], 0) + E(frame, n[s]) + P[s];
            const int64_t B = E(frame, n[s - 1]) + P[s - 1] + t(n[s - 1], 1);
            // Uses V, not P, because this move happens within the same frame. States must
            // therefore be visited from left to right, so that V[s - 1] is final.
            const int64_t C = t(n[s - 1], 2) + V[s - 1];
            int64_t best = A > B ? A : B;
            if (C > best) {
                best = C;
            }
            V[s] = saturate(best);
        }
    }
    const uint16_t last = n[L - 2];
    // Enters the final state either during frame j, from the row before it, or after it without
    // using a frame. For L = 2, transitions {-1, -2, -9} and a score of -10 in each of two frames,
    // P[0] is -11 and V[0] is -22. B is then -10 - 11 - 2 = -23 and C is -9 - 22 = -31, so the
    // result is -23.
    int64_t B = E(j, last) + P[L - 2] + t(last, 1);
    if (B < DM_IMPOSSIBLE) {
        B = DM_IMPOSSIBLE;
    }
    const int64_t C = t(last, 2) + V[L - 2];
    return saturate(C > B ? C : B);
}

}  // namespace

// Reads one codebook's image: a 16-bit count, then for each fenone a header, its prototypes and
// its weights, and at the end 12 bytes of transitions per fenone. The first pass checks every
// range and prototype number, so the second reads without checks. The outputs are set only on
// success; a failure after the argument check leaves them null and 0.
int32_t InitializeFenonef(MemDirectory* heapIdDir, DMFenone** table, uint16_t* count,
                          const ModelBlock* image, uint16_t protCount) {
    if (heapIdDir == nullptr || table == nullptr || count == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    *table = nullptr;
    *count = 0;
    const ImageReader in(image);
    if (!in.has(0, 2)) {
        return REC_FILE_ERROR;
    }
    const uint16_t F = in.u16(0);
    // Check every record and the transitions before allocating anything.
    uint64_t offset = 2;
    for (uint16_t f = 0; f < F; ++f) {
        if (!in.has(offset, kFenoneHeader)) {
            return REC_FILE_ERROR;
        }
        const uint16_t m = in.u16(offset + 18);
        offset += kFenoneHeader;
        if (!in.has(offset, uint64_t{m} * 6)) {
            return REC_FILE_ERROR;
        }
        for (uint16_t i = 0; i < m; ++i) {
            if (in.u16(offset + 2 * uint64_t{i}) >= protCount) {
                return REC_FILE_ERROR;
            }
        }
        offset += uint64_t{m} * 6;
    }
    if (!in.has(offset, uint64_t{F} * 12)) {
        return REC_FILE_ERROR;
    }
    auto* fenones = allocate<DMFenone>(heapIdDir, F);
    if (fenones == nullptr) {
        LogPrint(LOG_WARNINGS, "Problem allocating pppFenone\n");
        return REC_OUT_OF_MEMORY;
    }
    const uint64_t transitions = offset;
    offset = 2;
    for (uint16_t f = 0; f < F; ++f) {
        DMFenone& fen = fenones[f];
        fen.protCount = in.u16(offset + 18);
        offset += kFenoneHeader;
        fen.prototypes = allocate<uint16_t>(heapIdDir, fen.protCount);
        fen.weights = allocate<int32_t>(heapIdDir, fen.protCount);
        if (fen.prototypes == nullptr || fen.weights == nullptr) {
            LogPrint(LOG_WARNINGS, "Problem allocating pppFenone\n");
            return REC_OUT_OF_MEMORY;
        }
        for (uint16_t i = 0; i < fen.protCount; ++i) {
            fen.prototypes[i] = in.u16(offset + 2 * uint64_t{i});
            // The weights follow the whole prototype list: with three prototypes, these take bytes
            // 0 to 5 and the weights bytes 6 to 17, which is the 3 * 6 bytes skipped below.
            fen.weights[i] = in.i32(offset + 2 * uint64_t{fen.protCount} + 4 * uint64_t{i});
        }
        offset += uint64_t{fen.protCount} * 6;
        for (int k = 0; k < 3; ++k) {
            fen.transitions[k] = in.i32(transitions + 12 * uint64_t{f} + 4 * uint64_t(k));
        }
    }
    *table = fenones;
    *count = F;
    return REC_SUCCESS;
}

// Reads a count, all headers together, and then the fenone lists back to back in header order. It
// needs the fenone count, so the fenone images must be read first. The greatest length found is
// returned for sizing the Viterbi rows.
int32_t InitializeBaseformf(MemDirectory* heapIdDir, DMBaseform** table, uint16_t* count,
                            uint16_t* maxLength, const ModelBlock* image, uint16_t fenoneCount) {
    if (heapIdDir == nullptr || table == nullptr || count == nullptr || maxLength == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    *table = nullptr;
    *count = 0;
    *maxLength = 0;
    const ImageReader in(image);
    if (!in.has(0, 2)) {
        return REC_FILE_ERROR;
    }
    const uint16_t B = in.u16(0);
    if (!in.has(2, uint64_t{B} * kBaseformHeader)) {
        return REC_FILE_ERROR;
    }
    uint64_t offset = 2 + uint64_t{B} * kBaseformHeader;
    uint16_t longest = 0;
    for (uint16_t b = 0; b < B; ++b) {
        const uint16_t L = in.u16(2 + uint64_t{b} * kBaseformHeader + 4);
        // The Viterbi pass reads the fenone at L - 2, so a shorter baseform cannot be scored and
        // the image is refused.
        if (L < 2 || !in.has(offset, 2 * uint64_t{L})) {
            return REC_FILE_ERROR;
        }
        for (uint16_t i = 0; i < L; ++i) {
            // The numbers later index the fenone tables and cache rows without another check.
            if (in.u16(offset + 2 * uint64_t{i}) >= fenoneCount) {
                return REC_FILE_ERROR;
            }
        }
        offset += 2 * uint64_t{L};
        longest = std::max(longest, L);
    }
    auto* baseforms = allocate<DMBaseform>(heapIdDir, B);
    if (baseforms == nullptr) {
        LogPrint(LOG_WARNINGS, "Problem allocating pppBaseform\n");
        return REC_OUT_OF_MEMORY;
    }
    offset = 2 + uint64_t{B} * kBaseformHeader;
    for (uint16_t b = 0; b < B; ++b) {
        DMBaseform& form = baseforms[b];
        form.length = in.u16(2 + uint64_t{b} * kBaseformHeader + 4);
        form.fenones = allocate<uint16_t>(heapIdDir, form.length);
        if (form.fenones == nullptr) {
            LogPrint(LOG_WARNINGS, "Problem allocating pppBaseform\n");
            return REC_OUT_OF_MEMORY;
        }
        for (uint16_t i = 0; i < form.length; ++i) {
            form.fenones[i] = in.u16(offset + 2 * uint64_t{i});
        }
        offset += 2 * uint64_t{form.length};
    }
    *table = baseforms;
    *count = B;
    *maxLength = longest;
    return REC_SUCCESS;
}

// Lists each baseform's distinct fenones in order of first appearance, so that ComputeProbDM
// visits each once per frame. The last fenone is left out because the Viterbi pass never reads it:
// {5, 7, 5, 9} gives 5, 7, 0, 0.
int32_t InitializeUniqueFenoneInBasf(MemDirectory* heapIdDir, const DMBaseform* table,
                                     uint16_t count, uint16_t*** lists) {
    if (heapIdDir == nullptr || lists == nullptr || (table == nullptr && count > 0)) {
        return REC_INVALID_ARGUMENT;
    }
    auto** built = allocate<uint16_t*>(heapIdDir, count);
    if (built == nullptr) {
        LogPrint(LOG_WARNINGS, "Problem allocating pppUniquefenonIndex\n");
        return REC_OUT_OF_MEMORY;
    }
    for (uint16_t b = 0; b < count; ++b) {
        const DMBaseform& form = table[b];
        uint16_t* list = allocate<uint16_t>(heapIdDir, form.length);
        if (list == nullptr) {
            LogPrint(LOG_WARNINGS, "Problem allocating pppUniqueFenonIndex[]\n");
            return REC_OUT_OF_MEMORY;
        }
        // ComputeProbDM stops at the first 0, so the unused tail has to be zeroed. Leaving out the
        // last fenone guarantees at least one such entry.
        std::fill_n(list, form.length, uint16_t{0});
        uint16_t used = 0;
        for (uint16_t i = 0; i + 1 < form.length; ++i) {
            const uint16_t f = form.fenones[i];
            if (std::find(list, list + used, f) == list + used) {
                list[used++] = f;
            }
        }
        built[b] = list;
    }
    *lists = built;
    return REC_SUCCESS;
}

// Builds the model in dependency order: fenones for each codebook, baseforms checked against the
// fenone count, then the lists of distinct fenones. After a failure the model can be partly filled
// and must not be used for scoring.
int32_t DMInitialize(MemDirectory* heapIdDir, DMModel* model, const ModelBlock* fenones,
                     const uint16_t* protCounts, uint16_t codebooks, const ModelBlock* baseforms) {
    if (heapIdDir == nullptr || model == nullptr || fenones == nullptr || protCounts == nullptr ||
        codebooks == 0 || codebooks > MAX_CODEBOOKS) {
        return REC_INVALID_ARGUMENT;
    }
    *model = DMModel{};
    for (uint16_t k = 0; k < codebooks; ++k) {
        uint16_t count = 0;
        if (int32_t status = InitializeFenonef(heapIdDir, &model->fenones[k], &count, &fenones[k],
                                               protCounts[k]);
            status != REC_SUCCESS) {
            return status;
        }
        if (k == 0) {
            model->fenoneCount = count;
        } else if (count != model->fenoneCount) {
            return REC_FILE_ERROR;  // one fenone count serves every codebook
        }
    }
    if (int32_t status = InitializeBaseformf(heapIdDir, &model->baseforms, &model->baseformCount,
                                             &model->maxLength, baseforms, model->fenoneCount);
        status != REC_SUCCESS) {
        return status;
    }
    return InitializeUniqueFenoneInBasf(heapIdDir, model->baseforms, model->baseformCount,
                                        &model->uniqueFenones);
}

// Prepares the cache, the two Viterbi rows and the prototype marks. ComputeProbDM refuses a work
// area whose fenone count differs from the model's or whose maxLength is below the baseform's. The
// marks serve all codebooks, so protCount should be the largest of their prototype counts.
int32_t AllocateVarsDmatch(MemDirectory* heapIdDir, DMWork* work, uint32_t protCount,
                           uint16_t fenoneCount, uint16_t maxLength) {
    if (heapIdDir == nullptr || work == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    *work = DMWork{};
    work->heapIdDir = heapIdDir;
    work->fenoneCount = fenoneCount;
    work->maxLength = std::max<uint16_t>(maxLength, 1);
    // A token, so that growing can reallocate it.
    work->cache = static_cast<int32_t**>(MemAllocFromHeapIdDir(
        heapIdDir, nullptr, (DM_INITIAL_FRAMES + 1) * uint32_t{sizeof(int32_t*)}));
    if (work->cache == nullptr) {
        LogPrint(LOG_WARNINGS, "Problem Allocating pppProbFS\n");
        return REC_OUT_OF_MEMORY;
    }
    // Row 0 belongs to no frame, as frame d uses row d + 1; these rows therefore serve frames 0 to
    // DM_INITIAL_FRAMES - 1.
    for (uint32_t r = 0; r <= DM_INITIAL_FRAMES; ++r) {
        work->cache[r] = allocate<int32_t>(heapIdDir, fenoneCount);
        if (work->cache[r] == nullptr) {
            LogPrint(LOG_WARNINGS, "Problem Allocating pppProbFS[] \n");
            return REC_OUT_OF_MEMORY;
        }
        std::fill_n(work->cache[r], std::max<uint16_t>(fenoneCount, 1), DM_NOT_COMPUTED);
    }
    work->cacheCapacity = DM_INITIAL_FRAMES;
    for (int32_t*& row : work->viterbi) {
        row = allocate<int32_t>(heapIdDir, work->maxLength);
        if (row == nullptr) {
            LogPrint(LOG_WARNINGS, "Problem Allocating pppProbBestPath[]\n");
            return REC_OUT_OF_MEMORY;
        }
    }
    work->marks = allocate<uint16_t>(heapIdDir, protCount);
    if (work->marks == nullptr) {
        LogPrint(LOG_WARNINGS, "Problem Allocating pwIndexComb \n");
        return REC_OUT_OF_MEMORY;
    }
    std::fill_n(work->marks, std::max<uint32_t>(protCount, 1), uint16_t{0});
    work->markCount = protCount;
    return REC_SUCCESS;
}

// Forgets the cached scores but keeps the memory, including rows added by growing. Without this,
// ComputeProbDM would answer for new frames with the scores of the old ones.
void DMResetCache(DMWork* work) {
    if (work == nullptr || work->cache == nullptr) {
        return;
    }
    for (uint32_t r = 0; r <= work->cacheCapacity; ++r) {
        std::fill_n(work->cache[r], std::max<uint16_t>(work->fenoneCount, 1), DM_NOT_COMPUTED);
    }
}

// Scores one baseform from frame a to each end frame s..e. Results are placed by distance from a,
// so the array needs e - a + 1 entries: with a = 10, s = 12 and e = 14, entries 2 to 4 are written
// and 0 and 1 are left alone.
int32_t ComputeProbDM(const DMModel* model, const int32_t* weights, const DMFrameData* frames,
                      uint32_t a, uint32_t s, uint32_t e, uint16_t baseform, int32_t* results,
                      DMWork* work, uint16_t K) {
    if (model == nullptr || weights == nullptr || frames == nullptr || results == nullptr ||
        work == nullptr || work->cache == nullptr || K == 0 || K > MAX_CODEBOOKS ||
        baseform >= model->baseformCount || a > s || s > e || e >= frames->frameCount ||
        e >= UINT32_MAX - 12 || work->fenoneCount != model->fenoneCount ||
        model->baseforms[baseform].length > work->maxLength) {
        return REC_INVALID_ARGUMENT;
    }
    // K comes from the caller and may exceed the codebooks that were loaded, whose tables would
    // then be null.
    for (uint16_t k = 0; k < K; ++k) {
        if (model->fenones[k] == nullptr) {
            return REC_INVALID_ARGUMENT;
        }
    }
    // Frame e needs row e + 1, so a capacity equal to e is already one row short.
    if (e >= work->cacheCapacity) {
        if (int32_t status = growCache(*work, e); status != REC_SUCCESS) {
            return status;
        }
    }
    const DMBaseform& form = model->baseforms[baseform];
    const uint16_t* unique = model->uniqueFenones[baseform];
    for (uint32_t d = a; d <= e; ++d) {
        int32_t* row = work->cache[d + 1];
        for (uint16_t u = 0; u < form.length && unique[u] != 0; ++u) {
            const uint16_t f = unique[u];
            // A value at or below zero counts as a finished score and is reused, also by other
            // baseforms with the same fenone. DM_NOT_COMPUTED must therefore stay positive.
            if (row[f] <= 0) {
                continue;
            }
            int64_t sum = 0;
            for (uint16_t k = 0; k < K; ++k) {
                sum += int64_t{weights[k]} *
                       prototypeScore(model->fenones[k][f], *frames, d, k, *work);
            }
            // Weights are in 64ths: weights 64 and 32 with scores -100 and -50 sum to -8000, which
            // gives -125.
            row[f] = saturate(sum >> 6);
        }
    }
    // Every end frame starts its pass again at frame a, because the final state's score depends on
    // where the run stops. The repeated passes only add up cached scores.
    for (uint32_t j = s; j <= e; ++j) {
        resetRows(*work);
        results[j - a] = viterbi(*model, form, a, j, *work);
    }
    return REC_SUCCESS;
}
