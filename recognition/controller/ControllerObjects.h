#pragma once

// The controller's own records: the controller (bound components), the open
// handle (one user's opened components, symbol subsets, default word list,
// stroke log) and the instance (one recognition's strokes, modes, metrics and
// answers). Each begins with a kind tag so that a handle of another kind is
// refused instead of being read as the wrong record.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "recognition/runtime/Binding.h"
#include "recognition/runtime/ControllerRecords.h"
#include "recognition/runtime/Mem.h"
#include "recognition/runtime/RecTypes.h"

namespace braska {

enum class RecordKind : uint32_t {
    controller = 0x4C525443,    // "CTRL"
    open = 0x4E45504F,          // "OPEN"
    instance = 0x54534E49,      // "INST"
    resultAnchor = 0x52534552,  // "RESR"
    resultHandle = 0x444E4852,  // "RHND"
};

// Slot counts of the four component tables.
constexpr uint16_t kSearchSlots = 37;
constexpr uint16_t kClusterSlots = 16;
constexpr uint16_t kWordListSlots = 25;
constexpr uint16_t kGrammarSlots = 13;

enum SearchSlot : uint16_t {
    CV_INIT = 1,
    CV_TERM,
    CV_OPEN,
    CV_CLOSE,
    CV_NEW,
    CV_FREE,
    CV_RESET_TO_DEFAULTS,
    CV_CONFIG,
    CV_DATUM_ADD,
    CV_DATUM_DELETE,
    CV_DATA_COMPLETE,
    CV_DATA_CLEAR,
    CV_COMP_CNST_GET,
    CV_COMP_CNST_SET,
    CV_LANG_MDL_USE_GET,
    CV_LANG_MDL_USE_SET,
    CV_METRICS_GET,
    CV_METRICS_SET,
    CV_SYMBOL_GET,
    CV_SYMBOL_DEFAULT_GET,
    CV_SYMBOL_SET,
    CV_SYMBOL_SUBSETS_DEFAULT_GET,
    CV_TRAIN_COMPLETE,
    CV_TRAIN_DATA_GET,
    CV_TRAIN_DATA_SET,
    CV_TRAIN_REVERT,
    CV_TRAIN_SAVE,
    CV_TRAIN_BACKUP,
    CV_TRAIN_RESTORE,
    CV_TRAIN_PROCESS,
    CV_TRAIN_OFFLINE,
    CV_TRAIN_ABILITY_GET,
    CV_DATA_CAPS_GET,
    CV_SEGMENT_EXTRACT,
    CV_WORD_SET,
    CV_GRAMMAR_SET,
};

enum ClusterSlot : uint16_t {
    CL_INIT = 1,
    CL_TERM,
    CL_OPEN,
    CL_CLOSE,
    CL_NEW,
    CL_FREE,
    CL_CONFIG,
    CL_RESET_TO_DEFAULTS,
    CL_DATUM_ADD,
    CL_DATUM_DELETE,
    CL_DATA_COMPLETE,
    CL_DATA_CLEAR,
    CL_METRICS_GET,
    CL_METRICS_SET,
    CL_TRAIN_DATA_SET,
};

enum WordListSlot : uint16_t {
    WL_INIT = 1,
    WL_TERM,
    WL_OPEN,
    WL_CLOSE,
    WL_NEW,
    WL_FREE,
    WL_DATA_CLEAR,
    WL_DATUM_ADD,
    WL_WORD_ADD,
    WL_WORD_COERCION_GET,
    WL_WORD_COERCION_SET,
    WL_WORD_CREATE,
    WL_WORD_DELETE,
    WL_WORD_DESTROY,
    WL_WORD_FILE_READ,
    WL_WORD_FILE_WRITE,
    WL_WORD_GET,
    WL_WORD_GLOBAL_GET,
    WL_WORD_LOCK_READ,
    WL_WORD_LOCK_WRITE,
    WL_WORD_QUERY,
    WL_WORD_SET,
    WL_WORD_UNLOCK_READ,
    WL_WORD_UNLOCK_WRITE,
};

enum GrammarSlot : uint16_t {
    WG_INIT = 1,
    WG_TERM,
    WG_OPEN,
    WG_CLOSE,
    WG_NEW,
    WG_FREE,
    WG_DATA_CLEAR,
    WG_DATUM_ADD,
    WG_GRAMMAR_ADD,
    WG_GRAMMAR_CREATE,
    WG_GRAMMAR_DESTROY,
    WG_GRAMMAR_SET,
};

// One bound component: its table (a copy of the static names, so that two
// controllers never share the binding) and the handle its initialise left.
struct Component {
    std::vector<ComponentEntry> table;
    void* handle = nullptr;
    bool bound = false;  // SvcInit loaded the module

    int32_t route(void* target, void* request, uint16_t slot) {
        return SvcRoute(target, request, table.data(), slot);
    }
};

struct ControllerObject {
    RecordKind kind = RecordKind::controller;
    uint16_t openCount = 0;
    char engineMode = 'e';
    Component search;
    Component cluster;
    Component wordList;
    Component grammar;
};

struct SymbolSubset {
    uint32_t bit = 0;
    std::vector<RecSymbol> symbols;
};

struct OpenObject {
    RecordKind kind = RecordKind::open;
    ControllerObject* controller = nullptr;
    char recognitionMode = 'd';
    void* clusterOpen = nullptr;
    void* searchOpen = nullptr;
    void* wordListOpen = nullptr;
    void* grammarOpen = nullptr;
    std::vector<SymbolSubset> subsets;
    void* defaultWordList = nullptr;
    uint16_t instanceCount = 0;
    std::string logPath;
    FILE* log = nullptr;
};

// The instance's strokes: copies of the caller's records and their points,
// in a heap-id directory, listed in the order they came.
struct StrokeStore {
    MemDirectory heaps{};
    MemDirectory strokes{};
    bool made = false;
};

struct InstanceObject {
    RecordKind kind = RecordKind::instance;
    OpenObject* open = nullptr;
    uint32_t answerChoices = 1;
    uint16_t resultForm = 0;
    SegAnswerStore finished{};
    void* clusterInstance = nullptr;
    void* searchInstance = nullptr;
    void* wordListInstance = nullptr;
    void* grammarInstance = nullptr;
    uint8_t operatingMode = 0;
    uint8_t temporalMode = 1;
    int32_t state = 0;
    uint32_t metrics[RE_METRICS_WORDS]{};
    int32_t lastSegmentCode = SEG_CODE_FIRST;
    StrokeStore store;
    SegAnswerStore working{};
    uint32_t alphabet = 0;
    std::vector<RecSymbol> symbolList;
    uint32_t cardStrokes = 0;
    long cardHeaderPosition = -1;

    ControllerObject& controller() const { return *open->controller; }
    // The cluster divides the ink unless it is absent or bypassed ('s').
    bool clusterInUse() const { return clusterInstance != nullptr && open->recognitionMode != 's'; }
};

// The handle as the record of the wanted kind, or null (null handle or a
// record of another kind).
template <typename Record>
Record* recordOf(void* handle, RecordKind kind) {
    if (handle == nullptr || *static_cast<const RecordKind*>(handle) != kind) {
        return nullptr;
    }
    return static_cast<Record*>(handle);
}
inline ControllerObject* controllerOf(void* handle) {
    return recordOf<ControllerObject>(handle, RecordKind::controller);
}
inline OpenObject* openOf(void* handle) {
    return recordOf<OpenObject>(handle, RecordKind::open);
}
inline InstanceObject* instanceOf(void* handle) {
    return recordOf<InstanceObject>(handle, RecordKind::instance);
}
// Answer stores (working and finished answers).
int32_t makeAnswerStore(SegAnswerStore& store);
int32_t clearAnswerStore(SegAnswerStore& store);
void destroyAnswerStore(SegAnswerStore& store);

// Stroke log of the open handle.
void logStroke(InstanceObject& instance, const StrokeDatum& stroke);
void closeLogCard(InstanceObject& instance);

}  // namespace braska
