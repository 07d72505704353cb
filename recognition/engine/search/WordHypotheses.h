#pragma once

// Word hypotheses of the stack search: the paths that end a word at a frame
// position are walked backwards, best first and within a memory budget,
// into word nodes with their character nodes, character records and delayed
// strokes; the words are filed by span, sorted and rescored with the word
// decoder's language model.

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "recognition/engine/search/StackSearch.h"

// Pool chunk sizes, and the bytes each chunk counts towards the collection
// budget. The budget counts the bytes of the compact record layout the
// search's tuning was made with, so that the search is as broad on every
// build; the chunks themselves hold our records.
constexpr uint32_t BS_POOL_WORD_NODES = 500;
constexpr uint32_t BS_POOL_SLOTS = 3000;
constexpr uint32_t BS_POOL_WORD_NODE_BYTES = 34000;
constexpr uint32_t BS_POOL_CHAR_NODE_BYTES = 12000;
constexpr uint32_t BS_POOL_CHAR_RECORD_BYTES = 18000;
constexpr uint32_t BS_POOL_TEXT_BYTES = 3000;
constexpr uint32_t BS_COLLECT_MEMORY_LIMIT = 1500000;
constexpr uint32_t BS_COLLECT_MEMORY_STEP = 500000;

// The complete words that end at `end`, walked back no further than
// `committed`, into `out` (the instance's word pool); 0 or 8.
REC_API int32_t BSCollectWordsFrom(BSSearch* search, uint16_t committed, uint16_t end,
                                   BSWordNode** out);

// Language-model constants: the class model's and the plain model's.
struct BSLMConstants {
    int32_t notInModel;
    int32_t unknownWord;
    int32_t casePenalty;
};
constexpr BSLMConstants BS_LM_CLASS = {-950, -2211, -256};
constexpr BSLMConstants BS_LM_PLAIN = {-520, -1027, -147};
constexpr int32_t BS_LM_IN_DICTIONARY = 1003;
constexpr int32_t BS_LM_MISSING_NGRAM = -1750;

// A word node with `slots` character slots and `textBytes` bytes of text from
// `pool`, whose chunks come from `heaps`; null after the warning.
REC_API BSWordNode* BSBSNodeNew(BSWordPool* pool, MemDirectory* heaps, uint32_t slots,
                                uint32_t textBytes);

// Inserts `word` into `list` (best ranking first), dropping the worse of two
// duplicates. The ranking score of the limit-th member afterwards; 0 when the
// list is shorter, `limit` is 0 or the word was dropped.
REC_API int32_t BSInsertWord(BSWordNode* word, BSWordNode** list, bool final, uint32_t limit);

// The members of one word list filed by what a duplicate shares with them
// (text, grammar state and start; a partial word's pending delayed strokes),
// so that an insert compares itself with the few words that can be its
// duplicate. It must be kept in step with every insertion into and removal
// from its list, and a member is filed again when its start node changes;
// nothing else of a member may change while it is listed. Its containers
// throw std::bad_alloc.
class BSWordIndex {
public:
    explicit BSWordIndex(bool final);

    [[nodiscard]] bool final() const { return final_; }
    void add(BSWordNode* word);
    void remove(const BSWordNode* word);
    // Whether sameWord() holds every listed duplicate of `word`.
    [[nodiscard]] bool exact(const BSWordNode* word) const;
    // The listed words filed with `word`, a superset of its duplicates in no
    // particular order; null when there are none.
    [[nodiscard]] const std::vector<BSWordNode*>* sameWord(const BSWordNode* word) const;

private:
    [[nodiscard]] uint64_t keyOf(const BSWordNode* word) const;
    // A partial word pending strokes it has no list of: a duplicate of any
    // word pending as many, and so not filed.
    [[nodiscard]] bool unfiled(const BSWordNode* word) const;

    bool final_;
    uint32_t unfiledCount_ = 0;
    std::unordered_map<uint64_t, std::vector<BSWordNode*>> byKey_;
};

// BSInsertWord, final when `index` is, with the duplicate found through
// `index`, which it keeps in step with `list`; the same list and result as
// BSInsertWord.
int32_t BSInsertIndexedWord(BSWordNode* word, BSWordNode** list, BSWordIndex* index,
                            uint32_t limit);

REC_API void BSSortWordChain(BSWordNode** list);
// The grammar state that owns `arc`; 0 for a grammar of fewer than 2 states.
REC_API int16_t BSGrammarStateOfArc(const WDFswg* grammar, uint16_t arc);
// The collection's word budget once `bytes` are in use.
REC_API uint32_t BSWordBudget(uint32_t bytes);
// The score taken off a path whose character may have a delayed stroke but
// overlaps earlier ink without one.
REC_API int32_t BSDelayedPenalty(const BSSearch* search, const BSStackNode* node);
// Delayed-stroke bookkeeping of a partial word.
REC_API int32_t BSNewDelayedList(MemDirectory* heaps, BSWordNode* word, const BSWordNode* from,
                                 uint32_t extra);
// Adds a pending delayed stroke; 0 or 8.
REC_API int32_t BSAddDelayed(const BSSearch* search, MemDirectory* heaps, BSWordNode* word,
                             BSStackNode* delayed);
REC_API bool BSResolveDelayed(const BSSearch* search, BSWordNode* word, BSStackNode* node);

// The word's model index and look-up status: 0 in the language model,
// BS_LM_IN_DICTIONARY only in an active dictionary, else the dictionaries'
// status. `lowered` tells a word found only in its lower-case form.
REC_API int32_t BSWordLookup(const BSSearch* search, const char* text, int32_t* value,
                             bool* lowered);
// The unigram value of a look-up, with the class model's or the plain
// model's constants (a failing dictionary counts as an unknown word).
REC_API int32_t BSLanguageModelValue(const BSSearch* search, int32_t status, int32_t value);
// The combined score (Ww score + Wl f) / Ww; the word's score when Ww is 0.
REC_API int32_t BSCombineLanguageModel(const BSSearch* search, int32_t score, int32_t f);
REC_API BSLMConstants BSLanguageModelConstants(const BSSearch* search);
// Rescoring of one list with `textStart` decided by the caller.
REC_API int32_t BSLanguageModelScoreAt(BSSearch* search, BSWordNode** list, int32_t type,
                                       bool textStart);
