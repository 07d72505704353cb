#pragma once

// The results of a word slot's search: the gaps of the word lattice are
// closed with placeholders, the words are rescored with the language model
// across neighbouring spans and the previous word slot's answers, and every
// span's list becomes scored alternates (confidence 0 to 1499) in the word
// slot's answer directory. The final answers are kept as the next word
// slot's context.

#include <cstdint>

#include "recognition/engine/search/StackSearch.h"

constexpr int32_t BS_MAX_CONFIDENCE = 1499;
constexpr uint32_t BS_COMPOUND_TEXT_LIMIT = 44;
constexpr uint16_t BS_ANSWER_GROWTH = 5;

// Confidence of an alternate value v (before the tie nudge).
REC_API int32_t BSConfidence(int32_t v);
// The 32-bit alternate value ((b r / d) - c) 8 / L, wrapping as 32-bit
// arithmetic does; d = 0 counts as -1.
REC_API int32_t BSAlternateValue(int32_t b, int32_t r, int32_t d, int32_t c, int32_t span);
// The alternates of one group of words over a span of `span` positions.
REC_API int32_t BSMakeAlternates(BSSearch* search, uint32_t span, BSWordNode* words,
                                 BSAnswer* answer);
REC_API bool BSWordConfidenceFilter(const BSSearch* search, const BSWordNode* word);
REC_API int32_t BSFillGaps(BSSearch* search, uint16_t first, uint16_t last);
REC_API int32_t BSLanguageModelSpans(BSSearch* search, uint16_t first, uint16_t last);
REC_API int32_t BSAppendAnswer(BSSearch* search, const BSAnswer* answer);
// Splits off the words after `first` whose grammar or grammar states differ;
// returns them, in order.
REC_API BSWordNode* BSSplitByGrammarState(BSWordNode* first);
// The first row of the n-gram weight table not below (key1, key2), or null.
struct BSNgramRow {
    int16_t key1;
    int16_t key2;
    int16_t ngramWeight;
    int16_t backoffWeight;
    int16_t trigramWeight;
    int16_t reserved;
};
REC_API bool BSFindNgramRow(const LanguageModel* model, int32_t key1, int32_t key2,
                            BSNgramRow* row);
// Empties the answer history (both directories).
REC_API int32_t BSHistoryFree(BSAnswerHistory* history);
