/*
 * Implements the entry points of the recognition component. CVOpen gathers the settings, makes
 * sure the model folder is complete, loads the model images and opens the scoring stages into one
 * CVOpenStruct. CVNew builds an instance on such an open: a NewInfo with its own heap, a chain of
 * frame stages and, in the modes that decode words, a decoder. The remaining calls adjust or
 * release these objects. A build that fails halfway is undone by the same release functions that
 * CVClose and CVFree use, guided by a record of what was built. Instances point to their open, so
 * they must be freed before it is closed.
 */
#include "recognition/engine/component/Component.h"

#include <pthread.h>

#include <atomic>
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "recognition/engine/StageSupport.h"
#include "recognition/engine/common/Log.h"
#include "recognition/engine/common/OpenInfo.h"
#include "recognition/engine/common/Params.h"
#include "recognition/engine/decoder/WordDecoder.h"
#include "recognition/engine/dict/Dictionary.h"
#include "recognition/engine/frameref/FrameRef.h"
#include "recognition/engine/fsng/FrameShapeNgram.h"
#include "recognition/engine/neural/NeuralNet.h"
#include "recognition/engine/normalize/Normalize.h"
#include "recognition/engine/preproc/PreProc.h"
#include "recognition/engine/projection/Project.h"
#include "recognition/engine/projection/Splice.h"
#include "recognition/engine/rcard/StrokeInput.h"
#include "recognition/engine/scoring/CharGivenProt.h"
#include "recognition/engine/scoring/GaussScore.h"
#include "recognition/engine/training/TrainingOutputs.h"
#include "recognition/runtime/SetupHelpers.h"

namespace {

// Bits of CVOpenStruct::stagesOpen.
enum OpenStage : uint8_t {
    // One bit per stage lets releaseOpen undo any partial open. A bit is set once its stage has
    // opened, except kFilesLoaded, which OpenAllFiles sets before its first load.
    kFilesLoaded = 1,
    kPreProcOpen = 2,
    kProjectionOpen = 4,
    kGaussOpen = 8,
    kCharModelOpen = 16,
    kDecoderOpen = 32,
};

// The limits leave out the terminator, so a buffer must be one character larger than its limit.
constexpr uint16_t kOpenInfoText = OPEN_INFO_NAME_SIZE - 1;       // 127 characters
constexpr uint16_t kWordListText = OPEN_INFO_WORD_LIST_SIZE - 1;  // 511
// With this limit storeText can write 256 bytes, which the caller's lmDir buffer must hold.
constexpr uint16_t kLmDirText = 255;

// Debug builds check that no two threads are inside calls on one open at
// once; the same thread may nest calls.
class CallGuard {
public:
    // The settings must outlive the guard, because the destructor writes to them. Null settings
    // are accepted and not checked.
    explicit CallGuard(CVOpenStruct* settings) : settings_(settings) {
#ifndef NDEBUG
        if (settings_ == nullptr) {
            return;
        }
        const auto self = reinterpret_cast<uintptr_t>(pthread_self());
        std::atomic_ref<uintptr_t> owner(settings_->callThread);
        uintptr_t expected = 0;
        // Claims the settings when no thread owns them. On failure the exchange stores the present
        // owner in expected, so a nested call of the same thread finds itself there and passes the
        // assertion.
        if (!owner.compare_exchange_strong(expected, self)) {
            assert(expected == self && "one open is used from two threads at once");
        }
        // A plain increment is enough, since only the owning thread gets here while the rule
        // holds.
        ++settings_->callDepth;
#endif
    }
    ~CallGuard() {
#ifndef NDEBUG
        // Only the outermost guard gives up ownership; inner ones just lower the depth.
        if (settings_ != nullptr && --settings_->callDepth == 0) {
            std::atomic_ref<uintptr_t>(settings_->callThread).store(0);
        }
#endif
    }
    CallGuard(const CallGuard&) = delete;
    CallGuard& operator=(const CallGuard&) = delete;

private:
    [[maybe_unused]] CVOpenStruct* settings_;  // read only by the debug check
};

// An empty or null folder yields the bare name, which is then resolved against the working
// directory.
std::string inFolder(const char* folder, const std::string& name) {
    return folder == nullptr || *folder == '\0' ? name : std::string(folder) + "/" + name;
}

// A failed query of whatever kind counts as a missing file.
bool exists(const std::string& path) {
    FileInfo info{};
    return FileInfoGet(path.c_str(), &info) == REC_SUCCESS;
}

// For example "cov" and 0 give "cov0.int".
std::string codebookName(const char* base, uint16_t n) {
    return base + std::to_string(n) + ".int";
}

// The codebook count of a folder's params; more than the settings' tables
// hold is refused.
int32_t readCodebookCount(const char* folder, uint16_t* count) {
    *count = 0;
    if (const int32_t status = GetParam(folder, "CB_ACTIVE_NUM", count, 0); status != REC_SUCCESS) {
        return status;
    }
    // The count is used as the bound for indexing protTrees and fenones, so it may not exceed
    // their size. On refusal *count still holds the large value: callers must look at the status
    // first.
    if (*count > MAX_CODEBOOKS) {
        LogWarning("CB_ACTIVE_NUM exceeds the number of codebook tables");
        return REC_INVALID_ARGUMENT;
    }
    return REC_SUCCESS;
}

// Reads a whole file into a buffer of the C runtime, sized by what was read.
int32_t loadImage(const char* folder, const std::string& name, ModelBlock* block) {
    *block = ModelBlock{};
    FILE* file = std::fopen(inFolder(folder, name).c_str(), "rb");
    if (file == nullptr) {
        return REC_FILE_ERROR;
    }
    int32_t status = REC_FILE_ERROR;
    if (std::fseek(file, 0, SEEK_END) == 0) {
        const long length = std::ftell(file);
        // An empty file is refused as a file error, and the size must fit the 32 bits that the
        // block stores.
        if (length > 0 && uint64_t(length) <= UINT32_MAX && std::fseek(file, 0, SEEK_SET) == 0) {
            void* data = std::malloc(size_t(length));
            if (data == nullptr) {
                status = REC_OUT_OF_MEMORY;
            } else {
                const size_t read = std::fread(data, 1, size_t(length), file);
                // A short read is accepted: the block records the bytes that arrived, not the
                // length measured before.
                if (read > 0) {
                    *block = ModelBlock{data, static_cast<uint32_t>(read)};
                    status = REC_SUCCESS;
                } else {
                    std::free(data);
                }
            }
        }
    }
    std::fclose(file);
    return status;
}

// Pairs with the malloc in loadImage. Clearing the block makes a second release harmless, and a
// block that was never loaded passes through because free accepts null.
void releaseImage(ModelBlock* block) {
    std::free(block->data);
    *block = ModelBlock{};
}

// Copies `value` into a buffer of `limit` characters and a terminator; a
// longer text is refused rather than cut.
int32_t storeText(char* buffer, uint16_t limit, const char* value, const char* key) {
    // The length may equal the limit: 127 characters fit a limit of 127, and the copy below adds
    // the terminator.
    if (std::strlen(value) > limit) {
        LogPrint(LOG_WARNINGS, "ReadSCCfg: the value of %s is longer than %u characters\n", key,
                 unsigned{limit});
        return REC_INVALID_ARGUMENT;
    }
    std::memcpy(buffer, value, std::strlen(value) + 1);
    return REC_SUCCESS;
}

// Looks at the first character only, so "12" gives 1.
uint8_t digit(const char* value) {
    return static_cast<uint8_t>(*value - '0');
}

// Searches from the end, so the last component of a name wins, whereas for attributes the first
// item wins. Null entries are skipped, and null means that there is no such component.
const ComponentSpec* lastComponent(const SetupInfo* setup, const char* name) {
    if (setup == nullptr || setup->components == nullptr) {
        return nullptr;
    }
    for (uint32_t i = setup->componentCount; i > 0; --i) {
        const ComponentSpec* spec = setup->components[i - 1];
        if (spec != nullptr && spec->name != nullptr && std::strcmp(spec->name, name) == 0) {
            return spec;
        }
    }
    return nullptr;
}

// matchKey casts an index of kSearchKeys to this type, so both lists must keep the same order,
// with None behind the real keys.
enum class SearchKey {
    NZOutFile,
    AlignOutFile,
    NNFileName,
    NormalizeFlag,
    LoadLM,
    LoadCharNgram,
    DefaultWL,
    OLInFile,
    LMDir,
    DecodeStyle,
    BuildLexeme,
    None
};

constexpr const char* kSearchKeys[] = {"NZOutFile", "AlignOutFile",  "NNFileName", "NormalizeFlag",
                                       "LoadLM",    "LoadCharNgram", "DefaultWL",  "OLInFile",
                                       "LMDir",     "DecodeStyle",   "BuildLexeme"};

// The first key the name matches over the name's own length, so that a
// leading part of a key names the key.
SearchKey matchKey(const char* name, uint32_t length) {
    // Comparing zero characters would succeed, and an empty name would then select the first key.
    if (length == 0) {
        return SearchKey::None;
    }
    // The table order decides between keys with a common start: "Load" selects LoadLM, not
    // LoadCharNgram, while "LoadC" selects the latter. A name longer than a key cannot match it.
    for (size_t k = 0; k < std::size(kSearchKeys); ++k) {
        if (length <= std::strlen(kSearchKeys[k]) &&
            std::strncmp(name, kSearchKeys[k], length) == 0) {
            return static_cast<SearchKey>(k);
        }
    }
    return SearchKey::None;
}

// Text values can fail on their length, and the old text then stays; the numeric keys cannot fail.
// ReadSCCfg calls this only for items that have a value.
int32_t applySearchKey(SearchKey key, const char* value, EngineOpenInfo* info, char* lmDir) {
    switch (key) {
        case SearchKey::NZOutFile:
            return storeText(info->nzOutFile, kOpenInfoText, value, "NZOutFile");
        case SearchKey::AlignOutFile:
            return storeText(info->alignOutFile, kOpenInfoText, value, "AlignOutFile");
        case SearchKey::NNFileName:
            return storeText(info->nnFile, kOpenInfoText, value, "NNFileName");
        case SearchKey::NormalizeFlag:
            info->normalizeFlag = digit(value);
            return REC_SUCCESS;
        case SearchKey::LoadLM:
            info->loadLM = digit(value);
            return REC_SUCCESS;
        case SearchKey::LoadCharNgram:
            info->loadCharNgram = digit(value);
            return REC_SUCCESS;
        case SearchKey::DefaultWL:
            return storeText(info->defaultWordList, kWordListText, value, "DefaultWL");
        case SearchKey::OLInFile:
            return storeText(info->olInFile, kOpenInfoText, value, "OLInFile");
        case SearchKey::LMDir:
            return storeText(lmDir, kLmDirText, value, "LMDir");
        case SearchKey::DecodeStyle:
            // Read as a whole number because it can have several digits, unlike the flags, which
            // take one character.
            info->decodeStyle = static_cast<uint16_t>(std::atoi(value));
            return REC_SUCCESS;
        case SearchKey::BuildLexeme:
            info->buildLexeme = digit(value);
            return REC_SUCCESS;
        case SearchKey::None:
            break;
    }
    return REC_SUCCESS;
}

// Releases whatever the open built, each stage only when it was opened;
// the first failing step's status.
int32_t releaseOpen(CVOpenStruct* s) {
    int32_t result = REC_SUCCESS;
    // Remembers the first failure while the steps after it still run, so that one failing close
    // does not keep the rest from being released.
    auto keep = [&result](int32_t status) {
        if (result == REC_SUCCESS) {
            result = status;
        }
    };
    if (s->stagesOpen & kFilesLoaded) {
        keep(CloseAllFiles(s));
    }
    if (s->stagesOpen & kPreProcOpen) {
        keep(PreProcClose(nullptr));
    }
    if (s->stagesOpen & kProjectionOpen) {
        keep(ProjectClose(&s->projection, s));
    }
    if (s->stagesOpen & kGaussOpen) {
        keep(PrFrameGivGaussClose(&s->gauss));
    }
    if (s->stagesOpen & kCharModelOpen) {
        keep(PrFrameGivCharClose(&s->charModel, s));
    }
    if (s->stagesOpen & kDecoderOpen) {
        WDClose(s->decoderSettings);
    }
    s->stagesOpen = 0;
    // The settings live in the model directory: take what is needed first.
    MemHeap* heap = s->heap;
    // Nothing may touch s once modelDir is destroyed. The directory records themselves were
    // allocated from the heap, so the heap has to go last.
    MemDirectory* networkDir = s->networkDir;
    MemDirectory* modelDir = s->modelDir;
    // Null when the open failed before buildOpen had created this directory.
    if (networkDir != nullptr) {
        keep(MemDestroyHeapIdDir(networkDir));
    }
    keep(MemDestroyHeapIdDir(modelDir));
    keep(MemDestroyHeap(heap));
    return result;
}

// Step 10 of the open: the network and its cache.
int32_t openNetwork(CVOpenStruct* s) {
    // What is allocated here comes from networkDir, so the error returns need no clean-up:
    // releaseOpen destroys that directory.
    auto* network =
        static_cast<NNetwork*>(MemAllocFromHeapIdDir(s->networkDir, nullptr, sizeof(NNetwork)));
    if (network == nullptr) {
        return REC_OUT_OF_MEMORY;
    }
    *network = NNetwork{};
    if (const int32_t status = NNIOReadNNFile(s->nnFileName, network, s->networkDir);
        status != REC_SUCCESS) {
        LogWarning("NNetOpen: problem while reading file");
        return status;
    }
    s->cacheCount = 0;
    s->cacheNext = 0;
    if (network->net == nullptr) {
        return REC_SUCCESS;  // a file without a network: no neural scores
    }
    s->network = network;
    // One cache row holds an entry for each output of the network; every cache slot gets its own
    // row.
    const uint64_t bytes = uint64_t{network->net->outputs} * sizeof(NNCacheEntry);
    for (void*& entry : s->cacheEntries) {
        entry = MemAllocFromHeapIdDir(s->networkDir, nullptr, static_cast<uint32_t>(bytes));
        if (entry == nullptr) {
            return REC_OUT_OF_MEMORY;
        }
    }
    // The settings were zeroed by CVOpen, and 0 would look like a real key, so the unused rows are
    // marked with -1.
    std::fill(std::begin(s->cacheKeys), std::end(s->cacheKeys), -1);
    return REC_SUCCESS;
}

// Steps 4 and 5 of the open: the model folder, completed from the system
// folder when it lacks a model.
int32_t completeModelFolder(const EngineOpenInfo* info) {
    // A user folder takes precedence when one is named; the system folder is then only the source
    // for completing it.
    const char* user = info->userFolder;
    const char* folder = user[0] != '\0' ? user : info->modelFolder;
    const int32_t status = marrin::checkModelFolder(folder);
    // Only a missing file leads to copying. Success and other failures, such as too many
    // codebooks, are returned as they are.
    if (status != REC_FILE_ERROR) {
        return status;
    }
    // Without a user folder the system folder itself was checked, and there is nothing to complete
    // it from.
    if (user[0] == '\0') {
        return REC_FILE_ERROR;
    }
    // Copies the whole model set and not just the file found missing, so the folder does not mix
    // files of two models.
    return marrin::copyModelFolder(info->modelFolder, user);
}

// Stops at the first failure and cleans up nothing itself: the stage bits set so far tell
// releaseOpen what to undo.
int32_t openStages(CVOpenStruct* s) {
    if (const int32_t status = OpenAllFiles(s); status != REC_SUCCESS) {
        return status;
    }
    // The network is optional; an empty file name skips it.
    if (s->nnFileName != nullptr && s->nnFileName[0] != '\0') {
        if (const int32_t status = openNetwork(s); status != REC_SUCCESS) {
            return status;
        }
    }
    if (const int32_t status = CMGetPossibleCharacters(s->modelDir, s->systemFolder, s->userFolder,
                                                       reinterpret_cast<char**>(&s->possibleChars),
                                                       &s->possibleCount, s->possibleTable);
        status != REC_SUCCESS) {
        return status;
    }
    s->possibleCount2 = s->possibleCount;
    if (const int32_t status = PreProcOpen(nullptr, s); status != REC_SUCCESS) {
        return status;
    }
    s->stagesOpen |= kPreProcOpen;
    const char mode = s->marrinMode;
    // These three modes run without the projection, and its bit stays clear so that releaseOpen
    // does not close it.
    if (mode != 's' && mode != 'N' && mode != 'E') {
        if (const int32_t status = ProjectOpen(&s->projection, s); status != REC_SUCCESS) {
            return status;
        }
        s->stagesOpen |= kProjectionOpen;
    }
    if (const int32_t status = PrFrameGivGaussOpen(&s->gauss, s); status != REC_SUCCESS) {
        return status;
    }
    s->stagesOpen |= kGaussOpen;
    if (const int32_t status = PrFrameGivCharOpen(&s->charModel, s); status != REC_SUCCESS) {
        return status;
    }
    s->stagesOpen |= kCharModelOpen;
    // The search reads the decode style's bits from the frame models.
    s->charModel.engineFlags = static_cast<uint16_t>(s->decodeStyle);
    // No decoder in these two modes: decoderSettings stays null, and CVNew applies the same test
    // before it builds an instance's decoder.
    if (s->marrinMode == 'l' || s->marrinMode == 's') {
        return REC_SUCCESS;
    }
    s->decoderSettings =
        static_cast<WDSettings*>(MemAllocFromHeapIdDir(s->modelDir, nullptr, sizeof(WDSettings)));
    if (s->decoderSettings == nullptr) {
        return REC_OUT_OF_MEMORY;
    }
    // The decoder is given the frame and character models, so both must be open by now.
    const int32_t status = WDOpen(s->decoderSettings, s, &s->charModel, &s->gauss, s->loadCharNgram,
                                  s->loadLM, s->lmDir);
    if (status == REC_SUCCESS) {
        s->stagesOpen |= kDecoderOpen;
    }
    return status;
}

// Instance attributes: the first item of a name wins.
const char* attributeValue(char** items, uint32_t count, const char* name, int32_t* status) {
    // A missing list is the same as an absent attribute and leaves the status alone.
    if (items == nullptr) {
        return nullptr;
    }
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t length = 0;
        uint32_t value = 0;
        // The status is written only on failure, so the caller must initialise it. Items after a
        // match are not examined, and a malformed item behind it goes unnoticed.
        if (const int32_t s = SUGetAttribPos(items[i], &length, &value); s != REC_SUCCESS) {
            *status = s;
            return nullptr;
        }
        // The full name must match here, unlike in matchKey. An item without a value is passed
        // over, so a later item of that name can still supply one.
        if (value != 0 && length == std::strlen(name) &&
            std::strncmp(items[i], name, length) == 0) {
            return items[i] + value;
        }
    }
    return nullptr;
}

// Holds what CVNew passes on to WDNew without storing it in the instance.
struct InstanceAttributes {
    uint8_t wordGram = 0;
};

int32_t readInstanceAttributes(NewInfo* n, const SetupInfo* setup, InstanceAttributes* extra) {
    if (setup == nullptr) {
        return REC_SUCCESS;
    }
    int32_t status = REC_SUCCESS;
    // An absent attribute leaves its place as it was, so the defaults that CVNew set beforehand
    // survive, such as matchType 1. A malformed item does not stop the later reads, but its status
    // is kept.
    auto readDigit = [&status](char** items, uint32_t count, const char* name, uint8_t* place) {
        if (const char* v = attributeValue(items, count, name, &status)) {
            *place = digit(v);
        }
    };
    readDigit(setup->attribs, setup->attribCount, "MustBreakAtStroke", &n->mustBreakAtStroke);
    readDigit(setup->attribs, setup->attribCount, "OnlyOneWord", &n->onlyOneWord);
    // The attributes above belong to the whole setup; those below are taken from the last "search"
    // component.
    if (const ComponentSpec* search = lastComponent(setup, "search")) {
        char** items = search->compAttrs;
        const uint32_t count = search->compAttrCount;
        readDigit(items, count, "MatchType", &n->matchType);
        readDigit(items, count, "UseCharNgram", &n->useCharNgram);
        readDigit(items, count, "WordGram", &extra->wordGram);
        readDigit(items, count, "UpperCaseOnly", &n->upperCaseOnly);
        if (const char* v = attributeValue(items, count, "BLCount", &status)) {
            n->blCount = std::atoi(v);
        }
    }
    return status;
}

// The frame stages of an instance in the order new builds them; free runs
// them backwards from the last one built.
enum NewStage : int {
    // The values must run from 0 without gaps, as CVNew and releaseInstance count through them. A
    // new stage needs a case in both newStage and freeStage.
    kStrokeNew,
    kNormalizeNew,
    kPreProcNew,
    kSpliceNew,
    kProjectNew,
    kGaussNew,
    kCharNew,
    kFrameRefNew,
    kStageCount
};

int32_t newStage(int stage, NewInfo* n) {
    CVOpenStruct* s = n->settings;
    switch (stage) {
        case kStrokeNew:
            return GetStrokeNew(&n->strokeReader.strokeStatus, s, n, STROKE_CAPACITY_STEP);
        case kNormalizeNew:
            return NormalizeNew(&n->wholeWord, s, &n->normalize, n);
        case kPreProcNew:
            return PreProcNew(nullptr, s, nullptr, n);
        case kSpliceNew:
            return SpliceNew(nullptr, n);
        case kProjectNew:
            return ProjectNew(s, nullptr, n);
        case kGaussNew:
            return PrFrameGivGaussNew(s, nullptr, n);
        case kCharNew:
            return PrFrameGivCharNew(nullptr, n);
        case kFrameRefNew:
            // Passes on both word-breaking settings, so the attributes must have been read before
            // the stages are built.
            return FrameRefNew(&n->frameRef, n, n->onlyOneWord, n->mustBreakAtStroke);
        default:
            return REC_SUCCESS;
    }
}

int32_t freeStage(int stage, NewInfo* n) {
    CVOpenStruct* s = n->settings;
    switch (stage) {
        case kStrokeNew:
            return GetStrokeFree(nullptr, s, n);
        case kNormalizeNew:
            return NormalizeFree(&n->normalize);
        case kPreProcNew:
            return PreProcFree(n, nullptr);
        case kSpliceNew:
            return SpliceFree(nullptr, n);
        case kProjectNew:
            return ProjectFree(nullptr, s, nullptr, n);
        case kGaussNew:
            return PrFrameGivGaussFree(nullptr, nullptr, n);
        case kCharNew:
            return PrFrameGivCharFree(nullptr, s, nullptr, n);
        case kFrameRefNew:
            return FrameRefFree(nullptr, n);
        default:
            return REC_SUCCESS;
    }
}

// Frees the stages below `built` backwards, then the instance's heaps.
int32_t releaseInstance(NewInfo* n, int built) {
    int32_t result = REC_SUCCESS;
    auto keep = [&result](int32_t status) {
        if (result == REC_SUCCESS) {
            result = status;
        }
    };
    // Destroyed before the heaps, while the memory of the instance is still valid.
    if (n->alignDictionary != nullptr) {
        keep(WDDestroyDictionary(n->alignDictionary));  // a word left uncompleted in mode 'a'
        n->alignDictionary = nullptr;
    }
    // The decoder was built last, on top of the frame stages, so it is freed before them.
    if (n->decoder != nullptr) {
        if (const int32_t status = WDFree(n->decoder, n); status != REC_SUCCESS) {
            LogWarning("WDFree");
            keep(status);
        }
        n->decoder = nullptr;
    }
    // With built = 3 this frees stages 2, 1 and 0; the stage that failed is not touched.
    for (int stage = built - 1; stage >= 0; --stage) {
        keep(freeStage(stage, n));
    }
    // The instance lives in this heap, so the pointer is copied out first and the heap is
    // destroyed last.
    MemHeap* heap = n->heap;
    keep(MemClearHeapIdDir(&n->wordData));
    keep(MemDestroyHeapIdDir(&n->heapIdDir));
    keep(MemDestroyHeap(heap));
    return result;
}

NewInfo* instanceOf(void* handle) {
    return static_cast<NewInfo*>(handle);
}

// Gives the current slot only while no stroke has arrived: SetNewInfo marks that state with
// newestStroke -1. CVConfig uses it to decide whether a setting may still reach the running frame
// reference.
WordSlot* slotWithoutStrokes(NewInfo* n) {
    WordSlot* slot = CurrentWordSlot(n);
    return slot != nullptr && slot->strokeInfo.newestStroke < 0 ? slot : nullptr;
}

// Steps 2 to 15 of the open, on settings whose heaps exist.
int32_t buildOpen(CVOpenStruct* s, const SetupInfo* setup, MemDirectory* networkDir) {
    // The order matters: the defaults come first, ReadSCCfg lays the search attributes over them,
    // the folder is completed, and only then does SetOpenInfo read parameters from it. Each step
    // runs only if those before it succeeded.
    int32_t status = OpenInfoMake(s->modelDir, &s->openInfo, setup);
    if (status == REC_SUCCESS) {
        status = ReadSCCfg(setup, s->openInfo, s->lmDir);
    }
    if (status == REC_SUCCESS) {
        status = completeModelFolder(s->openInfo);
    }
    if (status == REC_SUCCESS) {
        status = MemCreateHeapIdDir(networkDir);
        if (status == REC_SUCCESS) {
            // Stored only after the directory exists, because releaseOpen destroys whatever is
            // stored here.
            s->networkDir = networkDir;
        }
    }
    if (status == REC_SUCCESS) {
        status = SetOpenInfo(s, s->openInfo);
    }
    if (status == REC_SUCCESS) {
        // Must come after SetOpenInfo, which copies marrinMode, and before openStages, which reads
        // it. With 's' neither the projection nor the decoder is opened.
        if (s->engineMode == 'p') {
            s->marrinMode = 's';
        }
        status = openStages(s);
    }
    return status;
}

}  // namespace

namespace marrin {

// REC_FILE_ERROR is the answer for a missing file, which completeModelFolder takes as the signal
// to copy the model. Other statuses stop the open.
int32_t checkModelFolder(const char* folder) {
    for (const char* name : {"words.mmf", "algrph.mmf"}) {
        if (!exists(inFolder(folder, name))) {
            return REC_FILE_ERROR;
        }
    }
    // The check may write to the folder: when only the .mmf form exists, it is copied to the .int
    // name that OpenAllFiles loads.
    if (!exists(inFolder(folder, "lxlen.int"))) {
        const std::string mmf = inFolder(folder, "lxlen.mmf");
        if (!exists(mmf)) {
            return REC_FILE_ERROR;
        }
        if (const int32_t status = FileCopy(mmf.c_str(), inFolder(folder, "lxlen.int").c_str());
            status != REC_SUCCESS) {
            return status;
        }
    }
    uint16_t codebooks = 0;
    if (const int32_t status = readCodebookCount(folder, &codebooks); status != REC_SUCCESS) {
        return status;
    }
    // Six files are needed per codebook: a count of 2 asks for twelve, from cov0.int to fen1.int.
    for (uint16_t n = 0; n < codebooks; ++n) {
        for (const char* base : {"cov", "eig", "mns", "pgc", "tree", "fen"}) {
            if (!exists(inFolder(folder, codebookName(base, n)))) {
                return REC_FILE_ERROR;
            }
        }
    }
    return exists(inFolder(folder, "basf.mmf")) ? REC_SUCCESS : REC_FILE_ERROR;
}

int32_t copyModelFolder(const char* systemFolder, const char* userFolder) {
    // Every copy lands beside its target and is renamed over it, so an
    // interrupted copy never leaves a partial file under a model's name
    // (the folder is later judged by which files exist).
    auto copy = [&](const std::string& name) {
        return FileCopy(inFolder(systemFolder, name).c_str(), inFolder(userFolder, name).c_str());
    };
    for (const char* name : {"algrph.mmf", "lxlen.int"}) {
        if (const int32_t status = copy(name); status != REC_SUCCESS) {
            return status;
        }
    }
    copy("hist.int");  // optional
    // The params file has to arrive before the count below is read, since that count comes from
    // the user folder's own copy.
    for (const char* name : {"words.mmf", "params", "basf.mmf"}) {
        if (const int32_t status = copy(name); status != REC_SUCCESS) {
            return status;
        }
    }
    uint16_t codebooks = 0;
    if (const int32_t status = readCodebookCount(userFolder, &codebooks); status != REC_SUCCESS) {
        return status;
    }
    // The same six files per codebook that checkModelFolder asks for; the two lists must stay in
    // step.
    for (uint16_t n = 0; n < codebooks; ++n) {
        for (const char* base : {"fen", "eig", "cov", "mns", "pgc", "tree"}) {
            if (const int32_t status = copy(codebookName(base, n)); status != REC_SUCCESS) {
                return status;
            }
        }
    }
    return REC_SUCCESS;
}

}  // namespace marrin

// Overlays the attributes of the last "search" component on info and lmDir. Without that component
// or its attributes both stay as they are, and the call succeeds. A malformed item or a text that
// is too long ends the reading, with the items handled before it already applied.
int32_t ReadSCCfg(const SetupInfo* setup, EngineOpenInfo* info, char* lmDir) {
    if (info == nullptr || lmDir == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    const ComponentSpec* search = lastComponent(setup, "search");
    if (search == nullptr || search->compAttrs == nullptr) {
        return REC_SUCCESS;
    }
    // From the last item to the first, so the earliest item of a key wins.
    for (uint32_t i = search->compAttrCount; i > 0; --i) {
        const char* item = search->compAttrs[i - 1];
        uint32_t length = 0;
        uint32_t value = 0;
        if (const int32_t status = SUGetAttribPos(item, &length, &value); status != REC_SUCCESS) {
            return status;
        }
        // A shortened name works here: "Load=1" sets loadLM. With the items "LoadLM=1" and
        // "LoadLM=0" the 0 is stored first and then replaced by the 1.
        const SearchKey key = matchKey(item, length);
        if (key == SearchKey::NZOutFile) {
            info->nzOutFlag = 1;  // given, even without a value
        }
        if (key == SearchKey::None || value == 0) {
            continue;
        }
        if (const int32_t status = applySearchKey(key, item + value, info, lmDir);
            status != REC_SUCCESS) {
            return status;
        }
    }
    return REC_SUCCESS;
}

// The text fields are stored as pointers into info, not copied, so info must live as long as the
// settings. buildOpen has both made from the model directory.
int32_t SetOpenInfo(CVOpenStruct* s, const EngineOpenInfo* info) {
    if (s == nullptr || info == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    s->strokeInput = info->flag;
    s->strokeInputCopy = info->flag;
    s->systemFolder = info->modelFolder;
    s->userFolder = info->userFolder;
    s->engineMode = info->engineMode;
    s->marrinMode = info->marrinMode;
    s->decodeStyle = static_cast<int16_t>(info->decodeStyle);
    s->loadCharNgram = info->loadCharNgram;
    s->loadLM = info->loadLM;
    s->alignOutFile = info->alignOutFile;
    s->normalizeFlag = info->normalizeFlag;
    s->nzOutGiven = info->nzOutFlag;
    s->deslopeFlag = info->deslopeFlag;
    s->nzOutFile = info->nzOutFile;
    s->nnFileName = info->nnFile;
    s->buildLexeme = info->buildLexeme;

    // The folder is worked out from the settings, so the folder names above must be stored before
    // this call.
    const char* folder = marrin::modelFolder(s);
    // The place is untyped, and GetParam writes in the type that belongs to the key, so each field
    // must have exactly the type of its key.
    struct Scalar {
        const char* key;
        void* place;
    };
    const Scalar before[] = {{"SCALEX", &s->scaleX},
                             {"SCALEY", &s->scaleY},
                             {"INTFACT", &s->intFact},
                             {"RADIUS1", &s->radius1},
                             {"WINGAP", &s->winGap},
                             {"HALFWIN", &s->halfWin},
                             {"SEARCH_DEASCEND_LENGTH", &s->searchDeascendLength}};
    for (const Scalar& p : before) {
        if (const int32_t status = GetParam(folder, p.key, p.place, 0); status != REC_SUCCESS) {
            return status;
        }
    }
    s->intFact2 = s->intFact;
    // The count has to be known before the arrays, as it is the number of elements asked for in
    // each of them.
    if (const int32_t status = readCodebookCount(folder, &s->cbActiveNum); status != REC_SUCCESS) {
        return status;
    }
    // With no codebooks the arrays are skipped; CB_MIXCOEFF would refuse a count of 0 and fail the
    // open.
    if (s->cbActiveNum > 0) {
        const Scalar arrays[] = {{"ENDCLUS", s->endClus},
                                 {"CB_DIM", s->cbDim},
                                 {"CB_ACTIVE", s->cbActive},
                                 {"CB_MIXCOEFF", s->cbMixCoeff}};
        for (const Scalar& p : arrays) {
            if (const int32_t status = GetParam(folder, p.key, p.place, s->cbActiveNum);
                status != REC_SUCCESS) {
                return status;
            }
        }
    }
    const Scalar after[] = {{"FRAMESTATS", &s->frameStats}, {"UPRIGHT", &s->upright}};
    for (const Scalar& p : after) {
        if (const int32_t status = GetParam(folder, p.key, p.place, 0); status != REC_SUCCESS) {
            return status;
        }
    }
    if (const int32_t status =
            GetParam(folder, "SPLICEMETHOD", s->spliceMethod, sizeof s->spliceMethod);
        status != REC_SUCCESS) {
        return status;
    }
    if (const int32_t status = GetParam(folder, "AF_INDEX", &s->afIndex, 0);
        status != REC_SUCCESS) {
        return status;
    }
    if (const int32_t status = FSSetNGramType(folder, nullptr, &s->fsNgramType);
        status != REC_SUCCESS) {
        return status;
    }
    // Runs last because it works on the settings filled in above.
    return SpliceSetSizes(s);
}

int32_t OpenAllFiles(CVOpenStruct* s) {
    if (s == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    const char* folder = marrin::modelFolder(s);
    // Set before the first load so that after a failure halfway releaseOpen still frees the images
    // already loaded. Slots not reached are zero from CVOpen and release as nothing.
    s->stagesOpen |= kFilesLoaded;
    if (s->fsNgramType != 0) {
        const std::string path = inFolder(folder, "fsng.int");
        if (FSReadNGrams(path.c_str(), s->modelDir, &s->fsNgramModel) != REC_SUCCESS) {
            s->fsNgramType = 0;  // frame-shape modelling is optional
            s->fsNgramModel = nullptr;
        }
    }
    if (const int32_t status = loadImage(folder, "lxlen.int", &s->lexLengths);
        status != REC_SUCCESS) {
        LogWarning("OpenAllFiles FAILURE - LEXLENFILE\n");
        return status;
    }
    // The gap model may be absent, but a file that exists and cannot be loaded fails the open.
    if (exists(inFolder(folder, "gap.probs"))) {
        if (const int32_t status = loadImage(folder, "gap.probs", &s->gapModel);
            status != REC_SUCCESS) {
            LogWarning("OpenAllFiles FAILURE - GAPFILE\n");
            return status;
        }
    }
    // The histogram is needed only when FRAMESTATS is 1. copyModelFolder treats the file as
    // optional, so its absence shows up here.
    if (s->frameStats == 1) {
        if (const int32_t status = loadImage(folder, "hist.int", &s->lengthHistogram);
            status != REC_SUCCESS) {
            LogWarning("OpenAllFiles FAILURE - HISTFILE\n");
            return status;
        }
    }
    uint16_t codebooks = 0;
    if (const int32_t status = readCodebookCount(folder, &codebooks); status != REC_SUCCESS) {
        return status;
    }
    // Only the tree and fen images are loaded here, not the other four kinds of codebook file that
    // the folder check asks for.
    for (uint16_t n = 0; n < codebooks; ++n) {
        if (const int32_t status = loadImage(folder, codebookName("tree", n), &s->protTrees[n]);
            status != REC_SUCCESS) {
            LogWarning("OpenAllFiles FAILURE - TREEFINALFILE\n");
            return status;
        }
        if (const int32_t status = loadImage(folder, codebookName("fen", n), &s->fenones[n]);
            status != REC_SUCCESS) {
            LogWarning("OpenAllFiles FAILURE - FENONEFILE\n");
            return status;
        }
    }
    if (const int32_t status = loadImage(folder, "basf.mmf", &s->baseforms);
        status != REC_SUCCESS) {
        LogWarning("OpenAllFiles FAILURE - BASFFILE\n");
        return status;
    }
    return REC_SUCCESS;
}

int32_t CloseAllFiles(CVOpenStruct* s) {
    if (s == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    // The count is read again for its status only: every image slot is
    // released, so a params file changed since the open leaks nothing.
    uint16_t codebooks = 0;
    // If the params file is gone, the close reports a file error although all the memory has been
    // released.
    const int32_t status = readCodebookCount(marrin::modelFolder(s), &codebooks);
    releaseImage(&s->lengthHistogram);
    releaseImage(&s->lexLengths);
    releaseImage(&s->gapModel);
    for (uint16_t n = 0; n < MAX_CODEBOOKS; ++n) {
        releaseImage(&s->protTrees[n]);
        releaseImage(&s->fenones[n]);
    }
    releaseImage(&s->baseforms);
    return status;
}

int32_t SetNewInfo(NewInfo* n) {
    if (n == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    auto* slot = static_cast<WordSlot*>(MemSubAlloc(n->heap, sizeof(WordSlot)));
    if (slot == nullptr) {
        return REC_OUT_OF_MEMORY;
    }
    *slot = WordSlot{};
    // The zeroed value would name stroke 0 as present; -1 stands for no strokes yet.
    slot->strokeInfo.newestStroke = -1;
    slot->expectedStrokes = STROKE_CAPACITY_STEP;
    // Inserting at the current count appends the slot. If that fails, the list does not own the
    // slot, so it is handed back to the heap here.
    if (const int32_t status =
            MemInsStructInDir(n->heap, &n->wordSlots, n->wordSlots.count, slot, 4, 4);
        status != REC_SUCCESS) {
        MemSubFree(n->heap, slot, sizeof(WordSlot));
        return status;
    }
    // The count already includes the new slot, so the first slot gets index 0.
    n->currentSlot = static_cast<uint16_t>(n->wordSlots.count - 1);
    n->slotMade = 0;
    return REC_SUCCESS;
}

// Creates nothing, which is why CVTerm has nothing to release. A null record is accepted.
int32_t CVInit(void* /*ignored*/, void* data, ComponentEntry* /*table*/) {
    auto* record = static_cast<RequestBlock*>(data);
    if (record != nullptr) {
        // NOLINTNEXTLINE(performance-no-int-to-ptr): a constant handle, never dereferenced
        record->output = reinterpret_cast<void*>(CV_COMPONENT_HANDLE);
    }
    return REC_SUCCESS;
}

int32_t CVTerm(void* /*component*/, void* /*ignored*/, ComponentEntry* /*table*/) {
    return REC_SUCCESS;
}

int32_t CVOpen(void* /*ignored*/, void* data, ComponentEntry* /*table*/) {
    auto* record = static_cast<RequestBlock*>(data);
    if (record == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    MemHeap* heap = nullptr;
    if (const int32_t status = MemCreateHeap(&heap, CV_OPEN_HEAP_SIZE); status != REC_SUCCESS) {
        return status;
    }
    auto* modelDir = static_cast<MemDirectory*>(MemSubAlloc(heap, sizeof(MemDirectory)));
    auto* networkDir = static_cast<MemDirectory*>(MemSubAlloc(heap, sizeof(MemDirectory)));
    CVOpenStruct* s = nullptr;
    // networkDir is only reserved here; buildOpen creates it once the model folder is complete. A
    // failure on this path therefore has at most modelDir to destroy before the heap, and is
    // reported as lack of memory.
    if (modelDir != nullptr && networkDir != nullptr &&
        MemCreateHeapIdDir(modelDir) == REC_SUCCESS) {
        s = static_cast<CVOpenStruct*>(
            MemAllocFromHeapIdDir(modelDir, nullptr, sizeof(CVOpenStruct)));
        if (s == nullptr) {
            MemDestroyHeapIdDir(modelDir);
        }
    }
    if (s == nullptr) {
        LogWarning("Could not allocate pCVOpenStruct.\n");
        MemDestroyHeap(heap);
        return REC_OUT_OF_MEMORY;
    }
    // releaseOpen relies on these zeros: no stage bits, empty image blocks and a null networkDir.
    std::memset(static_cast<void*>(s), 0, sizeof *s);
    s->heap = heap;
    s->modelDir = modelDir;
    record->output = s;
    int32_t status = REC_SUCCESS;
    {
        // The inner scope ends the guard before releaseOpen runs, as its destructor would
        // otherwise write to settings already destroyed.
        CallGuard guard(s);
        status = buildOpen(s, static_cast<const SetupInfo*>(record->input), networkDir);
    }
    if (status != REC_SUCCESS) {
        releaseOpen(s);  // the settings go with it
        record->output = nullptr;
    }
    return status;
}

int32_t CVClose(void* handle, void* /*ignored*/, ComponentEntry* /*table*/) {
    auto* open = static_cast<CVOpenStruct*>(handle);
    if (open == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    { CallGuard guard(open); }
    // The guard above has ended by now because the settings disappear in this call. It checks only
    // the moment of entry, so the caller must make sure that no other call is running or follows.
    return releaseOpen(open);
}

int32_t CVNew(void* handle, void* data, ComponentEntry* /*table*/) {
    auto* open = static_cast<CVOpenStruct*>(handle);
    auto* record = static_cast<CVNewRequest*>(data);
    if (open == nullptr || record == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    CallGuard guard(open);
    MemHeap* heap = nullptr;
    if (const int32_t status = MemCreateHeap(&heap, CV_INSTANCE_HEAP_SIZE); status != REC_SUCCESS) {
        LogWarning("RENew ERROR: Could not create instance heap.");
        return status;
    }
    // The instance lives in its own heap, so destroying the heap also frees the instance.
    auto* n = static_cast<NewInfo*>(MemAllocToken(heap, nullptr, sizeof(NewInfo)));
    if (n == nullptr) {
        MemDestroyHeap(heap);
        return REC_OUT_OF_MEMORY;
    }
    std::memset(static_cast<void*>(n), 0, sizeof *n);
    record->output = n;
    n->heap = heap;
    n->attribSize = 14;
    // The default, which a MatchType attribute of the search component can replace.
    n->matchType = 1;
    n->settings = open;
    // Until this directory exists releaseInstance cannot be used, so the heap is destroyed by hand
    // on failure.
    if (const int32_t status = MemCreateHeapIdDir(&n->heapIdDir); status != REC_SUCCESS) {
        LogWarning("RENew ERROR: Could not create pNewInfo->HeapIdDir.");
        MemDestroyHeap(heap);
        record->output = nullptr;
        return status;
    }
    n->wordData.heap = heap;
    n->strokeList.heap = heap;
    n->labelCapacity = CV_LABEL_CAPACITY;
    n->label = static_cast<char*>(MemSubAlloc(heap, CV_LABEL_CAPACITY));
    InstanceAttributes extra;
    // From here on failures are carried in status to the single release at the end instead of
    // returning early.
    int32_t status = n->label == nullptr ? REC_OUT_OF_MEMORY : REC_SUCCESS;
    if (status == REC_SUCCESS) {
        n->label[0] = '\0';
        status = readInstanceAttributes(n, record->attributes, &extra);
    }
    if (status == REC_SUCCESS) {
        // The first word slot must exist before the frame stages are built.
        status = SetNewInfo(n);
    }
    int built = 0;
    // Only stages that succeeded are counted, so releaseInstance does not free the one that
    // failed.
    while (status == REC_SUCCESS && built < kStageCount) {
        status = newStage(built, n);
        if (status == REC_SUCCESS) {
            ++built;
        }
    }
    // The same modes for which openStages opens no decoder, leaving no decoder settings to build
    // on.
    if (status == REC_SUCCESS && open->marrinMode != 'l' && open->marrinMode != 's') {
        auto* decoder = static_cast<WDInstance*>(MemSubAlloc(heap, sizeof(WDInstance)));
        status = decoder == nullptr ? REC_OUT_OF_MEMORY
                                    : WDNew(open->decoderSettings, open, decoder, n, n->matchType,
                                            extra.wordGram, record->answers);
        // The decoder is attached only after WDNew succeeded, so releaseInstance never passes a
        // half-built one to WDFree; the memory of a failed one goes with the heap.
        if (status == REC_SUCCESS) {
            decoder->useCharNgram = n->useCharNgram;
            n->decoder = decoder;
            n->answerDir = record->answers;
        }
    }
    if (status != REC_SUCCESS) {
        releaseInstance(n, built);
        record->output = nullptr;
    }
    return status;
}

int32_t CVFree(void* handle, void* /*ignored*/, ComponentEntry* /*table*/) {
    auto* instance = static_cast<NewInfo*>(handle);
    if (instance == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    // Here the guard may span the release: the settings belong to the open, which outlives the
    // instance.
    CallGuard guard(instance->settings);
    // Every step runs, so a failing one leaks nothing; the first failure is
    // the result.
    return releaseInstance(instance, kStageCount);
}

// The kind of handle depends on the code: the mode setting takes an open, the other codes take an
// instance. The get codes return their answer in record->value.
int32_t CVConfig(void* handle, void* data, ComponentEntry* /*table*/) {
    auto* record = static_cast<REConfigItem*>(data);
    if (handle == nullptr || record == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    // Flags take the low byte only, so a value of 257 sets 1.
    const auto flag = static_cast<uint8_t>(record->value & 0xFF);
    // Must be handled before the handle is read as an instance, since for this code it is a
    // CVOpenStruct.
    if (record->code == CV_CFG_MARRIN_MODE_SET) {
        auto* open = static_cast<CVOpenStruct*>(handle);
        CallGuard guard(open);
        open->marrinMode = static_cast<char>(flag);
        return REC_SUCCESS;
    }
    NewInfo* n = instanceOf(handle);
    CallGuard guard(n->settings);
    switch (record->code) {
        case CV_CFG_BREAK_SET:
            n->mustBreakAtStroke = flag;
            // Once the current word has strokes, its frame reference keeps the old setting and
            // only the instance's field changes.
            if (slotWithoutStrokes(n) != nullptr) {
                n->frameRef.mustBreakAtStroke = flag;
            }
            return REC_SUCCESS;
        case CV_CFG_BREAK_GET:
            record->value = n->mustBreakAtStroke;
            return REC_SUCCESS;
        case CV_CFG_BLCOUNT_SET:
            // Stored in full, not cut to a byte like the flags.
            n->blCount = record->value;
            return REC_SUCCESS;
        case CV_CFG_BLCOUNT_GET:
            record->value = n->blCount;
            return REC_SUCCESS;
        case CV_CFG_MATCH_TYPE_GET:
            record->value = n->matchType;
            return REC_SUCCESS;
        case CV_CFG_UPPER_ONLY_GET:
            record->value = n->upperCaseOnly;
            return REC_SUCCESS;
        case CV_CFG_ONE_WORD_SET:
            n->onlyOneWord = flag;
            if (slotWithoutStrokes(n) != nullptr) {
                n->frameRef.onlyOneWord = flag;
            }
            return REC_SUCCESS;
        case CV_CFG_ONE_WORD_GET:
            record->value = n->onlyOneWord;
            return REC_SUCCESS;
        case CV_CFG_CHAR_NGRAM_GET:
            record->value = n->useCharNgram;
            return REC_SUCCESS;
        // The record is left unchanged for a code not handled here.
        default:
            return REC_NOT_SUPPORTED;
    }
}

// Stores the bare pointer, and releaseInstance does not free it, so the word set stays the
// caller's. A null handle is ignored and still succeeds.
int32_t CVWordSet(void* handle, void* wordSet, ComponentEntry* /*table*/) {
    auto* instance = static_cast<NewInfo*>(handle);
    if (instance != nullptr) {
        CallGuard guard(instance->settings);
        instance->wordSet = wordSet;
    }
    return REC_SUCCESS;
}

// Works like CVWordSet: the grammar is only pointed to, and a null handle counts as success.
int32_t CVGrammarSet(void* handle, void* grammar, ComponentEntry* /*table*/) {
    auto* instance = static_cast<NewInfo*>(handle);
    if (instance != nullptr) {
        CallGuard guard(instance->settings);
        instance->grammar = grammar;
    }
    return REC_SUCCESS;
}

int32_t CVLangMdlUseGet(void* handle, void* data, ComponentEntry* third) {
    auto* instance = static_cast<NewInfo*>(handle);
    auto* record = static_cast<uint32_t*>(data);
    // The first word of the record must be 16, and it is read only after the null test. An
    // instance without a decoder, as built in modes 'l' and 's', is refused.
    if (instance == nullptr || record == nullptr || record[0] != 16 ||
        instance->decoder == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    CallGuard guard(instance->settings);
    return WDLangMdlUseGet(instance->decoder, record, third);
}

int32_t CVLangMdlUseSet(void* handle, void* data, ComponentEntry* third) {
    auto* instance = static_cast<NewInfo*>(handle);
    auto* record = static_cast<uint32_t*>(data);
    // Applies the same conditions as CVLangMdlUseGet, so a record accepted by one is accepted by
    // the other.
    if (instance == nullptr || record == nullptr || record[0] != 16 ||
        instance->decoder == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    CallGuard guard(instance->settings);
    return WDLangMdlUseSet(instance->decoder, record, third);
}

int32_t CVSymbolSet(void* handle, void* data, ComponentEntry* /*table*/) {
    auto* instance = static_cast<NewInfo*>(handle);
    auto* record = static_cast<RESymRequest*>(data);
    // The count is kept in 16 bits, so more than 65535 symbols are refused instead of being cut.
    // The list must not be null even when the count is 0.
    if (instance == nullptr || record == nullptr || record->list == nullptr ||
        record->count > UINT16_MAX) {
        return REC_INVALID_ARGUMENT;
    }
    CallGuard guard(instance->settings);
    // The old list goes first, while symbolCount still gives the size to free. If the allocation
    // below fails, the instance is left without symbols and not with the old ones.
    if (instance->symbols != nullptr) {
        MemSubFree(instance->heap, instance->symbols,
                   uint32_t{instance->symbolCount} * sizeof(uint32_t));
        instance->symbols = nullptr;
    }
    instance->symbolCount = 0;
    if (record->count == 0) {
        return REC_SUCCESS;
    }
    // Cannot overflow: at most 65535 x 4 = 262140 bytes.
    const uint32_t bytes = record->count * uint32_t{sizeof(uint32_t)};
    instance->symbols = static_cast<uint32_t*>(MemSubAlloc(instance->heap, bytes));
    if (instance->symbols == nullptr) {
        return REC_OUT_OF_MEMORY;
    }
    std::memcpy(instance->symbols, record->list, bytes);
    // Set only after the copy, so the count never promises symbols that are not there.
    instance->symbolCount = static_cast<uint16_t>(record->count);
    return REC_SUCCESS;
}

int32_t CVSymbolGet(void* /*instance*/, void* /*ignored*/, ComponentEntry* /*table*/) {
    return REC_SUCCESS;
}
