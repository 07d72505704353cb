#pragma once

// Answer trees: a recognition answer as a label of roots, each root holding
// one kind of answer (a single stroke, a single symbol, boxed, ruled or
// unruled writing, control symbols) with its readings, their symbols and
// scores and the stroke fragments behind each symbol. The builders append to
// arrays that live in a caller's heap and grow eight entries at a time.
// Records use natural alignment; a kind record's readings stand inline behind
// its header.

#include <cstddef>
#include <cstdint>

#include "recognition/runtime/Mem.h"
#include "recognition/runtime/RecTypes.h"

constexpr uint16_t SYM_KIND_CHAR = 2;
constexpr uint16_t SYM_KIND_CONTROL = 0xFFFF;
constexpr uint16_t SYM_CODE_SPACE = 0;
constexpr uint16_t SYM_CODE_UNIDENTIFIED = 1;
constexpr uint16_t SYM_CODE_LINE_BREAK = 2;

// A recognition symbol: kind 2 a character (code: its 8-bit code), kind
// 0xFFFF a control symbol.
struct RecSymbol {
    uint16_t kind;
    uint16_t code;
};
static_assert(sizeof(RecSymbol) == 4);

// Kinds of AnsRoot.
enum AnsKind : uint16_t {
    ANS_SINGLE_STROKE = 1,
    ANS_SINGLE_SYM = 2,
    ANS_BOXED = 4,
    ANS_RULED = 8,
    ANS_UNRULED = 16,
    ANS_CTRL = 0xFFFF,
};

constexpr uint32_t ANS_GROWTH_STEP = 8;

struct AnsRoot;

struct AnsLabel {
    uint32_t lead;
    uint32_t rootCount;
    AnsRoot** roots;
};

struct AnsRoot {
    uint32_t lead;
    uint32_t datumCount;
    uint32_t* datumIds;
    int32_t minX;
    int32_t minY;
    int32_t maxX;
    int32_t maxY;
    uint16_t kind;  // AnsKind
    void* answer;   // the kind record
};

// A piece of a stroke: points first .. last (-1: to the end of the stroke).
struct AnsFragment {
    int32_t stroke;
    int32_t firstPoint;
    int32_t lastPoint;
};

// A symbol's fragments; `fragmentCount` AnsFragment records follow it.
struct AnsRelate {
    uint32_t fragmentCount;
};
static_assert(sizeof(AnsRelate) % alignof(AnsFragment) == 0);
inline AnsFragment* AnsRelateFragments(AnsRelate* relate) {
    return reinterpret_cast<AnsFragment*>(relate + 1);
}

// One reading of an answer.
struct AnsInfo {
    uint32_t symbolCount;
    RecSymbol* symbols;
    AnsRelate** relations;  // one per symbol
    int32_t score;
    uint32_t extra0;
    uint32_t extra1;
};

// Four words of a single-symbol reading and a box, copied as given.
struct AnsSymInfo {
    uint32_t words[4];
};
struct AnsBoxInfo {
    uint32_t words[6];
};

// Kind record headers; the entries follow at AnsEntries().
struct AnsSingleStroke {
    uint32_t lead;
    uint32_t infoCount;
};
struct AnsSingleSym {
    uint32_t lead;
    uint32_t entryCount;
};
struct AnsBoxed {
    uint32_t lead[4];
    uint32_t boxCount;
    AnsBoxInfo* boxInfos;
    uint32_t infoCount;
};
struct AnsRuled {
    uint32_t lead[4];
    uint32_t infoCount;
};
struct AnsUnruled {
    uint32_t lead;
    int32_t baseline;
    uint32_t infoCount;
};
struct AnsCtrl {
    uint32_t lead;
    uint32_t symbolCount;
    RecSymbol* symbols;
};

// Where the inline entries of a kind record start.
template <typename Entry, typename Header>
constexpr std::size_t AnsEntriesOffset() {
    return (sizeof(Header) + alignof(Entry) - 1) / alignof(Entry) * alignof(Entry);
}
template <typename Entry, typename Header>
Entry* AnsEntries(Header* header) {
    return reinterpret_cast<Entry*>(reinterpret_cast<char*>(header) +
                                    AnsEntriesOffset<Entry, Header>());
}
// Bytes of a kind record with room for `capacity` entries.
template <typename Entry, typename Header>
constexpr std::size_t AnsRecordSize(uint32_t capacity) {
    return AnsEntriesOffset<Entry, Header>() + std::size_t{capacity} * sizeof(Entry);
}
// Room kept for `count` entries: whole steps of eight, at least one step.
constexpr uint32_t AnsCapacity(uint32_t count) {
    return count == 0 ? ANS_GROWTH_STEP
                      : (count + ANS_GROWTH_STEP - 1) / ANS_GROWTH_STEP * ANS_GROWTH_STEP;
}

// All return 0, or 8 when memory cannot be had (87 for a null argument).
REC_API int32_t AnsInitAnsRoot(AnsRoot* root);
REC_API int32_t AnsAppendAnsRootToLabel(MemHeap* heap, AnsRoot* root, AnsLabel** label);
REC_API int32_t AnsAppendDatumIdToAnsRoot(MemHeap* heap, uint32_t datumId, AnsRoot* root);
REC_API int32_t AnsAttachAnsSingleStrokeToAnsRoot(AnsSingleStroke* record, AnsRoot* root);
REC_API int32_t AnsAttachAnsSingleSymToAnsRoot(AnsSingleSym* record, AnsRoot* root);
REC_API int32_t AnsAttachAnsBoxedToAnsRoot(AnsBoxed* record, AnsRoot* root);
REC_API int32_t AnsAttachAnsRuledToAnsRoot(AnsRuled* record, AnsRoot* root);
REC_API int32_t AnsAttachAnsUnruledToAnsRoot(AnsUnruled* record, AnsRoot* root);
REC_API int32_t AnsAttachAnsCtrlToAnsRoot(AnsCtrl* record, AnsRoot* root);
REC_API int32_t AnsAppendInfoToAnsSingleStroke(MemHeap* heap, const AnsInfo* info,
                                               AnsSingleStroke** record);
REC_API int32_t AnsAppendInfoToAnsBoxed(MemHeap* heap, const AnsInfo* info, AnsBoxed** record);
REC_API int32_t AnsAppendInfoToAnsRuled(MemHeap* heap, const AnsInfo* info, AnsRuled** record);
REC_API int32_t AnsAppendInfoToAnsUnruled(MemHeap* heap, const AnsInfo* info, AnsUnruled** record);
REC_API int32_t AnsAppendBoxInfoToAnsBoxed(MemHeap* heap, const AnsBoxInfo* box, AnsBoxed** record);
REC_API int32_t AnsAppendSingleSymInfoToAnsSingleSym(MemHeap* heap, const AnsSymInfo* entry,
                                                     AnsSingleSym** record);
REC_API int32_t AnsAppendSymToAnsCtrl(MemHeap* heap, const RecSymbol* symbol, AnsCtrl** record);
REC_API int32_t AnsAppendSymRelateToInfo(MemHeap* heap, const RecSymbol* symbol,
                                         AnsRelate* relation, AnsInfo* info);
REC_API int32_t AnsCreateFragFromStroke(AnsFragment* fragment, int32_t stroke, int32_t firstPoint,
                                        int32_t lastPoint);
REC_API int32_t AnsAppendFragToRelate(MemHeap* heap, const AnsFragment* fragment,
                                      AnsRelate** relation);
REC_API int32_t AnsAttachScoreToInfo(int32_t score, AnsInfo* info);
REC_API int32_t AnsAttachBaselineToAnsUnruled(int32_t baseline, AnsUnruled* record);
// Widens the box (least x, least y, greatest x, greatest y) by the stroke's.
REC_API int32_t AnsUpdateBoundingBox(int32_t* box, const StrokeDatum* stroke);
REC_API int32_t AnsAppendSymScoreToBoxInfo(...);
// Returns the label's roots and everything below them to the heap; the label
// record itself stays.
REC_API int32_t AnsFreeLabelTree(MemHeap* heap, AnsLabel* label);
