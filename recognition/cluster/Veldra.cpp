// The exported entries of the clustering component.

#include "recognition/cluster/Veldra.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "recognition/cluster/ClusterTypes.h"
#include "recognition/cluster/Driver.h"
#include "recognition/cluster/GapModel.h"
#include "recognition/cluster/Online.h"
#include "recognition/runtime/AnsTree.h"
#include "recognition/runtime/ControllerRecords.h"
#include "recognition/runtime/SetupHelpers.h"

using namespace zoq::rec::cluster;

namespace {

constexpr uint32_t kComponentHeapSize = 4096;
constexpr uint32_t kOpenHeapSize = 5644;
// CLNew stores these before it reads the attributes, so an instance created without either item
// keeps 52 and 110 until CLConfig changes them.
constexpr uint16_t kDefaultXWordGap = 52;
constexpr uint16_t kDefaultYWordGap = 110;

// The data-directory value of the last component entry named "controller".
const char* controllerDataDir(const SetupInfo* setup) {
    const char* value = nullptr;
    // The null tests sit in the loop condition, so a missing setup or component list yields null,
    // and CLOpen then copies no path.
    for (uint32_t i = 0;
         setup != nullptr && setup->components != nullptr && i < setup->componentCount; ++i) {
        const ComponentSpec* spec = setup->components[i];
        if (spec != nullptr && spec->name != nullptr &&
            std::strcmp(spec->name, "controller") == 0) {
            // The search goes on after a match, so a later entry replaces an earlier one even when
            // its own dataDirSpec is null.
            value = spec->dataDirSpec;
        }
    }
    return value;
}

// Applies the word gaps of the last "cluster" group, later items first so
// that the earliest wins. The status is that of the last item examined.
int32_t applyAttributes(ClInstance& instance, const SetupInfo* attributes) {
    const ComponentSpec* group = nullptr;
    for (uint32_t i = 0; attributes != nullptr && attributes->components != nullptr &&
                         i < attributes->componentCount;
         ++i) {
        const ComponentSpec* spec = attributes->components[i];
        if (spec != nullptr && spec->name != nullptr && std::strcmp(spec->name, "cluster") == 0) {
            group = spec;
        }
    }
    if (group == nullptr || group->compAttrs == nullptr) {
        return REC_SUCCESS;
    }
    int32_t status = REC_SUCCESS;
    // The test comes before the decrement, so the unsigned index stops at the right place: three
    // items are visited as 2, 1, 0, and a count of zero skips the loop.
    for (uint32_t i = group->compAttrCount; i-- > 0;) {
        const char* item = group->compAttrs[i];
        uint32_t nameLength = 0;
        uint32_t valuePosition = 0;
        status = SUGetAttribPos(item, &nameLength, &valuePosition);
        // A failed item is passed over, and its status lasts only until the next item is parsed. A
        // bad item at index 1 with a good one at index 0 ends in success; the other way round
        // CLNew gives up the instance.
        if (status != REC_SUCCESS || valuePosition == 0) {
            continue;
        }
        // The name matches by prefix: "XW" sets XWordGap as well.
        const auto value = static_cast<uint16_t>(std::atoi(item + valuePosition));
        // Only nameLength characters are compared, so "XWordGaps" fails at its ninth character,
        // where the fixed name has already ended. The value was cut to 16 bits: "70000" arrives as
        // 4464.
        if (std::strncmp(item, "XWordGap", nameLength) == 0) {
            instance.xWordGap = value;
        }
        if (std::strncmp(item, "YWordGap", nameLength) == 0) {
            instance.yWordGap = value;
        }
    }
    return status;
}

// Clears the count together with the pointer, so a later readOutWord finds no record and returns
// REC_INVALID_ARGUMENT instead of reading freed memory.
void releaseRecords(ClInstance& instance) {
    void* records = instance.records;
    MemFreeToken(nullptr, &records, nullptr);
    instance.records = nullptr;
    instance.recordCount = 0;
}

// Scans the records of the last run for the word's number and keeps the first and last match. The
// range is exact because ClWords numbers words in record order, which keeps a word's records
// adjacent: numbers 0, 0, 1, 1, 1 and index 1 give 2 to 4.
int32_t readOutWord(ClInstance& instance, ClCompleteParams& block) {
    const uint32_t w = block.wordIndex;
    int32_t first = -1;
    int32_t last = -1;
    for (int32_t i = 0; i < instance.recordCount; ++i) {
        if (instance.records[i].word == w) {
            first = first < 0 ? i : first;
            last = i;
        }
    }
    if (first < 0) {
        return REC_INVALID_ARGUMENT;  // no such word in the last run
    }
    // The last word of the page has no record behind it, so it is reported as CL_NEW_WORD; the
    // caller learns from more that the reading is over.
    const bool lineEnds = last + 1 < instance.recordCount &&
                          instance.records[last + 1].lineOrder != instance.records[last].lineOrder;
    block.firstRecord = static_cast<uint32_t>(first);
    block.lastRecord = static_cast<uint32_t>(last);
    block.status = lineEnds ? CL_NEW_LINE : CL_NEW_WORD;
    // Stepping the index here lets the caller pass the same block again for the next word. With
    // wordCount 3, reading word 2 leaves the index at 3 and more at 0.
    block.wordIndex = w + 1;
    block.more = block.wordIndex < block.wordCount ? 1 : 0;
    return REC_SUCCESS;
}

}  // namespace

// The component record is allocated in the heap it owns, so CLTerm releases both by destroying
// that heap.
int32_t CLInit(void*, void* request, ComponentEntry*) {
    auto* block = static_cast<RequestBlock*>(request);
    if (block == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    MemHeap* heap = nullptr;
    if (const int32_t status = MemCreateHeap(&heap, kComponentHeapSize); status != REC_SUCCESS) {
        return status;
    }
    auto* component = static_cast<ClComponent*>(MemSubAlloc(heap, sizeof(ClComponent)));
    if (component == nullptr) {
        // No handle has reached the caller yet, so the heap has to go here or nobody could release
        // it.
        MemDestroyHeap(heap);
        return REC_OUT_OF_MEMORY;
    }
    component->heap = heap;
    block->output = component;
    return REC_SUCCESS;
}

int32_t CLTerm(void* handle, void*, ComponentEntry*) {
    auto* component = static_cast<ClComponent*>(handle);
    if (component == nullptr) {
        return REC_NO_INSTANCE;
    }
    // Open contexts point back at this component and CLClose lowers its count, so the component
    // must outlive them.
    if (component->openCount != 0) {
        return REC_IN_USE;
    }
    return MemDestroyHeap(component->heap);
}

// Builds the context in a heap of its own and counts it on the component, then takes the path and
// reads the gap model. The caller receives the context only when both the parser and the model
// reader have succeeded.
int32_t CLOpen(void* handle, void* request, ComponentEntry*) {
    auto* component = static_cast<ClComponent*>(handle);
    auto* block = static_cast<RequestBlock*>(request);
    if (component == nullptr) {
        return REC_NO_INSTANCE;
    }
    if (block == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    MemHeap* heap = nullptr;
    if (const int32_t status = MemCreateHeap(&heap, kOpenHeapSize); status != REC_SUCCESS) {
        return status;
    }
    auto* open = static_cast<ClOpenContext*>(MemSubAlloc(heap, sizeof(ClOpenContext)));
    if (open == nullptr) {
        MemDestroyHeap(heap);
        return REC_OUT_OF_MEMORY;
    }
    open->component = component;
    open->heap = heap;
    ++component->openCount;
    if (const char* value = controllerDataDir(static_cast<const SetupInfo*>(block->input))) {
        std::strncpy(open->dataDir, value, CL_PATH_SIZE - 1);
    }
    // Fields of up to 511 characters: the parser keeps two bytes of its buffer spare.
    char second[CL_PATH_SIZE + 1] = {};
    char third[CL_PATH_SIZE + 1] = {};
    int32_t status =
        SUParseDataDirSpec(open->dataDir, nullptr, 0, second, sizeof second, third, sizeof third);
    // The buffer started zeroed, so a short field takes zeros along with it. Copying before the
    // status is tested does no harm, since a failed open discards the whole context. The third
    // field is parsed but not kept.
    std::memcpy(open->secondField, second, CL_PATH_SIZE - 1);
    if (status == REC_SUCCESS) {
        status = ClReadGapModel(*open);
    }
    if (status != REC_SUCCESS) {
        // Nobody holds the context: take it back so that the component can end.
        --component->openCount;
        MemDestroyHeap(heap);
        return status;
    }
    block->output = open;
    return REC_SUCCESS;
}

int32_t CLClose(void* handle, void*, ComponentEntry*) {
    auto* open = static_cast<ClOpenContext*>(handle);
    if (open == nullptr) {
        return REC_NO_INSTANCE;
    }
    // Instances hold a pointer to this context and CLFree writes through it, so the context cannot
    // go while one is left.
    if (open->instanceCount != 0) {
        return REC_HAS_DEPENDENTS;
    }
    if (open->component == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    if (open->component->openCount == 0) {
        return REC_NOT_OPEN;
    }
    // The count must drop before the heap is destroyed, because the pointer to the component is
    // stored in the context inside that heap.
    --open->component->openCount;
    return MemDestroyHeap(open->heap);
}

int32_t CLNew(void* handle, void* request, ComponentEntry*) {
    auto* open = static_cast<ClOpenContext*>(handle);
    auto* block = static_cast<ClNewParams*>(request);
    if (open == nullptr || open->component == nullptr) {
        return REC_NO_INSTANCE;
    }
    if (block == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    if (open->component->openCount == 0) {
        return REC_NOT_OPEN;
    }
    MemDirectory directory{};
    if (const int32_t status = MemCreateHeapIdDir(&directory); status != REC_SUCCESS) {
        return status;
    }
    auto* instance =
        static_cast<ClInstance*>(MemAllocFromHeapIdDir(&directory, nullptr, sizeof(ClInstance)));
    if (instance == nullptr) {
        MemDestroyHeapIdDir(&directory);
        return REC_OUT_OF_MEMORY;
    }
    instance->open = open;
    instance->xWordGap = kDefaultXWordGap;
    instance->yWordGap = kDefaultYWordGap;
    ClResetGroup(instance->group, false);
    // The defaults are already in place, so attributes only override them. A failing status drops
    // the directory and the half-built instance with it.
    if (const int32_t status = applyAttributes(*instance, block->attributes);
        status != REC_SUCCESS) {
        MemDestroyHeapIdDir(&directory);
        return status;
    }
    // From here on the instance's own copy of the directory record is the one.
    instance->directory = directory;
    // Counted after the last step that can fail, so the failure paths above have no count to
    // restore, unlike those of CLOpen.
    ++open->instanceCount;
    block->instance = instance;
    return REC_SUCCESS;
}

// Makes all its checks before it changes anything, so a refused call leaves the instance and the
// counts as they were.
int32_t CLFree(void* handle, void*, ComponentEntry*) {
    auto* instance = static_cast<ClInstance*>(handle);
    if (instance == nullptr) {
        return REC_NO_INSTANCE;
    }
    ClOpenContext* open = instance->open;
    if (open == nullptr || open->component == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    if (open->instanceCount == 0) {
        return REC_NO_RECORD;
    }
    if (open->component->openCount == 0) {
        return REC_NOT_OPEN;
    }
    --open->instanceCount;
    // The model is rewritten from the training runs; its status does not
    // keep the instance alive.
    ClWriteGapModel(*instance);
    // The copy is on the stack because the instance's own record lies in the memory being
    // released. The model must be written before this, while the instance still exists.
    MemDirectory directory = instance->directory;  // the instance lives in it
    return MemDestroyHeapIdDir(&directory);
}

// A null handle gives REC_INVALID_ARGUMENT here, not REC_NO_INSTANCE. The gaps are stored
// unsigned, so setting -1 and reading it back gives 65535.
int32_t CLConfig(void* handle, void* request, ComponentEntry*) {
    auto* instance = static_cast<ClInstance*>(handle);
    auto* block = static_cast<ClConfigParams*>(request);
    if (instance == nullptr || block == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    switch (block->item) {
        case CL_SET_XWORDGAP:
            instance->xWordGap = static_cast<uint16_t>(block->value);
            return REC_SUCCESS;
        case CL_SET_YWORDGAP:
            instance->yWordGap = static_cast<uint16_t>(block->value);
            return REC_SUCCESS;
        case CL_GET_XWORDGAP:
            block->value = instance->xWordGap;
            return REC_SUCCESS;
        case CL_GET_YWORDGAP:
            block->value = instance->yWordGap;
            return REC_SUCCESS;
        default:
            return REC_NOT_SUPPORTED;
    }
}

int32_t CLDatumAdd(void* handle, void* request, ComponentEntry*) {
    auto* instance = static_cast<ClInstance*>(handle);
    auto* block = static_cast<ClDatumParams*>(request);
    if (instance == nullptr) {
        return REC_NO_INSTANCE;
    }
    if (block == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    // The mode of the latest datum stays on the instance and decides which path CLDataComplete
    // takes.
    instance->temporalFlag = block->temporalMode;
    if (block->temporalMode != 0) {
        return REC_SUCCESS;  // batch mode: the controller keeps the strokes
    }
    ClOnlineBreak(*instance, *block);
    return REC_SUCCESS;
}

// After on-line strokes, reports the line of the group still open and resets it. In batch mode the
// first call runs the clustering and each later call reads out one word through readOutWord.
int32_t CLDataComplete(void* handle, void* request, ComponentEntry*) {
    auto* instance = static_cast<ClInstance*>(handle);
    auto* block = static_cast<ClCompleteParams*>(request);
    if (instance == nullptr) {
        return REC_NO_INSTANCE;
    }
    if (block == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    if (instance->temporalFlag != 1) {
        ClGroupState& group = instance->group;
        // An empty group keeps this status, but it is still reset below. The pointCount test also
        // keeps the division from dividing by zero.
        int32_t status = REC_INVALID_ARGUMENT;
        if (group.pointCount > 0) {
            // The mean height of the group's points picks the line: a sum of 3000 over 25 points
            // gives 120.
            const auto y = static_cast<int64_t>(group.sumY / group.pointCount);
            block->line = static_cast<uint16_t>(ClGuideLine(instance->metrics, y));
            status = REC_SUCCESS;
        }
        ClResetGroup(group, true);
        return status;
    }
    // A failed run leaves wordCount at zero, so a repeated call starts a new run. After a success
    // the same block, passed back with its new count, goes on to the readout from word 0.
    if (block->wordCount == 0) {
        if (const int32_t status = ClCluster(*instance, block->strokes, block->training);
            status != REC_SUCCESS) {
            return status;
        }
        block->wordCount = static_cast<uint32_t>(instance->wordCount);
        block->wordIndex = 0;
        block->more = 2;
        instance->trainingFlag = block->training;
        return REC_SUCCESS;
    }
    return readOutWord(*instance, *block);
}

// Drops the records and the open group only; word gaps, metrics and gap counts are left alone, so
// the next page starts with them.
int32_t CLDataClear(void* handle, void*, ComponentEntry*) {
    auto* instance = static_cast<ClInstance*>(handle);
    if (instance == nullptr) {
        return REC_NO_INSTANCE;
    }
    releaseRecords(*instance);
    ClResetGroup(instance->group, false);
    return REC_SUCCESS;
}

// The pointer is kept, not the values, so the record must stay alive as long as the instance uses
// it; CLDataComplete hands it to ClGuideLine.
int32_t CLMetricsSet(void* handle, void* request, ComponentEntry*) {
    auto* instance = static_cast<ClInstance*>(handle);
    auto* block = static_cast<ClMetricsParams*>(request);
    if (instance == nullptr || block == nullptr || block->metrics == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    instance->metrics = block->metrics;
    return REC_SUCCESS;
}

int32_t CLTrainDataSet(void* handle, void* request, ComponentEntry*) {
    auto* instance = static_cast<ClInstance*>(handle);
    const auto* block = static_cast<const RETrainDataRequest*>(request);
    if (instance == nullptr) {
        return REC_NO_INSTANCE;
    }
    // An empty request may have null data. It leaves an empty reference text, which
    // ClReferenceWordCount counts as one word.
    if (block == nullptr || block->size != sizeof(RETrainDataRequest) ||
        (block->count != 0 && block->data == nullptr)) {
        return REC_INVALID_ARGUMENT;
    }
    // Characters as they are; spaces and line breaks become blanks, since
    // the word count parts words at blanks only; other symbols are left out.
    ClGapCounts& gaps = instance->gaps;
    const auto* symbols = static_cast<const RecSymbol*>(block->data);
    size_t length = 0;
    // One byte is held back for the terminator; symbols that no longer fit are dropped without an
    // error.
    for (uint32_t i = 0; i < block->count && length + 1 < sizeof gaps.referenceBuffer; ++i) {
        const RecSymbol& symbol = symbols[i];
        // A zero code would end the text early, and codes from 256 up do not fit in one char.
        if (symbol.kind == SYM_KIND_CHAR && symbol.code != 0 && symbol.code < 256) {
            gaps.referenceBuffer[length++] = static_cast<char>(symbol.code);
        } else if (symbol.kind == SYM_KIND_CONTROL &&
                   (symbol.code == SYM_CODE_SPACE || symbol.code == SYM_CODE_LINE_BREAK)) {
            gaps.referenceBuffer[length++] = ' ';
        }
    }
    gaps.referenceBuffer[length] = '\0';
    // ClGapStatistics learns only when this pointer is set. It refers to the instance's own
    // buffer, so the request's symbols need not outlive the call.
    gaps.referenceText = gaps.referenceBuffer;
    return REC_SUCCESS;
}
