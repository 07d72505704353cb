/*
 * Loads the settings of the word search, keeps the state of each recognizer instance and runs the
 * search for the current word slot. WDOpen fills WDSettings from model blocks, parameters and
 * language model files; WDNew then sizes an instance's work memory from those settings, so it has
 * to come second. WDDataComplete searches one slot with heaps that live for that call and leaves
 * the results in the slot's own heaps. Memory belongs to heap directories, each paired with a
 * "made" flag, which lets the same teardown code serve half-built and complete objects.
 */
#include "recognition/engine/decoder/WordDecoder.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/paths/Paths.h"
#include "recognition/engine/common/Log.h"
#include "recognition/engine/common/Params.h"
#include "recognition/engine/decoder/WordDecoderTesting.h"
#include "recognition/engine/decoder/WordListNodes.h"
#include "recognition/engine/search/SearchResults.h"

namespace {

// WDReadSearchParams reads these keys a second time as plain numbers to check their range.
constexpr const char* kWeightParams[] = {"SEARCH_FMWEIGHT", "SEARCH_DMWEIGHT", "SEARCH_WORDWEIGHT",
                                         "SEARCH_LMWEIGHT"};

// The order matters: entry i overwrites settings[i] of the histogram block.
constexpr const char* kHistogramParams[WD_HIST_SETTINGS] = {
    "AREA", "DELTAX", "DELTAY", "NUMFRAMES", "ASPECTRATIO", "NUMSTROKES", "XCRITICAL", "YCRITICAL"};

// Puts the low byte first whatever the host's byte order, and works at odd addresses: 0x34 0x12
// gives 0x1234.
uint16_t get16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// A count of zero still asks for one element, so callers can read null as a failure. The size is
// worked out in 64 bits, and one the heap call's 32-bit argument cannot hold gives null. The
// memory is released with the directory, not piece by piece.
template <typename T>
T* allocate(MemDirectory* heaps, uint64_t count) {
    const uint64_t bytes = std::max<uint64_t>(count, 1) * sizeof(T);
    if (bytes > UINT32_MAX) {
        return nullptr;
    }
    return static_cast<T*>(MemSubAllocFromHeapIdDir(heaps, static_cast<uint32_t>(bytes)));
}

// The user's folder wins unless it is null or empty. The result can be null when there is no open
// structure.
const char* dataFolder(const CVOpenStruct* open) {
    if (open == nullptr) {
        return nullptr;
    }
    return open->userFolder != nullptr && *open->userFolder != '\0' ? open->userFolder
                                                                    : open->systemFolder;
}

std::string languageModelFolder(const char* lmDir) {
    if (lmDir != nullptr && *lmDir != '\0') {
        return lmDir;
    }
    try {
        return (zoq::platform::paths::dataRoot() / "lm").string();
    } catch (const std::exception&) {
        // With no data root to be had, the name is relative to the working directory.
        return "lm";
    }
}

WDSearchFunction gSearch = nullptr;  // null: BSDataComplete

// Makes `dir` when it is not made yet; the status, the flag set on success.
int32_t makeDir(MemDirectory& dir, uint8_t& made) {
    if (made != 0) {
        return REC_SUCCESS;
    }
    const int32_t status = MemCreateHeapIdDir(&dir);
    made = status == REC_SUCCESS ? 1 : 0;
    return status;
}

// The slot's answers and results live in its search heaps: once those are
// cleared or destroyed, nothing may point into them.
void forgetResults(WordSlot& slot) {
    // This drops references only; the memory itself goes when the heap directory is cleared or
    // destroyed.
    slot.answers = MemDirectory{};
    slot.chainOfStart = nullptr;
    slot.chainOfStartLast = 0;
    slot.wordLists = MemDirectory{};
    slot.scoreLists = MemDirectory{};
}

// Does nothing for a directory that was not made, so teardown paths may overlap. The flag is
// cleared even when the destroy fails, which rules out a second attempt on the same directory.
// `first` keeps the earliest error and takes this status only if it was still a success.
void destroyDir(MemDirectory& dir, uint8_t& made, int32_t& first) {
    if (made == 0) {
        return;
    }
    const int32_t status = MemDestroyHeapIdDir(&dir);
    made = 0;
    if (first == REC_SUCCESS) {
        first = status;
    }
}

}  // namespace

// Takes all keys from one folder, the second if it is given and not empty, otherwise the first. A
// failed key does not stop the reading: the other fields are still filled and logged, and the
// first failure is returned afterwards.
int32_t WDReadSearchParams(const char* firstFolder, const char* secondFolder,
                           WDSearchParams* params) {
    if (params == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    const char* folder =
        secondFolder != nullptr && *secondFolder != '\0' ? secondFolder : firstFolder;
    int32_t first = REC_SUCCESS;
    const auto read = [&](const char* key, void* destination) {
        const int32_t status = GetParam(folder, key, destination, 1);
        if (first == REC_SUCCESS) {
            first = status;
        }
    };
    *params = WDSearchParams{};
    read("SEARCH_WIDTH", &params->width);
    read("SEARCH_DELTA", &params->delta);  // the reader keeps the low 16 bits
    read("SEARCH_THR_A", &params->thrA);
    read("SEARCH_THR_B", &params->thrB);
    read("SEARCH_THR_C", &params->thrC);
    read("SEARCH_PRINTSTACK", &params->printStack);
    read("SEARCH_DICTMASK", &params->dictMask);
    read("SEARCH_FMWEIGHT", &params->fmWeight);
    read("SEARCH_DMWEIGHT", &params->dmWeight);
    read("DM_DICTSIZE", &params->dmDictSize);
    read("SEARCH_WORDWEIGHT", &params->wordWeight);
    read("SEARCH_LMWEIGHT", &params->lmWeight);
    read("SEARCH_BIGRAM_WIDTH", &params->bigramWidth);
    read("SEARCH_LENGTHHISTOGRAM", &params->lengthHistogram);
    LogPrint(LOG_INFO, "no LIGATURE\n");
    LogPrint(LOG_INFO, "no LENGTHSHIFT\n");
    LogPrint(LOG_INFO, "wDMdictsize = %d\n", params->dmDictSize);
    LogPrint(LOG_INFO, "wFMWeight = %d\n", params->fmWeight);
    LogPrint(LOG_INFO, "wDMWeight = %d\n", params->dmWeight);
    LogPrint(LOG_INFO, "wLMWeight = %d\n", params->lmWeight);
    if (first != REC_SUCCESS) {
        return first;
    }
    // Zero is a weight the search gives a meaning; what the 16-bit field
    // cannot hold is refused rather than wrapped into a different weight.
    for (const char* key : kWeightParams) {
        double value = 0;
        int32_t found = 0;
        if (const int32_t status = GetParamNumber(folder, key, &value, &found);
            status != REC_SUCCESS) {
            return status;
        }
        // A key that is not found passes. The condition is written as a negated range so that NaN,
        // which fails both comparisons, is refused as well. Without the check 70000 would wrap to
        // 4464 in a 16-bit field.
        if (found != 0 && !(value >= 0 && value <= WD_MAX_WEIGHT)) {
            LogPrint(LOG_WARNINGS, "WDOpen: impossible search weight %s = %g\n", key, value);
            return REC_INVALID_ARGUMENT;
        }
    }
    return REC_SUCCESS;
}

// Takes the count from the first two bytes of the element file, low byte first. On failure `count`
// keeps its old value.
int32_t WDReadElementCount(const char* folder, uint16_t* count) {
    if (folder == nullptr || count == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    FILE* file = nullptr;
    const std::string path = std::string(folder) + "/" + WD_ELEMENT_FILE;
    if (const int32_t status = OpenFile(&file, path.c_str(), "rb"); status != REC_SUCCESS) {
        return status;
    }
    uint8_t bytes[2] = {};
    const bool read = std::fread(bytes, 1, sizeof bytes, file) == sizeof bytes;
    // Closed before the result is looked at, so the short-read path does not leak the file.
    std::fclose(file);
    if (!read) {
        LogPrint(LOG_WARNINGS, "Reading Number of Elements.");
        return REC_FILE_ERROR;
    }
    *count = get16(bytes);
    return REC_SUCCESS;
}

// The block holds the frame limit F, the smallest frame count, a 16-bit minimum for each lexeme,
// then the maximums, then F + 1 32-bit scores for each lexeme. The arrays are copied into
// s->heaps, so the settings do not depend on the block afterwards. On failure nothing is undone
// here; WDOpen's call to WDClose releases the heaps.
int32_t WDReadLengthRanges(WDSettings* s, const ModelBlock* block) {
    if (s == nullptr || s->charModel == nullptr || block == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    const auto* b = static_cast<const uint8_t*>(block->data);
    const uint32_t lexemes = s->charModel->modelCount;
    if (b == nullptr || block->size < 4) {
        return REC_FILE_ERROR;
    }
    const uint16_t F = get16(b);
    const uint64_t rows = uint64_t{lexemes} * (uint64_t{F} + 1);
    // Two 16-bit limits make 4 bytes a lexeme. With 2 lexemes and F = 4 the block needs 4 + 8 + 40
    // = 52 bytes. The sum is made in 64 bits so that it cannot wrap and let a short block through.
    if (4 + 4 * uint64_t{lexemes} + 4 * rows > block->size) {
        return REC_FILE_ERROR;
    }
    s->maxFrames = F;
    s->minFrames = get16(b + 2);
    s->lexemeCount = static_cast<uint16_t>(lexemes);
    s->lexMin = allocate<uint16_t>(&s->heaps, lexemes);
    s->lexMax = allocate<uint16_t>(&s->heaps, lexemes);
    s->lengthScores = allocate<int32_t>(&s->heaps, rows);
    const uint16_t chars = s->charModel->charCount;
    s->charMin = allocate<uint16_t>(&s->heaps, chars);
    s->charMax = allocate<uint16_t>(&s->heaps, chars);
    if (s->lexMin == nullptr || s->lexMax == nullptr || s->lengthScores == nullptr ||
        s->charMin == nullptr || s->charMax == nullptr) {
        return REC_OUT_OF_MEMORY;
    }
    for (uint32_t i = 0; i < lexemes; ++i) {
        s->lexMin[i] = get16(b + 4 + 2 * size_t{i});
        // A maximum beyond the rows would send the search past them.
        s->lexMax[i] = std::min(get16(b + 4 + 2 * size_t{lexemes + i}), F);
    }
    // The scores are copied as they stand, so their byte order has to be the host's, unlike the
    // 16-bit fields decoded by get16.
    std::memcpy(s->lengthScores, b + 4 + 4 * uint64_t{lexemes}, rows * 4);
    s->charCount = chars;
    for (uint16_t c = 0; c < chars; ++c) {
        // A character's range spans all its variants: lexemes of 2 to 4 and 1 to 3 frames give 1
        // to 4. Starting from the extremes lets the first variant set both ends.
        uint16_t low = 0xFFFF;
        uint16_t high = 0;
        const uint16_t variants =
            s->charModel->variantCounts != nullptr ? s->charModel->variantCounts[c] : 0;
        for (uint16_t v = 0; v < variants; ++v) {
            const uint16_t lexeme = s->charModel->variantLists[c][v];
            // Variant lists come from the character model and not from this block, so the number
            // is checked before it indexes the arrays.
            if (lexeme < lexemes) {
                low = std::min(low, s->lexMin[lexeme]);
                high = std::max(high, s->lexMax[lexeme]);
            }
        }
        // 0xFFFF left standing means no usable variant; such a character gets the range 0 to 0.
        s->charMin[c] = low == 0xFFFF ? 0 : low;
        s->charMax[c] = high;
    }
    return REC_SUCCESS;
}

// Copies the histogram block into s->heaps, then applies parameters from `folder` and the scale
// change for one version. The table sizes depend on s->charCount, which WDReadLengthRanges sets,
// so that has to run before this.
int32_t WDReadHistogram(WDSettings* s, const ModelBlock* block, const char* folder) {
    if (s == nullptr || block == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    const auto* b = static_cast<const uint8_t*>(block->data);
    if (b == nullptr || block->size < 10) {
        return REC_FILE_ERROR;
    }
    WDHistogram& h = s->histogram;
    h = WDHistogram{};
    std::memcpy(h.version, b, 8);
    h.version[8] = '\0';
    const uint16_t M = get16(b + 8);
    // For each of the M measures there is a 4-byte setting, a 2-byte bin count and two 8-byte
    // scales, after 10 bytes of version and count. With M = 2 the parts start at 10, 18, 22 and
    // 38, and the tables at 54.
    const uint64_t fixed = 10 + 4 * uint64_t{M} + 2 * uint64_t{M} + 16 * uint64_t{M};
    if (fixed > block->size) {
        return REC_FILE_ERROR;
    }
    h.measures = M;
    h.settings = allocate<int32_t>(&s->heaps, M);
    h.binCounts = allocate<uint16_t>(&s->heaps, M);
    h.scale1 = allocate<double>(&s->heaps, M);
    h.scale2 = allocate<double>(&s->heaps, M);
    h.tables = allocate<int32_t*>(&s->heaps, M);
    if (h.settings == nullptr || h.binCounts == nullptr || h.scale1 == nullptr ||
        h.scale2 == nullptr || h.tables == nullptr) {
        return REC_OUT_OF_MEMORY;
    }
    std::memcpy(h.settings, b + 10, 4 * uint64_t{M});
    std::memcpy(h.binCounts, b + 10 + 4 * uint64_t{M}, 2 * uint64_t{M});
    std::memcpy(h.scale1, b + 10 + 6 * uint64_t{M}, 8 * uint64_t{M});
    std::memcpy(h.scale2, b + 10 + 14 * uint64_t{M}, 8 * uint64_t{M});
    uint64_t offset = fixed;
    for (uint16_t m = 0; m < M; ++m) {
        const uint64_t cells = uint64_t{h.binCounts[m]} * s->charCount;
        // Bin counts come from the block, so each table is checked against the bytes left before
        // it is allocated and copied.
        if (offset + 4 * cells > block->size) {
            return REC_FILE_ERROR;
        }
        h.tables[m] = allocate<int32_t>(&s->heaps, cells);
        if (h.tables[m] == nullptr) {
            return REC_OUT_OF_MEMORY;
        }
        std::memcpy(h.tables[m], b + offset, 4 * cells);
        offset += 4 * cells;
    }
    // The parameters replace the settings the block has room for.
    for (uint32_t i = 0; i < std::min<uint32_t>(WD_HIST_SETTINGS, M); ++i) {
        // The status of GetParam is not looked at: if it stores nothing, this zero becomes the
        // setting and the block's value is gone.
        uint32_t value = 0;
        GetParam(folder, kHistogramParams[i], &value, 1);
        h.settings[i] = static_cast<int32_t>(value);
    }
    LogPrint(LOG_WARNINGS, "WARNING: Using histogram version %s\n", h.version);
    if (std::strcmp(h.version, "HIST1.0") == 0) {
        for (uint32_t m = 0; m < std::min<uint32_t>(3, M); ++m) {
            // The first measure is scaled by 16384, which is 128 squared, and the next two by 128.
            // One scale shrinks by the factor the other grows by, so their product stays the same.
            // This has to follow the copying of both arrays.
            const double down = m == 0 ? 1.0 / 16384 : 1.0 / 128;
            const double up = m == 0 ? 16384 : 128;
            h.scale1[m] *= down;
            h.scale2[m] *= up;
        }
    }
    return REC_SUCCESS;
}

// Runs its steps in a chain in which a failure skips all later ones and ends in WDClose. The
// settings keep the pointers to `open`, `charModel` and `gauss`, so those must outlive them. `s`
// is overwritten at the start and must not hold an open set of settings.
int32_t WDOpen(WDSettings* s, CVOpenStruct* open, FrameModels* charModel, GaussModel* gauss,
               uint8_t loadCharNgram, uint8_t loadLM, const char* lmDir) {
    if (s == nullptr || open == nullptr || charModel == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    *s = WDSettings{};
    s->open = open;
    s->charModel = charModel;
    s->gauss = gauss;
    s->maxAnswers = WD_MAX_ANSWERS;
    int32_t status = MemCreateHeapIdDir(&s->heaps);
    s->heapsMade = status == REC_SUCCESS ? 1 : 0;
    const char* folder = dataFolder(open);
    if (status == REC_SUCCESS && open->lexLengths.data != nullptr) {
        status = WDReadLengthRanges(s, &open->lexLengths);
    }
    if (status == REC_SUCCESS && open->frameStats == 1) {
        status = WDReadHistogram(s, &open->lengthHistogram, folder);
        s->hasHistogram = status == REC_SUCCESS ? 1 : 0;
    }
    if (status == REC_SUCCESS) {
        status = WDReadSearchParams(open->systemFolder, open->userFolder, &s->params);
    }
    // This depends on a parameter, so the parameters have to be read first.
    if (status == REC_SUCCESS && s->params.lengthHistogram == 0) {
        status = WDReadElementCount(folder, &s->elementCount);
    }
    if (status == REC_SUCCESS && open->cbActiveNum > 0) {
        status = MemCreateHeapIdDir(&s->dmHeaps);
        s->dmHeapsMade = status == REC_SUCCESS ? 1 : 0;
        if (status == REC_SUCCESS) {
            // WDNew caps the codebook count in the same way; the two must agree, as it sizes the
            // work memory for the model built here.
            status = DMInitialize(&s->dmHeaps, &s->dm, open->fenones, open->endClus,
                                  std::min<uint16_t>(open->cbActiveNum, MAX_CODEBOOKS),
                                  &open->baseforms);
        }
    }
    if (status == REC_SUCCESS && loadCharNgram == 1) {
        const std::string dir = languageModelFolder(lmDir);
        status = NgramLUTLoad(dir.c_str(), &s->ngram);
        if (status != REC_SUCCESS) {
            LogPrint(LOG_WARNINGS, "WDOpen(): ERROR can not open ngram file %s: Status=%ld\n",
                     (dir + "/ngramx86.lut").c_str(), long{status});
        }
    }
    if (status == REC_SUCCESS && loadLM != 0) {
        status = LMInit(languageModelFolder(lmDir).c_str(), &s->lm);
        s->hasLM = status == REC_SUCCESS ? 1 : 0;
    }
    if (status != REC_SUCCESS) {
        // Works at whatever step the chain stopped, because the settings started out empty and the
        // flags tell which heaps exist.
        WDClose(s);
        return status;
    }
    LogPrint(LOG_INFO, "WORDDEC: initialization completed.\n");
    return REC_SUCCESS;
}

// Releases what WDOpen loaded. Destroy errors are dropped, since there is no status to return. The
// arrays taken from s->heaps, such as lexMin, keep their stale addresses, so the settings are
// unusable until the next WDOpen.
void WDClose(WDSettings* s) {
    if (s == nullptr) {
        return;
    }
    NgramLUTFree(&s->ngram);
    LMFree(&s->lm);
    s->hasLM = 0;
    int32_t ignored = REC_SUCCESS;
    destroyDir(s->dmHeaps, s->dmHeapsMade, ignored);
    destroyDir(s->heaps, s->heapsMade, ignored);
    s->dm = DMModel{};
}

// Prepares an instance on settings that WDOpen has filled. `d` is overwritten first, so an
// instance in use must go through WDFree before it comes here again.
int32_t WDNew(WDSettings* s, CVOpenStruct* open, WDInstance* d, NewInfo* instance, int32_t value,
              uint32_t lmUse, void* callback) {
    if (s == nullptr || d == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    *d = WDInstance{};
    d->settings = s;
    d->instance = instance;
    int32_t status = MemCreateHeapIdDir(&d->heaps);
    d->heapsMade = status == REC_SUCCESS ? 1 : 0;
    if (status == REC_SUCCESS) {
        uint32_t prototypes = 0;
        const uint16_t codebooks =
            open != nullptr ? std::min<uint16_t>(open->cbActiveNum, MAX_CODEBOOKS) : 0;
        for (uint16_t k = 0; k < codebooks; ++k) {
            // One work area serves all codebooks, so it is sized for the largest: counts of 40, 64
            // and 12 give 64.
            prototypes = std::max<uint32_t>(prototypes, open->endClus[k]);
        }
        status =
            AllocateVarsDmatch(&d->heaps, &d->dm, prototypes, s->dm.fenoneCount, s->dm.maxLength);
    }
    if (status == REC_SUCCESS) {
        status = WDBuild(d, instance);
    }
    if (status == REC_SUCCESS) {
        d->callback = callback;
        d->value = value;
        // Only the low byte is kept; WDLangMdlUseGet can report the values 0 to 6.
        d->lmUse = static_cast<uint8_t>(lmUse & 0xFF);
        status = MemCreateHeap(&d->workHeap, WD_WORK_HEAP_SIZE);
    }
    if (status != REC_SUCCESS) {
        // The null instance makes WDFree skip BSFree, so a failed start leaves the search heaps of
        // the word slots alone.
        WDFree(d, nullptr);
    }
    return status;
}

// Creates the heaps that WDPurge destroys. It does not look at mainLocalMade, so call it only
// while they do not exist, as in WDNew.
int32_t WDBuild(WDInstance* d, NewInfo*) {
    if (d == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    const int32_t status = MemCreateHeapIdDir(&d->mainLocal);
    if (status != REC_SUCCESS) {
        LogPrint(LOG_WARNINGS, "WDNew:  Could not create pWDNewArgs->MainLocalHeapIdDir.\n");
        return status;
    }
    d->mainLocalMade = 1;
    return REC_SUCCESS;
}

int32_t WDReset(WDInstance* d, NewInfo*, int32_t flag, int32_t a, int32_t b, int32_t value) {
    if (d == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    d->answerCount = 0;
    // `a` counts only with the flag set, while `b` and `value` are stored either way: flag 0 with
    // a = 5 and b = 7 gives 0 and 7.
    d->resetA = flag != 0 ? a : 0;
    d->resetB = b;
    d->resetValue = value;
    return REC_SUCCESS;
}

// Resets the instance's counters and, if resetLM is set, also renews the work heap and rewinds the
// language model stacks. Those stacks belong to the settings, so the rewind affects all instances
// that share them.
int32_t WDDataClear(WDInstance* d, NewInfo* instance, int32_t resetLM, WDSettings* s, int32_t flag,
                    int32_t a, int32_t b, int32_t value) {
    const int32_t status = WDReset(d, instance, flag, a, b, value);
    if (status != REC_SUCCESS || resetLM == 0) {
        return status;
    }
    if (d->workHeap != nullptr) {
        MemDestroyHeap(d->workHeap);
        // Cleared before the new heap is made: if that fails, WDFree must not destroy the old one
        // again.
        d->workHeap = nullptr;
    }
    if (int32_t made = MemCreateHeap(&d->workHeap, WD_WORK_HEAP_SIZE); made != REC_SUCCESS) {
        return made;
    }
    if (s != nullptr && s->hasLM != 0 && s->lm.stacks.first != nullptr) {
        s->lm.stacks.current = s->lm.stacks.first;
        // Rewinding means going back to the first block and marking it as holding just its header.
        s->lm.stacks.first->fill = LM_BLOCK_HEADER;
    }
    return REC_SUCCESS;
}

// Returns the function that was in effect, naming BSDataComplete when none was set, so a test can
// pass the result back to restore it. Null selects the default.
WDSearchFunction WDReplaceSearchForTesting(WDSearchFunction search) {
    const WDSearchFunction previous = gSearch != nullptr ? gSearch : BSDataComplete;
    gSearch = search;
    return previous;
}

// Searches the current slot. The temporary and n-gram heaps are destroyed before it returns, while
// the slot's search heaps and the answer heaps stay after a success. After a failure, answer heaps
// created by this call go and older ones are kept.
int32_t WDDataComplete(WDSettings* s, FrameModels* models, WDInstance* d, NewInfo* instance) {
    WordSlot* slot = CurrentWordSlot(instance);
    if (d == nullptr || slot == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    const bool madeHere = slot->searchHeapsMade == 0;
    // A slot searched before reuses its heap directory after clearing it, which ends the life of
    // its earlier results.
    int32_t status =
        madeHere ? MemCreateHeapIdDir(&slot->searchHeaps) : MemClearHeapIdDir(&slot->searchHeaps);
    if (status != REC_SUCCESS) {
        return status;
    }
    slot->searchHeapsMade = 1;
    forgetResults(*slot);
    const bool answerHeapsMadeHere = d->answerHeapsMade == 0;
    status = makeDir(d->answerHeaps, d->answerHeapsMade);
    if (status == REC_SUCCESS) {
        status = makeDir(d->tempHeaps, d->tempMade);
        if (status != REC_SUCCESS) {
            LogPrint(LOG_WARNINGS, "Creating TempHeapIdDir in WDDataComplete");
        }
    }
    if (status == REC_SUCCESS) {
        status = makeDir(d->ngramHeaps, d->ngramMade);
        if (status != REC_SUCCESS) {
            LogPrint(LOG_WARNINGS, "Creating NgramHeapIdDir in WDDataComplete");
        }
    }
    // The pools' chunks come from the temporary heaps, which start empty.
    d->nodePool = BSNodePool{};
    d->wordPool = BSWordPool{};
    if (status == REC_SUCCESS) {
        status = (gSearch != nullptr ? gSearch : BSDataComplete)(s, models, d, instance);
    }
    if (status == REC_SUCCESS) {
        // Frames count as soon as the search succeeds, even if building the word list nodes then
        // fails.
        d->totalFrames += slot->frameCount;
        status = WDMakeWordListNodes(slot);
    }
    // Both are destroyed on success and failure alike. An earlier error stays in `status`; after a
    // success, a failed destroy becomes the status and so triggers the cleanup below.
    destroyDir(d->ngramHeaps, d->ngramMade, status);
    destroyDir(d->tempHeaps, d->tempMade, status);
    // The chunks went with the temporary heaps, so the pools must not keep pointing at them.
    d->nodePool = BSNodePool{};
    d->wordPool = BSWordPool{};
    if (status != REC_SUCCESS && answerHeapsMadeHere) {
        int32_t ignored = REC_SUCCESS;
        destroyDir(d->answerHeaps, d->answerHeapsMade, ignored);
    }
    // Word lists already made keep the heaps alive despite the failure, because they live in them.
    if (status != REC_SUCCESS && madeHere && slot->wordLists.count == 0) {
        // Nothing was found: the slot keeps no heap of ours.
        int32_t ignored = REC_SUCCESS;
        destroyDir(slot->searchHeaps, slot->searchHeapsMade, ignored);
        forgetResults(*slot);
    }
    return status;
}

// Drops the instance's local and answer heaps but leaves the instance itself in place. A repeated
// call finds the flags cleared and does nothing, so WDFree can run it again.
int32_t WDPurge(WDInstance* d, NewInfo*) {
    if (d == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    int32_t first = REC_SUCCESS;
    destroyDir(d->mainLocal, d->mainLocalMade, first);
    destroyDir(d->answerHeaps, d->answerHeapsMade, first);
    return first;
}

// Tears down everything the instance owns and goes on after a failure, so one bad heap does not
// leak the others. With a null `instance` the word slots are left as they are.
int32_t WDFree(WDInstance* d, NewInfo* instance) {
    if (d == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    int32_t first = WDPurge(d, instance);
    if (instance != nullptr) {
        first |= BSFree(d, instance);
    }
    // The word sets' dictionaries outlive the instance: they must not keep
    // pointing at its chain head.
    for (WDDictionary* dict = d->dictionaries; dict != nullptr; dict = dict->next) {
        // A dictionary since chained to another instance carries that one's head and keeps it.
        if (dict->chainHead == &d->dictionaries) {
            dict->chainHead = nullptr;
        }
    }
    d->dictionaries = nullptr;
    destroyDir(d->ngramHeaps, d->ngramMade, first);
    destroyDir(d->tempHeaps, d->tempMade, first);
    destroyDir(d->heaps, d->heapsMade, first);
    if (const int32_t status = BSHistoryFree(&d->history); first == REC_SUCCESS) {
        first = status;
    }
    // Its buffers were taken from d->heaps, which are gone by now.
    d->dm = DMWork{};
    if (d->workHeap != nullptr) {
        const int32_t status = MemDestroyHeap(d->workHeap);
        d->workHeap = nullptr;
        if (first == REC_SUCCESS) {
            first = status;
        }
    }
    return first;
}

// Destroys the search heaps of the slots from the current one down to slot 0; later slots are not
// visited. Statuses are combined with OR, so a failure does not stop the loop.
int32_t BSFree(WDInstance*, NewInfo* instance) {
    if (instance == nullptr || instance->wordSlots.items == nullptr) {
        return REC_SUCCESS;
    }
    int32_t result = REC_SUCCESS;
    // Capped to the last slot: current slot 5 with 3 slots starts at 2, and with no slots the
    // start is -1 and the loop does not run.
    const int32_t top = std::min<int32_t>(instance->currentSlot,
                                          static_cast<int32_t>(instance->wordSlots.count) - 1);
    for (int32_t i = top; i >= 0; --i) {
        auto* slot = static_cast<WordSlot*>(instance->wordSlots.items[i]);
        if (slot != nullptr && slot->searchHeapsMade != 0) {
            result |= MemDestroyHeapIdDir(&slot->searchHeaps);
            slot->searchHeapsMade = 0;
            forgetResults(*slot);
        }
    }
    return result;
}

int32_t WDLangMdlUseGet(WDInstance* d, uint32_t* record, void*) {
    if (d == nullptr || record == nullptr || record[0] != 16) {
        return REC_INVALID_ARGUMENT;
    }
    // Modes 4 to 6 report the same flags as 1 to 3, so reading mode 5 gives 64, and setting 64
    // gives mode 2. The bound below keeps the index inside the table.
    static constexpr uint32_t kFlags[7] = {16, 32, 64, 128, 32, 64, 128};
    if (d->lmUse > 6) {
        return REC_NOT_SUPPORTED;
    }
    record[1] = 0;
    record[2] = 0;
    record[3] = kFlags[d->lmUse];
    return REC_SUCCESS;
}

// Only a single flag is accepted. A combination such as 48 is refused, and a refusal leaves the
// current mode unchanged.
int32_t WDLangMdlUseSet(WDInstance* d, uint32_t* record, void*) {
    if (d == nullptr || record == nullptr || record[0] != 16) {
        return REC_INVALID_ARGUMENT;
    }
    switch (record[3]) {
        case 16:
            d->lmUse = 0;
            return REC_SUCCESS;
        case 32:
            d->lmUse = 1;
            return REC_SUCCESS;
        case 64:
            d->lmUse = 2;
            return REC_SUCCESS;
        case 128:
            d->lmUse = 3;
            return REC_SUCCESS;
        default:
            return REC_NOT_SUPPORTED;
    }
}

namespace {

// The distinct non-null items (dictionaries or grammars) of a word set in
// entry order: one set of kind 2, or the kind-2 entries of a list. A repeated
// item keeps its first place: linked twice it would close the chain into a loop.
template <typename T>
std::vector<T*> itemsOf(WDWordSet* sets, T* WDWordSet::*field) {
    std::vector<T*> items;
    const auto add = [&](WDWordSet* set) {
        // A list inside a list has another kind and is passed over, not searched.
        if (set != nullptr && set->kind == WD_WORD_SET_DICTIONARY && set->*field != nullptr &&
            std::find(items.begin(), items.end(), set->*field) == items.end()) {
            items.push_back(set->*field);
        }
    };
    if (sets->kind == WD_WORD_SET_LIST && sets->entries != nullptr) {
        for (uint32_t i = 0; i < sets->count; ++i) {
            add(sets->entries[i]);
        }
    } else {
        add(sets);
    }
    return items;
}

}  // namespace

// Chains the dictionaries in entry order and activates each one. Null `sets` leaves the current
// chain as it is, while a set without dictionaries empties it. The links are stored in the
// dictionaries themselves, so each can be in one chain at a time and must live as long as it is
// linked.
int32_t WDSetDictionaries(void*, WDInstance* d, WDWordSet* sets) {
    if (d == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    if (sets == nullptr) {
        return REC_SUCCESS;
    }
    const auto dicts = itemsOf(sets, &WDWordSet::dictionary);
    WDDictionary* head = nullptr;
    // Walks backwards because each item goes in at the front: for A and B, B is placed first and A
    // then points to it.
    for (auto it = dicts.rbegin(); it != dicts.rend(); ++it) {
        WDDictionary* dict = *it;
        dict->prev = nullptr;
        dict->next = head;
        if (head != nullptr) {
            head->prev = dict;
        }
        // The address of the instance's head is stored, so the instance must not move; WDFree
        // compares it to find the dictionaries it has to detach.
        dict->chainHead = &d->dictionaries;
        head = dict;
        WDActivateDictionary(dict);
    }
    // Set after the loop, so during the activations the instance still shows its former chain.
    d->dictionaries = head;
    return REC_SUCCESS;
}

// Links the grammars in entry order as WDSetDictionaries does, but without an activation or a
// pointer back to the instance. Null `sets` keeps the present chain.
void WDSetFswgs(void*, WDInstance* d, WDWordSet* sets) {
    if (d == nullptr || sets == nullptr) {
        return;
    }
    const auto grammars = itemsOf(sets, &WDWordSet::grammar);
    WDFswg* head = nullptr;
    for (auto it = grammars.rbegin(); it != grammars.rend(); ++it) {
        WDFswg* grammar = *it;
        grammar->prev = nullptr;
        grammar->next = head;
        if (head != nullptr) {
            head->prev = grammar;
        }
        head = grammar;
    }
    d->grammars = head;
}
