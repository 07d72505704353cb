#pragma once

// Records of the engine controller's interface: the requests of the RE*
// functions, the blocks the controller hands to the recognizer, the answer
// lattice the recognizer leaves for each segment of ink, the result
// information block and the word-list and grammar requests. In-memory C
// structs with natural alignment; size words hold sizeof, handles and
// addresses are pointer-sized.

#include <cstddef>
#include <cstdint>

#include "recognition/runtime/AnsTree.h"
#include "recognition/runtime/Mem.h"
#include "recognition/runtime/RecTypes.h"

// ---- set-up and instances ----------------------------------------------------

// RENew and REResetToDefaults: the instance attributes are a SetupInfo whose
// components carry per-component items.
struct RENewRequest {
    uint32_t size;  // sizeof(RENewRequest)
    void* output;   // the new instance
    const SetupInfo* attributes;
};

// REConfig.
struct REConfigItem {
    uint32_t size;  // sizeof(REConfigItem)
    uint32_t code;  // 0x4000000 plus the pen interface's configuration number
    int32_t value;  // in or out
    void* pointer;  // the summary of RE_CFG_SUMMARY
};

constexpr uint32_t RE_CFG_BREAK_SET = 0x40007D0;
constexpr uint32_t RE_CFG_BREAK_GET = 0x40007D1;
constexpr uint32_t RE_CFG_SUMMARY = 0x40007D2;
constexpr uint32_t RE_CFG_XGAP_SET = 0x40007D3;
constexpr uint32_t RE_CFG_YGAP_SET = 0x40007D4;
constexpr uint32_t RE_CFG_XGAP_GET = 0x40007D5;
constexpr uint32_t RE_CFG_YGAP_GET = 0x40007D6;
constexpr uint32_t RE_CFG_BLCOUNT_SET = 0x40007D7;
constexpr uint32_t RE_CFG_BLCOUNT_GET = 0x40007D8;
constexpr uint32_t RE_CFG_RECOGNITION_MODE = 0x40007D9;
constexpr uint32_t RE_CFG_MATCH_TYPE_GET = 0x40007DA;
constexpr uint32_t RE_CFG_SEARCH_DB = 0x40007DB;
constexpr uint32_t RE_CFG_UPPER_ONLY_GET = 0x40007DC;
constexpr uint32_t RE_CFG_SEARCH_DD = 0x40007DD;
constexpr uint32_t RE_CFG_SEARCH_DE = 0x40007DE;
constexpr uint32_t RE_CFG_OPERATING_SET = 0x40007DF;
constexpr uint32_t RE_CFG_OPERATING_GET = 0x40007E0;
constexpr uint32_t RE_CFG_SEARCH_E1 = 0x40007E1;
constexpr uint32_t RE_CFG_TEMPORAL_SET = 0x40007E2;
constexpr uint32_t RE_CFG_TEMPORAL_GET = 0x40007E3;

// The configuration summary: a flat 22-byte record with no pointer, the same
// for every library that fills or reads it.
#pragma pack(push, 1)
struct REConfigSummary {
    uint32_t size;  // 22
    uint8_t operatingMode;
    uint8_t temporalMode;
    uint8_t breakAtStroke;  // search 0x40007D1
    uint8_t searchDE;       // search 0x40007DE
    uint16_t xWordGap;      // cluster 0x40007D5
    uint16_t yWordGap;      // cluster 0x40007D6
    uint8_t matchType;      // search 0x40007DA
    uint8_t unused1;
    uint32_t blCount;  // search 0x40007D8
    uint8_t searchE1;  // search 0x40007E1
    uint8_t languageModelUse;
    uint8_t upperCaseOnly;  // search 0x40007DC
    uint8_t unused2;
};
#pragma pack(pop)
static_assert(sizeof(REConfigSummary) == 22 && offsetof(REConfigSummary, blCount) == 14 &&
              offsetof(REConfigSummary, upperCaseOnly) == 20);

// The guide metrics: fifteen 32-bit words, the first the record size.
constexpr uint32_t RE_METRICS_WORDS = 15;
constexpr uint32_t RE_METRICS_SIZE = RE_METRICS_WORDS * 4;

// REMetricsGet and REMetricsSet (and the cluster's metrics entry).
struct REMetricsRequest {
    uint32_t size;      // sizeof(REMetricsRequest)
    uint32_t capacity;  // bytes at `metrics`
    uint32_t reserved;
    uint32_t* metrics;
};

// RELangMdlUseGet and RELangMdlUseSet: four 32-bit words, the first 16.
constexpr uint32_t RE_LANG_MODEL_RECORD_SIZE = 16;

// ---- recognition -------------------------------------------------------------

// REDatumAdd.
struct REDatumRequest {
    uint32_t reserved0;
    uint32_t reserved1;
    StrokeDatum* datum;
    int32_t status;  // out
};

// REDataComplete.
struct RECompleteRequest {
    uint32_t reserved;
    uint32_t segmentCount;
    uint32_t segmentIndex;  // the next segment to recognise
    int32_t more;           // the cluster's more-segments flag
    int32_t status;         // out: 2 while segments remain, 0 after the last
};

// Cluster codes that end a segment.
constexpr int32_t SEG_CODE_FIRST = 2;
constexpr int32_t SEG_CODE_SAME_LINE = 12;
constexpr int32_t SEG_CODE_NEW_LINE = 13;
constexpr int32_t SEG_CODE_OTHER = 14;

// ---- the answer lattice of one segment ----------------------------------------

// One fragment of a character: points first .. last of a stroke (last 0: to
// the end of the stroke).
struct SegFragment {
    uint16_t stroke;
    uint16_t reserved;
    uint32_t firstPoint;
    uint32_t lastPoint;
};

// One word answer of an arc.
struct SegWordAnswer {
    uint32_t lead0;
    uint32_t lead1;
    int32_t pathScore;  // added along a path
    int32_t wordScore;  // reported to the caller
    uint32_t reserved;
    uint16_t* fragmentCounts;  // one per character of `text`
    SegFragment** fragments;   // one list per character
    char* text;                // 8-bit character codes
};

constexpr uint32_t SEG_ARC_MAY_BE_UNIDENTIFIED = 1;

struct SegArc {
    uint32_t kind;
    uint32_t target;  // node
    uint32_t reserved;
    const void* constraint;  // grammar constraint, null when free
    uint16_t entryState;
    uint16_t exitState;
    SegWordAnswer* answer;
    SegArc* next;  // the next arc leaving the same node
};

// One segment's lattice: nodes 0 .. endNode; nodeIndex[0] holds the node
// count and nodeIndex[n + 1] the first arc leaving node n (-1: none).
struct SegAnswer {
    SegArc* arcs;
    int32_t* nodeIndex;
    uint32_t arcCount;
    uint32_t endNode;
    int32_t segmentCode;  // written by the controller
};

// The answers of an instance: a heap-id directory that owns them and the
// directory of SegAnswer pointers, in segment order.
struct SegAnswerStore {
    MemDirectory heaps;
    MemDirectory answers;
};

constexpr const char* SEG_UNIDENTIFIED_TEXT = "?UNIDENTIFIED?";

// ---- the blocks the controller hands to the recognizer ("search") -------------

// CVNew.
struct CVNewRequest {
    uint32_t size;  // 0
    SegAnswerStore* answers;
    const SetupInfo* attributes;
    void* output;  // the instance
};

// CVDatumAdd: the stroke, the cluster's code, and the cluster's fields.
struct CVDatumRequest {
    const StrokeDatum* datum;
    int32_t code;
    int32_t forwarded0;
    uint16_t line;
    uint16_t forwarded1;
    int32_t forwarded2;
    int32_t forwarded3;
    uint8_t forwardedGroup[20];
};

// CVDataComplete: appends this segment's answer to the store.
struct CVCompleteRequest {
    uint32_t zero;
    SegAnswerStore* answers;
    int32_t lineOffset;
    int32_t lastSegmentCode;
};

// CVDataClear.
struct CVClearRequest {
    uint32_t zero;
    SegAnswerStore* answers;
};

// CVSymbolGet, CVSymbolSet and RESymGet, RESymSet.
constexpr uint32_t SYM_ALPHABET_LIST = 0x8000;
struct RESymRequest {
    uint32_t size;  // not 0
    uint32_t capacity;
    void* buffer;
    uint32_t alphabet;
    uint32_t count;
    RecSymbol* list;
};

// ---- results -------------------------------------------------------------------

struct REHandlesRequest {
    uint32_t size;      // sizeof(REHandlesRequest)
    uint32_t capacity;  // bytes at `buffer`; out in the size query
    void* buffer;
    uint32_t count;  // out
    void** handles;  // out: the buffer
};

struct REInfoRequest {
    uint32_t size;  // sizeof(REInfoRequest)
    void* result;
    uint32_t capacity;  // in; out: the bytes needed
    void* buffer;
    void* info;  // out: the buffer
};

struct REFreeRequest {
    uint32_t size;  // sizeof(REFreeRequest)
    void* result;   // cleared
};

struct REAlternatesRequest {
    uint32_t size;      // sizeof(REAlternatesRequest)
    uint32_t capacity;  // in; out: the bytes needed
    void* result;
    uint32_t firstSymbol;  // the symbols before the range
    uint32_t symbolCount;
    void* buffer;
    uint32_t alternativeCount;  // in: the most wanted; out: the count found
    void** handles;             // out: the buffer
    uint32_t spanning;          // nonzero: the range may cover several segments
};

// The result information block, each part at an 8-byte boundary: an AnsRoot,
// the kind record (AnsRuled or AnsUnruled) with one AnsInfo inline, the
// symbols, one relation pointer per symbol, then the relations (a count and
// AnsFragment records each).
struct REInfoLayout {
    std::size_t kindOffset;
    std::size_t symbolsOffset;
    std::size_t relationPointersOffset;
    std::size_t relationsOffset;
    std::size_t size;
};
// `form` is 8 (ruled) or 16 (unruled); `relationFragments` the fragment counts
// of the relations in order.
REC_API REInfoLayout REInfoBlockLayout(uint16_t form, uint32_t symbolCount,
                                       const uint32_t* relationFragments, uint32_t relationCount);

// ---- training ------------------------------------------------------------------

struct RETrainFileRequest {  // RETrainBackup, RETrainRestore
    uint32_t size;           // sizeof(RETrainFileRequest)
    const char* folder;      // the user's data folder
    const char* path;        // the archive
};

struct RETrainProcessRequest {
    uint32_t size;  // sizeof(RETrainProcessRequest)
    SetupInfo* setup;
    uint32_t reserved[2];
    uint32_t percent;  // of the training pass done, advanced by the caller
    char message[256];
};

struct RETrainDataRequest {  // RETrainDataSet, RETrainDataGet
    uint32_t size;           // sizeof(RETrainDataRequest)
    uint32_t count;
    void* data;
    uint32_t reserved;
};

struct RETrainStatusRequest {
    uint32_t size;  // sizeof(RETrainStatusRequest)
    uint32_t status;
    uint32_t reserved;
};

struct RETrainAbilityRequest {
    uint32_t size;  // sizeof(RETrainAbilityRequest)
    uint32_t words[8];
};

// The request's words as its users number them, from 1: w[k] is words[k - 1]
// (a pointer one before the array may not even be formed).
class AbilityWords {
public:
    explicit AbilityWords(uint32_t* words) : words_(words) {}
    uint32_t& operator[](std::size_t k) const { return words_[k - 1]; }

private:
    uint32_t* words_;
};

// ---- word lists and grammars ---------------------------------------------------

// Source kinds of word-list and grammar requests.
enum WordSourceKind : uint16_t {
    WORD_SOURCE_WORD = 1,    // one zero-terminated word
    WORD_SOURCE_LIST = 2,    // words one after the other, ended by an empty one
    WORD_SOURCE_FILE = 3,    // a path
    WORD_SOURCE_HANDLE = 5,  // another list or grammar
    WORD_SOURCE_EMPTY = 6,   // no data
};

// Modes of the word-file requests.
constexpr uint16_t WORD_FILE_TEXT = 1;
constexpr uint16_t WORD_FILE_TEXT_CLIENT = 2;
constexpr uint16_t WORD_FILE_IMAGES = 0x8000;

struct REWordCreateRequest {
    const void* data;
    uint16_t kind;  // WordSourceKind
    uint16_t flag;  // 2
    uint32_t reserved;
    void* output;  // the new list
};

struct REWordAddRequest {  // REWordAdd, REWordDelete
    const void* data;      // the words, or the list handle for kind 5
    uint16_t kind;
    uint16_t flag;  // 2, or 0 for another list
    void* target;
};

struct REWordFileRequest {  // REWordFileRead, REWordFileWrite
    uint16_t mode;
    uint16_t flag;  // 3
    const char* path;
    void* list;
};

struct REWordQueryRequest {
    void* list;
    uint16_t flag;  // 2
    const char* word;
    uint32_t reserved;
};

struct REWordGlobalRequest {
    void* list;  // out: the system dictionary's list, or null
};

struct REGrammarCreateRequest {
    const void* data;
    uint16_t kind;
    uint16_t reserved0;
    uint16_t reserved1;
    void* output;  // the new grammar
};

struct REGrammarAddRequest {
    const void* data;  // words, a grammar handle or a path
    uint16_t kind;
    void* target;
};
