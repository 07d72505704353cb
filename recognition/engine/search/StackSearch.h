#pragma once

// The stack search: a frame-synchronous stack decoder over the frame
// positions of one word slot. Every partial hypothesis is a node that ends
// at a position; each position keeps a bounded min-heap of its best nodes
// (the worst at the root), hashed by lexical state so that paths reaching
// the same state merge into one entry with ranked alternatives. Everything
// is allocated from the decoder instance's temporary heaps and dies with
// them after the word slot.

#include <cstdint>

#include "recognition/engine/EngineRecords.h"

constexpr uint32_t BS_CHUNK_NODES = 3000;
constexpr uint32_t BS_BUCKETS = 133;
constexpr uint32_t BS_BUCKET_STATE_FACTOR = 658;
constexpr uint32_t BS_MAX_ALTERNATIVES = 20;
constexpr int32_t BS_NO_SCORE = -1000000;
constexpr uint16_t BS_NONE = 0x7FFF;
constexpr uint16_t BS_NO_ARC = 0xFFFF;
constexpr uint16_t BS_DETAILED_WIDTH = 30;
constexpr uint32_t BS_NGRAM_ENTRIES_PER_NODE = 40;
// Engine flags (the open's DecodeStyle) that ask for the stack dump.
constexpr uint32_t BS_DUMP_STACK = 0x10;
constexpr uint32_t BS_DUMP_LABEL_ONLY = 0x20;

// Node kinds.
constexpr uint8_t BS_IN_WORD = 0;
constexpr uint8_t BS_WORD_END_PUNCT = 1;  // outside grammars only "." or "," may follow
constexpr uint8_t BS_WORD_END = 2;        // a word end, or a root

// One context of the character n-gram mode: the context it extends, its
// successors once made (contiguous in the entry array), the score of its
// last character and that character's index.
struct BSNgramEntry {
    BSNgramEntry* previous;
    BSNgramEntry* firstSuccessor;
    int32_t score;
    uint16_t character;
    uint16_t successorCount;
};

// Where a node stands in the lexicon: a dictionary state (with the grammar
// arc that led into the dictionary), or an n-gram context.
struct BSLexState {
    WDDictionary* dictionary;
    uint32_t state;
    WDFswg* grammar;
    uint16_t arc;  // BS_NO_ARC without grammar
    void* ngramEntry;
    uint16_t ngramValue;
};

struct BSStackNode {
    BSStackNode* next;          // in the popped list of its position
    BSStackNode* parent;        // null for a root
    BSStackNode* bucketLink;    // next node of the same hash bucket
    BSStackNode* alternatives;  // next alternative path to the same state, best first
    BSStackNode* delayedLink;   // the character node a delayed stroke went to
    BSLexState lex;
    int32_t score;
    int32_t sideScore;
    int32_t step;          // score minus the parent's at creation
    int32_t detailedStep;  // re-measured by the detailed pass; 0: not measured
    int16_t position;
    uint16_t character;
    uint16_t heapSlot;
    uint16_t boundary;   // position of the last word boundary on the path
    uint16_t wordStart;  // the boundary that began the current word, plus one
    uint16_t aliveStamp;
    uint8_t kind;
};

// One stack per position 0..N.
struct BSStackSet {
    BSStackNode** heads;  // popped lists, best first
    uint16_t* counts;     // nodes in each heap
    uint16_t* earliestBoundary;
    uint16_t* earliestWordStart;
    uint16_t* wordEnd;
    int32_t* thresholds;
    BSStackNode** buckets;  // BS_BUCKETS per position
    BSStackNode** heaps;    // heapCapacity per position
    uint16_t heapCapacity;
};

// The state of one search of one word slot.
struct BSSearch {
    WDSettings* settings;
    FrameModels* models;
    WDInstance* decoder;
    NewInfo* instance;
    WordSlot* slot;
    uint16_t frames;     // N
    BSStackSet sets[2];  // fast, detailed
    BSStackSet* current;
    uint16_t width;  // W in force
    int32_t delta;   // D in force
    uint8_t pass;    // 0 fast, 1 detailed
    uint16_t committed;
    uint16_t previousCommitted;
    uint16_t aliveStamp;  // the position of the last BSMarkAlive
    uint16_t rootCount;
    BSWordNode** wordsAtEnd;      // N + 1 lists
    BSWordNode*** fastWords;      // row e: e + 1 lists by start index
    BSWordNode*** detailedWords;  // same shape
    int32_t* strokeMaxX;          // stroke count + 1
    int32_t* strokeMinX;
    uint8_t* spanBins;   // 8 per frame count up to the maximum
    void* ngramEntries;  // n-gram mode
    uint32_t ngramEntryCount;
};

// Node and stack operations, on the search's current stack set.
REC_API BSStackNode* BSNewSNode(BSSearch* search, BSStackNode* parent, const BSLexState* lex,
                                int32_t score, int32_t sideScore, int16_t position);
REC_API int32_t BSStackInitialize(BSSearch* search, uint16_t start, uint16_t end);
REC_API void BSStackInsert(BSSearch* search, BSStackNode* node);
REC_API void BSStackPop(BSSearch* search, uint16_t position);
REC_API void BSRaiseThresholds(BSSearch* search, uint16_t start, uint16_t span, int32_t parentScore,
                               int32_t newScore);
REC_API uint16_t BSCommitPoint(BSSearch* search, uint16_t position);
REC_API void BSMarkAlive(BSSearch* search, uint16_t position);
REC_API void BSRescoreStacks(BSSearch* search, uint16_t position, uint16_t commit, uint16_t first);
REC_API void BSSortAlternatives(BSStackNode* node);
REC_API BSStackNode* BSSortNodeList(BSStackNode* head);
// True while a node may still be inserted at or expanded from its position.
REC_API bool BSPassesThreshold(const BSSearch* search, const BSStackNode* node);

// Allocates the search's stacks and tables for the current word slot of
// `instance` (steps 1 to 7 of the driver); 0 or 8.
REC_API int32_t BSSearchPrepare(BSSearch* search, WDSettings* settings, FrameModels* models,
                                WDInstance* decoder, NewInfo* instance);
REC_API int32_t BSFastPass(BSSearch* search);

// The steps of the word search that build on these structures: character
// expansion (CharExpansion.h), delayed strokes (DelayedStrokes.h), word
// hypotheses (WordHypotheses.h), the detailed pass (DetailedPass.h) and the
// results (SearchResults.h).
REC_API int32_t BSExpandSuccessors(BSSearch* search, BSStackNode* node, uint16_t position);
REC_API int32_t BSDelayedStrokes(BSSearch* search, uint16_t position, uint16_t end);
REC_API int32_t BSSpanFeatures(BSSearch* search, uint16_t position);
REC_API int32_t BSCollectWords(BSSearch* search, uint16_t position);
REC_API int32_t BSFileWordsBySpan(BSSearch* search, uint16_t position);
REC_API int32_t BSSortWords(BSSearch* search, BSWordNode** list);
REC_API int32_t BSLanguageModelScore(BSSearch* search, BSWordNode** list, int32_t type);
REC_API int32_t BSDetailedPass(BSSearch* search, uint16_t end, uint16_t startIndex);
REC_API int32_t BSDistributeDetailedScores(BSSearch* search, uint16_t end, uint16_t startIndex);
REC_API int32_t BSCombineDetailedScores(BSSearch* search, uint16_t end, uint16_t startIndex);
REC_API int32_t BSEmitResults(BSSearch* search, uint16_t first, uint16_t last);
