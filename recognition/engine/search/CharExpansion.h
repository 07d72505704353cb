#pragma once

// Character expansion of the word search: the lexical successors of a stack
// node (dictionary and grammar arcs with their case, digit and compound
// variants, or character n-gram contexts), the frame-level character scorers
// and the new nodes a character pushes for every admissible end frame.

#include <cstdint>

#include "recognition/engine/search/StackSearch.h"

// Engine flags of the frame models that change the expansion.
constexpr uint32_t BS_NEURAL_PRECHECK = 0x08;
constexpr uint32_t BS_NEURAL_EXPAND = 0x80;
constexpr uint32_t BS_NEURAL_MIX = 0x100;

// Every per-call array is indexed by end frame; a word slot has fewer frames.
constexpr uint32_t BS_MAX_END_FRAMES = 401;
// Word-end variants one span end may push.
constexpr uint32_t BS_MAX_WORD_END_VARIANTS = 50;
// Null arcs a grammar walk may chain.
constexpr uint32_t BS_MAX_NULL_CHAIN = 51;
// Characters of a path the n-gram end score looks at.
constexpr uint32_t BS_MAX_NGRAM_PATH = 252;

constexpr int32_t BS_FRAME_FLOOR = -32768;
// What each character of a dictionary or grammar reading costs. The frame
// scores sum per-frame likelihoods, so the same ink covered by more
// characters tends to fit better: a simple shape (1, 7, l) has a sharper
// model than the broad one of the character it is part of. Without a cost
// per character, free digit runs grow to the longest digit pattern
// ("45,317" read as "14/75/3417") and letter designs the model has not seen
// read as longer words. The character n-grams score every character
// themselves and take no cost; nor does an apostrophe.
constexpr int32_t BS_CHARACTER_COST = -200;
// Boundary types of an end frame: the last frame, a word gap, a stroke
// change, inside a stroke.
constexpr uint16_t BS_LAST_BOUNDARY = 40;
constexpr uint16_t BS_WORD_GAP = 30;
constexpr uint16_t BS_STROKE_CHANGE = 20;
constexpr uint16_t BS_IN_STROKE = 10;
constexpr int32_t BS_NOT_COMPUTED = 1;

// What a dictionary successor leads to: whether its state ends a word and
// has arcs of its own, and the further characters and mask the compressed
// module may tell (maxMore 255: not told).
struct BSTarget {
    bool wordEnd;
    bool hasArcs;
    uint8_t minMore;
    uint8_t maxMore;
    uint32_t mask;
};

// The score of one frame for one character model, from the frame-score
// cache of the word slot or computed and cached:
//   ((S >> 6) x 589) >> 10, S = sum over streams of weight x L,
// L the table log-add, started at -32768, of the frame's candidate
// prototypes' character-given-prototype plus frame scores.
REC_API int32_t BSFrameCharScore(WordSlot* slot, const FrameModels* models, uint16_t stroke,
                                 uint16_t frame, uint16_t model);

// The boundary type of end frame `e` when `end` is the last position.
REC_API uint16_t BSBoundaryType(const BSSearch* search, uint16_t e, uint16_t end);
// The frame map of the pass in force.
REC_API const FrameMapEntry* BSFrameMap(const BSSearch* search);
// The window-centre x of frame `f` of that map.
REC_API int32_t BSFrameX(const BSSearch* search, uint16_t f);

// The state a dictionary successor reaches; 0 or the module's status.
REC_API int32_t BSTargetOf(const BSSearch* search, const BSLexState* lex, BSTarget* target);

// Expands a node of the fast pass by all its successors (the frame loop's
// step for each surviving node at `position`); 0, 8 or 87.
REC_API int32_t BSExpandSuccessors(BSSearch* search, BSStackNode* node, uint16_t position);
// The detailed pass's plain form: every arc of the node's dictionary state,
// without case, digit or compound variants; `end` stands for the last
// position. 0 or 8.
REC_API int32_t BSExpandDetailedSuccessors(BSSearch* search, BSStackNode* node, uint16_t position,
                                           uint16_t end);

// Pushes the nodes of character `k` after `parent` (at `start`) for every
// admissible end frame up to `end` (N, or the detailed span's end). 0 or 8.
REC_API int32_t BSExpandChar(BSSearch* search, BSStackNode* parent, uint16_t start, uint16_t end,
                             uint16_t k, const BSLexState* successor, const BSTarget* target,
                             bool order);
REC_API int32_t BSExpandCharNeural(BSSearch* search, BSStackNode* parent, uint16_t start,
                                   uint16_t end, uint16_t k, const BSLexState* successor,
                                   const BSTarget* target);
// An apostrophe that consumes no frame; 0 or 8.
REC_API int32_t BSExpandApostrophe(BSSearch* search, BSStackNode* parent,
                                   const BSLexState* successor);
// True when the network lets character `k` follow `parent`.
REC_API bool BSNeuralPrecheck(BSSearch* search, BSStackNode* parent, uint16_t k,
                              const BSLexState* successor, const BSTarget* target);

// The lexical states a word that ends after `node` at boundary type `t`
// may go on with: the empty n-gram context, the start of every usable
// dictionary (a temporary one ends the list), or the grammar arcs that
// suit; at most `capacity`, their number in *count. 0 or 87.
REC_API int32_t BSWordEndStates(const BSSearch* search, const BSStackNode* node, uint16_t t,
                                BSLexState* states, uint32_t capacity, uint32_t* count);

// Makes the successors of an n-gram context once.
REC_API void BSNgramSuccessors(BSSearch* search, BSNgramEntry* entry);

// Frames character `k` may take from `start`: *available, and the second
// bound of the detailed pass (*big). `end` is the last position.
REC_API void BSCharFrameLimits(const BSSearch* search, uint16_t start, uint16_t end,
                               uint16_t* available, uint16_t* big);
// -256 when frames start..e touch too many or too few strokes for `code`.
REC_API int32_t BSStrokeCountPenalty(const BSSearch* search, uint16_t start, uint16_t e,
                                     uint8_t code);
// False when no frame of start..e1 has the bit `code` needs; else moves
// *e0 up to the first end at which it has appeared.
REC_API bool BSAscenderDescenderCheck(const BSSearch* search, uint16_t start, uint16_t* e0,
                                      uint16_t e1, uint8_t code);

// Scores of character `k` over frames start..e for e in e0..e1, into
// scores[e]; the others keep -32768.
REC_API void BSScoreCharFast(BSSearch* search, uint16_t start, uint16_t e0, uint16_t e1, uint16_t k,
                             int32_t* scores);
REC_API int32_t BSScoreCharDetailed(BSSearch* search, uint16_t start, uint16_t e0, uint16_t e1,
                                    uint16_t k, int32_t* scores);
REC_API int32_t BSScoreCharNeural(BSSearch* search, uint16_t start, uint16_t e0, uint16_t e1,
                                  uint16_t k, int32_t* scores);

// Length-histogram scores of character `k` for the span features of the
// position being expanded (BSSpanFeatures).
REC_API void BSLengthHistogramScore(const BSSearch* search, uint16_t start, uint16_t e0,
                                    uint16_t e1, uint16_t k, int32_t* scores);

// The arcs a word that finished on arc `finished` of `grammar` may go on
// with at boundary type `t`, in walk order: at most `capacity` into `arcs`,
// their number in *count. A finished arc whose target is the final state
// gives none (the caller ends the grammar). 0, or 87 when null arcs chain
// more than 51 states.
REC_API int32_t BSNextNonNullFswgArc(const WDFswg* grammar, uint16_t finished, uint16_t t,
                                     uint16_t* arcs, uint32_t capacity, uint32_t* count);
