/*
 * Turns the lattice of word lists in fastWords[end][start index] into the answers of one word
 * slot. BSEmitResults drives it: it switches the answer history to a fresh half, closes gaps with
 * placeholders, rescores the lists from left to right with the language model, then splits each
 * list by grammar, converts the words to alternates and chains the answers by start index. The
 * history shared through the decoder links slots: answers ending at the last position are stored
 * there and serve as left context for the next search. A start index is one more than the position
 * the word starts after.
 */
#include "recognition/engine/search/SearchResults.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <vector>

#include "recognition/engine/common/CharClass.h"
#include "recognition/engine/common/Log.h"
#include "recognition/engine/common/ScoreMath.h"
#include "recognition/engine/lm/LanguageModel.h"
#include "recognition/engine/search/WordHypotheses.h"

namespace {

// Serves both as the default and as the upper limit: a setting of 0 or 50 gives 20 answers, a
// setting of 5 gives 5.
constexpr uint16_t kMaxAnswers = 20;
// Lower bound, per position of the span, on the offset that BSMakeAlternates subtracts; for a span
// of 4 positions it is -1060.
constexpr int32_t kFloorPerPosition = -265;
// Text bytes from this code on index the compound table, so 161 selects entry 0 and 163 entry 2.
constexpr uint8_t kFirstCompound = 161;
// Six 16-bit values per row, as BSFindNgramRow reads them.
constexpr size_t kNgramRowBytes = 12;

// 32-bit two's-complement wrapping of a wider result.
int32_t wrap32(int64_t v) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}

// Dividing in 64 bits keeps INT32_MIN / -1 defined: the quotient 2147483648 wraps back to
// INT32_MIN. The divisor must not be zero; BSAlternateValue ensures this by replacing a zero d
// first.
int32_t wrapDivide(int32_t a, int32_t b) {
    return wrap32(int64_t{a} / b);
}

int32_t clamp32(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// In this mode BSEmitResults neither splits lists by grammar nor records a grammar in the answers.
bool ngramMode(const BSSearch* s) {
    return s->decoder->useCharNgram != 0 && s->pass == 0;
}

// Hands out zeroed memory from a heap directory. A count of 0 still yields room for one element,
// so null means failure and not an empty request. No constructor runs, so T must be usable with
// all bytes zero.
template <typename T>
T* take(MemDirectory* heaps, uint64_t count) {
    // NOLINTNEXTLINE(bugprone-sizeof-expression): arrays of pointers too
    const uint64_t bytes = std::max<uint64_t>(count, 1) * sizeof(T);
    // The allocator takes a 32-bit size; without this test the cast below would shorten a larger
    // request and the memset would run past the block.
    if (bytes > UINT32_MAX) {
        return nullptr;
    }
    void* block = MemSubAllocFromHeapIdDir(heaps, static_cast<uint32_t>(bytes));
    if (block != nullptr) {
        std::memset(block, 0, bytes);
    }
    return static_cast<T*>(block);
}

char* copyText(MemDirectory* heaps, const char* text) {
    const size_t length = std::strlen(text);
    char* out = take<char>(heaps, length + 1);
    if (out != nullptr) {
        std::memcpy(out, text, length + 1);  // the terminator too
    }
    return out;
}

uint16_t maxAnswers(const BSSearch* s) {
    const uint16_t n = s->settings->maxAnswers;
    return n == 0 ? kMaxAnswers : std::min(n, kMaxAnswers);
}

uint16_t aliveOf(const BSWordNode* w) {
    return w->endNode != nullptr ? w->endNode->aliveStamp : 0;
}

// Gives words without text the same name as placeholders, so language model lookups and alternates
// get a non-empty string even for a null text.
const char* textOf(const BSWordNode* w) {
    return w->text != nullptr && w->text[0] != '\0' ? w->text : WD_UNIDENTIFIED;
}

// The answer history's directories: the previous word slot's and the
// current one's.
BSAnswerHistory& history(BSSearch* s) {
    return s->decoder->history;
}

// Keeps two halves, one per word slot, and swaps their roles on each call. The first call creates
// both heaps and starts with empty records, so there is no previous context. Later calls flip
// `current`, which turns the last slot's answers into the previous ones and clears the older half
// for reuse. If creating a heap fails, `made` remembers those that exist, so a repeated call does
// not create them twice.
int32_t startHistory(BSSearch* s) {
    BSAnswerHistory& h = history(s);
    if (h.started == 0) {
        for (int i = 0; i < 2; ++i) {
            if (h.made[i] == 0) {
                if (const int32_t status = MemCreateHeapIdDir(&h.heaps[i]); status != REC_SUCCESS) {
                    return status;
                }
                h.made[i] = 1;
            }
            h.records[i] = MemDirectory{};
        }
        h.current = 0;
        h.started = 1;
        return REC_SUCCESS;
    }
    h.current ^= 1U;
    // The directory is reset together with its heap because the records it lists are allocated
    // there and would dangle after the clear.
    h.records[h.current] = MemDirectory{};
    return MemClearHeapIdDir(&h.heaps[h.current]);
}

// Gives the context of the current slot only once startHistory has swapped the halves; before
// that, the other half is still the one from two slots back.
const MemDirectory& previousAnswers(BSSearch* s) {
    BSAnswerHistory& h = history(s);
    return h.records[h.current ^ 1U];
}

// A placeholder word from `start` to `end`.
BSWordNode* placeholder(BSSearch* s, uint16_t end) {
    BSWordNode* w = BSBSNodeNew(&s->decoder->wordPool, &s->decoder->tempHeaps, 0,
                                uint32_t(std::strlen(WD_UNIDENTIFIED)) + 1);
    BSStackNode* node =
        w != nullptr ? BSNewSNode(s, nullptr, nullptr, BS_NO_SCORE, 0, int16_t(end)) : nullptr;
    if (node == nullptr) {
        return nullptr;
    }
    // aliveOf reads this stamp, and both BSFillGaps and BSEmitResults compare it with positions to
    // decide whether a list still counts.
    node->aliveStamp = s->frames;
    std::memcpy(w->text, WD_UNIDENTIFIED, std::strlen(WD_UNIDENTIFIED));
    w->endNode = node;
    w->score = BS_NO_SCORE;
    w->rankingScore = BS_NO_SCORE;
    w->lmScore = BS_NO_SCORE;
    w->grammarStates[0] = w->grammarStates[1] = -1;
    return w;
}

int32_t fileGap(BSSearch* s, uint16_t end, uint32_t startIndex) {
    // startIndex is the start position plus 1. An existing list stays untouched, so a placeholder
    // does not displace real words.
    BSWordNode** entry = &s->fastWords[end][startIndex];
    if (*entry != nullptr) {
        return REC_SUCCESS;
    }
    *entry = placeholder(s, end);
    return *entry != nullptr ? REC_SUCCESS : REC_OUT_OF_MEMORY;
}

// Replaces compound codes by their expansions, at most 44 characters.
int32_t expandCompounds(BSSearch* s, BSWordNode* w) {
    // Works in two passes: the first only looks for a code that has a table entry, so that text
    // without compounds keeps its buffer and costs no allocation. With a table of 2 entries, codes
    // 161 and 162 are expanded while 163 stays an ordinary character.
    const WDSettings* st = s->settings;
    if (st->compounds == nullptr || st->compoundCount == 0 || w->text == nullptr) {
        return REC_SUCCESS;
    }
    bool any = false;
    for (const char* c = w->text; *c != '\0'; ++c) {
        const auto code = static_cast<uint8_t>(*c);
        any = any || (code >= kFirstCompound && code - kFirstCompound < st->compoundCount);
    }
    if (!any) {
        return REC_SUCCESS;
    }
    // Zero-filled and one byte longer than the limit, so the text is terminated even when an
    // expansion is cut off at 44 characters.
    char rebuilt[BS_COMPOUND_TEXT_LIMIT + 1] = {};
    size_t used = 0;
    for (const char* c = w->text; *c != '\0' && used < BS_COMPOUND_TEXT_LIMIT; ++c) {
        const auto code = static_cast<uint8_t>(*c);
        const char* expansion = code >= kFirstCompound && code - kFirstCompound < st->compoundCount
                                    ? st->compounds[code - kFirstCompound]
                                    : nullptr;
        // Covers both ordinary characters and codes whose table entry is null; either is copied as
        // it stands.
        if (expansion == nullptr) {
            rebuilt[used++] = *c;
            continue;
        }
        for (; *expansion != '\0' && used < BS_COMPOUND_TEXT_LIMIT; ++expansion) {
            rebuilt[used++] = *expansion;
        }
    }
    char* text = copyText(&s->decoder->answerHeaps, rebuilt);
    if (text == nullptr) {
        return REC_OUT_OF_MEMORY;
    }
    w->text = text;
    return REC_SUCCESS;
}

// ---- language model across spans ----------------------------------------------

using Lists = std::vector<BSWordNode**>;

// `value` is used as a word index only when `status` is REC_SUCCESS. `lowered` makes scoreAfter
// add the case penalty for that word.
struct Lookup {
    int32_t status;
    int32_t value;
    bool lowered;
};

Lookup lookUp(const BSSearch* s, const char* text) {
    Lookup l{};
    l.status = BSWordLookup(s, text, &l.value, &l.lowered);
    return l;
}

// Binary search, so the list must be in ascending word order. An empty list goes straight to the
// missing score without reading an entry, which lets callers pass a list that was never filled.
int32_t listScore(const LMList& list, uint32_t word) {
    uint32_t low = 0;
    uint32_t high = list.count;
    while (low < high) {
        const uint32_t mid = (low + high) / 2;
        const uint16_t w = LMListWord(&list, mid);
        if (w == word) {
            return LMListScore(&list, mid);
        }
        if (w < word) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    return BS_LM_MISSING_NGRAM;
}

// The unigram part of a word, and its n-gram part from `list`.
void wordParts(const BSSearch* s, const Lookup& l, const LMList* list, int32_t* m, int32_t* o) {
    // Three cases: a word in the model gets its own unigram value and its score from the list, a
    // word known only to the dictionary gets the same penalty for both parts, and any other word
    // gets the unknown-word penalty plus the missing n-gram score. A null list counts as one
    // without the word.
    const BSLMConstants k = BSLanguageModelConstants(s);
    if (l.status == REC_SUCCESS) {
        *m = BSLanguageModelValue(s, l.status, l.value);
        *o = list != nullptr ? listScore(*list, uint32_t(l.value)) : BS_LM_MISSING_NGRAM;
    } else if (l.status == BS_LM_IN_DICTIONARY) {
        *m = k.notInModel;
        *o = k.notInModel;
    } else {
        *m = k.unknownWord;
        *o = BS_LM_MISSING_NGRAM;
    }
}

// Must run after each rescoring, because later steps take the head of a list as its best word and
// the first few words as contexts. The head pointer is passed by address so that sorting can
// change it.
int32_t sortAll(BSSearch* s, const Lists& lists) {
    for (BSWordNode** list : lists) {
        if (const int32_t status = BSSortWords(s, list); status != REC_SUCCESS) {
            return status;
        }
    }
    return REC_SUCCESS;
}

// Scores words that have no left context, using the successors of word index 0 in place of a
// preceding word. The n-gram and unigram parts, each with its weight from the interpolation row,
// are joined by LogAdd. A word starting with a lowercase letter takes an extra penalty.
void classStart(BSSearch* s, const Lists& lists) {
    LanguageModel& lm = s->settings->lm;
    LMList context{};
    const bool known = s->settings->hasLM != 0 && LMStartContext(&lm, &context, 0) != 0;
    BSNgramRow row{};
    // The result can be ignored because the row is zeroed when none matches, which leaves both
    // weights at 0.
    BSFindNgramRow(&lm, 0, 0, &row);
    const BSLMConstants k = BSLanguageModelConstants(s);
    for (BSWordNode** list : lists) {
        for (BSWordNode* w = *list; w != nullptr; w = w->next) {
            const char* text = textOf(w);
            int32_t m = 0;
            int32_t o = 0;
            wordParts(s, lookUp(s, text), known ? &context : nullptr, &m, &o);
            int32_t u = LogAdd(o + row.ngramWeight, m + row.backoffWeight);
            if (CharIsLower(static_cast<uint8_t>(text[0])) != 0) {
                u += k.unknownWord;
            }
            w->rankingScore = w->lmScore = BSCombineLanguageModel(s, w->score, u);
        }
    }
    if (context.address != nullptr) {
        LMRelease(context.address, &lm);
    }
}

// A list of the lattice with the position it starts after.
struct SpanList {
    // Points at the lattice's head pointer and not at a word, so a list sorted later is still seen
    // with its new head.
    BSWordNode** list;
    uint16_t start;
};
using SpanLists = std::vector<SpanList>;

// The word a context starting at `start` most likely follows: the best head
// of the lists ending there, or at position 0 the previous word slot's best
// answer. Null without one.
const char* predecessorAt(BSSearch* s, const std::vector<SpanLists>& ending, uint16_t start) {
    // Relies on spans being scored from left to right: the lists ending at `start` begin further
    // left, so they are already rescored and sorted and their heads can be compared.
    if (start > 0) {
        const BSWordNode* best = nullptr;
        for (const SpanList& l : ending[start]) {
            const BSWordNode* head = *l.list;
            if (head != nullptr && (best == nullptr || head->rankingScore > best->rankingScore)) {
                best = head;
            }
        }
        return best != nullptr ? textOf(best) : nullptr;
    }
    const MemDirectory& previous = previousAnswers(s);
    const BSHistoryEntry* best = nullptr;
    int64_t bestRanking = 0;
    for (uint16_t i = 0; i < previous.count; ++i) {
        const auto* record = static_cast<const BSHistoryRecord*>(previous.items[i]);
        for (uint32_t a = 0; a < record->count; ++a) {
            const BSHistoryEntry& e = record->entries[a];
            // Score plus delta restores the ranking stored by BSAppendAnswer; the 64-bit sum
            // cannot overflow. On equal rankings the earlier entry stays.
            const int64_t ranking = int64_t{e.score} + e.rankingDelta[0];
            if (e.text != nullptr && (best == nullptr || ranking > bestRanking)) {
                best = &e;
                bestRanking = ranking;
            }
        }
    }
    return best != nullptr ? best->text : nullptr;
}

// The stack blocks of one context, given back from the earliest on.
struct ContextLists {
    explicit ContextLists(LanguageModel* model) : lm(model) {}
    // A copy would release the same blocks a second time.
    ContextLists(const ContextLists&) = delete;
    ContextLists& operator=(const ContextLists&) = delete;

    LanguageModel* lm;
    LMList successors{};
    LMList predecessorSuccessors{};
    LMList trigrams{};

    ~ContextLists() {
        // The lists are named in the order scoreAfter fills them. Releasing the first one that
        // holds a block also gives back those taken after it, hence the return after a single
        // release. A new list has to be added here in its order of acquisition.
        for (const LMList* l : {&successors, &predecessorSuccessors, &trigrams}) {
            if (l->address != nullptr) {
                LMRelease(l->address, lm);
                return;
            }
        }
    }
};

// One context word's successor scores applied to every word of `lists`;
// with a predecessor, the trigram of the pair (predecessor, context) as well.
void scoreAfter(BSSearch* s, const Lists& lists, const char* contextText,
                const char* predecessorText) {
    LanguageModel& lm = s->settings->lm;
    const bool modelled = s->settings->hasLM != 0;
    const Lookup c = lookUp(s, contextText);
    // A context word outside the model falls back to index 0, the same context that classStart
    // uses.
    const uint32_t index = c.status == REC_SUCCESS ? uint32_t(c.value) : 0;
    const BSLMConstants k = BSLanguageModelConstants(s);
    const int32_t contextPenalty = c.lowered ? k.casePenalty : 0;
    ContextLists held(&lm);
    const bool known = modelled && LMStartContext(&lm, &held.successors, index) != 0;
    BSNgramRow row{};
    BSFindNgramRow(&lm, int32_t(index), 0, &row);
    const bool trigram = predecessorText != nullptr;
    int32_t predecessorPenalty = 0;
    if (trigram) {
        const Lookup p = lookUp(s, predecessorText);
        predecessorPenalty = p.lowered ? k.casePenalty : 0;
        const uint32_t before = p.status == REC_SUCCESS ? uint32_t(p.value) : 0;
        // LMTrigramRow takes a 16-bit word, so a larger index would be cut down to that of a
        // different word. When the row is not fetched, the trigram list stays empty and each word
        // gets the missing score.
        if (modelled && index <= UINT16_MAX &&
            LMStartContext(&lm, &held.predecessorSuccessors, before) != 0) {
            LMTrigramRow(&lm, &held.predecessorSuccessors, uint16_t(index), &held.trigrams);
        }
    }
    for (BSWordNode** list : lists) {
        for (BSWordNode* w = *list; w != nullptr; w = w->next) {
            const Lookup l = lookUp(s, textOf(w));
            int32_t m = 0;
            int32_t o = 0;
            wordParts(s, l, known ? &held.successors : nullptr, &m, &o);
            // The score is built from the inside out: the bigram part, joined with the trigram
            // part if there is a predecessor, then the context's case penalty, then the weighted
            // unigram part as back-off, and last the word's own case penalty.
            int32_t t = o + row.ngramWeight;
            if (trigram) {
                const int32_t third = l.status == REC_SUCCESS
                                          ? listScore(held.trigrams, uint32_t(l.value))
                                          : BS_LM_MISSING_NGRAM;
                t = LogAdd(third + row.trigramWeight + predecessorPenalty, t);
            }
            const int32_t total = LogAdd(t + contextPenalty, m + row.backoffWeight);
            const int32_t own = l.lowered ? k.casePenalty : 0;
            const int32_t score = BSCombineLanguageModel(s, w->score, total + own);
            // Keeps the best score over all contexts tried. This works only because spanScore sets
            // the scores to BS_NO_SCORE before the first context.
            if (score > w->rankingScore) {
                w->rankingScore = w->lmScore = score;
            }
        }
    }
}

int32_t spanScore(BSSearch* s, const Lists& lists, const SpanLists& preceding,
                  const std::vector<SpanLists>& ending) {
    // Picks the scoring by the model type. Types 1 and 4, and types 2 and 3 at the start of a
    // text, go to BSLanguageModelScoreAt. Otherwise each word takes its best score over the
    // contexts to its left, which are the lists ending where these begin or, without such lists,
    // the previous slot's answers.
    const int32_t type = s->decoder->lmUse;
    if (type == 0 || lists.empty()) {
        return REC_SUCCESS;
    }
    const MemDirectory& previous = previousAnswers(s);
    const bool textStart = preceding.empty() && previous.count == 0;
    if (type == 1 || type == 4 || (textStart && (type == 2 || type == 3))) {
        for (BSWordNode** list : lists) {
            if (const int32_t status = BSLanguageModelScoreAt(s, list, type, textStart);
                status != REC_SUCCESS) {
                return status;
            }
        }
        return sortAll(s, lists);
    }
    if (textStart) {
        classStart(s, lists);  // types 5 and 6
        return sortAll(s, lists);
    }
    // Clears earlier rankings so that the maximum taken in scoreAfter covers the contexts of this
    // span alone.
    for (BSWordNode** list : lists) {
        for (BSWordNode* w = *list; w != nullptr; w = w->next) {
            w->rankingScore = w->lmScore = BS_NO_SCORE;
        }
    }
    const bool trigrams = type == 3 || type == 6;
    const uint16_t width = s->settings->params.bigramWidth;
    if (!preceding.empty()) {
        for (const SpanList& context : preceding) {
            const char* before = trigrams ? predecessorAt(s, ending, context.start) : nullptr;
            // Only the first `width` words of each preceding list serve as contexts; those lists
            // were sorted when their own start was handled, so the leading words are used.
            uint32_t taken = 0;
            for (const BSWordNode* c = *context.list; c != nullptr && taken < width;
                 c = c->next, ++taken) {
                scoreAfter(s, lists, textOf(c), before);
            }
        }
    } else {
        // The previous word slot's answers keep no predecessors of their own.
        for (uint16_t i = 0; i < previous.count; ++i) {
            const auto* record = static_cast<const BSHistoryRecord*>(previous.items[i]);
            for (uint32_t a = 0; a < record->count && a < width; ++a) {
                // The text is not null here: BSAppendAnswer stores a record only after all its
                // texts have been copied.
                scoreAfter(s, lists, record->entries[a].text, nullptr);
            }
        }
    }
    return sortAll(s, lists);
}

}  // namespace

// Scans the rows in table order and takes the first whose key pair is at or above the wanted one,
// comparing key2 only when key1 is equal. With rows (0,5) and (3,0), the key (0,7) finds (3,0). A
// trailing partial row is ignored, and without a match the caller's row stays zeroed.
bool BSFindNgramRow(const LanguageModel* model, int32_t key1, int32_t key2, BSNgramRow* row) {
    *row = BSNgramRow{};
    if (model == nullptr || model->interpolation == nullptr) {
        return false;
    }
    const size_t rows = model->interpolationSize / kNgramRowBytes;
    for (size_t i = 0; i < rows; ++i) {
        const uint8_t* p = model->interpolation + i * kNgramRowBytes;
        int16_t v[6];
        for (size_t j = 0; j < 6; ++j) {
            // Joins the bytes low first, so the table needs no alignment and reads the same on any
            // host.
            v[j] = static_cast<int16_t>(p[2 * j] | p[2 * j + 1] << 8);
        }
        if (v[0] < key1 || (v[0] == key1 && v[1] < key2)) {
            continue;
        }
        *row = BSNgramRow{v[0], v[1], v[2], v[3], v[4], v[5]};
        return true;
    }
    return false;
}

// Scales b by the ratio r/d, then measures the distance from c in eighths per position. With b =
// -1000, r = -1200, d = -1000, c = -1000 and span 4: the product 1200000 divided by d is -1200,
// minus c is -200, times 8 is -1600, and divided by 4 gives -400. For the first word r equals d,
// so the scaled value is b itself.
int32_t BSAlternateValue(int32_t b, int32_t r, int32_t d, int32_t c, int32_t span) {
    if (d == 0) {
        d = -1;  // a first alternate scoring 0 would divide by zero
    }
    const int64_t product = int64_t{b} * r;
    int32_t scaled = 0;
    if (product >= INT32_MIN && product <= INT32_MAX) {
        scaled = wrapDivide(int32_t(product), d);
    } else {
        // When b times r does not fit in 32 bits, the ratio is formed first in units of 1/1024.
        // With b, r and d all -100000 the ratio is 1024, and the scaled value comes back as
        // -100000.
        const int32_t ratio = wrapDivide(wrap32(int64_t{r} * 1024), d);
        scaled = wrap32(int64_t{b} * ratio) / 1024;
    }
    const int32_t v = wrap32(int64_t{wrap32(int64_t{scaled} - c)} * 8);
    return span > 0 ? v / span : v;
}

// Maps v to 1500 times an exponential, clamped to 0 to 1499. For v = -400 the exponent argument is
// -400 * 23025 / 20000 = -460. Below -93271 the division by 20000 is split into 2500 and 8, with
// the first part done before multiplying: -95000 gives -38, then -874950, then -109368.
int32_t BSConfidence(int32_t v) {
    const int32_t x =
        v < -93271 ? wrap32(int64_t{v / 2500} * 23025 / 8) : wrap32(int64_t{v} * 23025 / 20000);
    uint8_t shift = 0;
    const int32_t mantissa = FixedExp(nullptr, &shift, x, 10);
    const int64_t confidence = (int64_t{mantissa} * 1500) >> shift;
    return static_cast<int32_t>(std::clamp<int64_t>(confidence, 0, BS_MAX_CONFIDENCE));
}

// Input of at least thrC frames, or mode 'a', lets each word pass. For shorter input the ranking
// must reach a threshold that changes linearly with the frame count; it is computed in 64 bits so
// that the product cannot overflow.
bool BSWordConfidenceFilter(const BSSearch* s, const BSWordNode* w) {
    const WDSearchParams& p = s->settings->params;
    const char mode = s->models != nullptr ? s->models->marrinMode : 0;
    if (mode == 'a' || s->frames >= p.thrC) {
        return true;
    }
    return int64_t{w->rankingScore} >= int64_t{s->frames} * p.thrA + p.thrB;
}

// Measures each word against the first one, so the list must be sorted best first. The scores of
// that first word remain the reference even if the filter rejects it. Words that are filtered out
// still count towards the limit, because `taken` advances for each word examined.
int32_t BSMakeAlternates(BSSearch* s, uint32_t span, BSWordNode* words, BSAnswer* answer) {
    const uint16_t most = maxAnswers(s);
    answer->alternates = take<BSAlternate*>(&s->decoder->answerHeaps, most);
    answer->alternateCount = 0;
    if (answer->alternates == nullptr) {
        return REC_OUT_OF_MEMORY;
    }
    if (words == nullptr) {
        return REC_SUCCESS;
    }
    const int32_t b = words->score;
    const int32_t d = words->rankingScore;
    // Keeps a poor first word from getting full confidence. Over 4 positions the floor is -1060: a
    // first word scoring -800 has c = -800 and v = 0, while one scoring -1500 has c = -1060 and v
    // = -440 * 8 / 4 = -880.
    const int32_t c = clamp32(std::max<int64_t>(b, int64_t{span} * kFloorPerPosition));
    uint32_t taken = 0;
    for (BSWordNode* w = words; w != nullptr && taken < most; w = w->next, ++taken) {
        if (!BSWordConfidenceFilter(s, w)) {
            continue;
        }
        auto* alternate = take<BSAlternate>(&s->decoder->answerHeaps, 1);
        char* text = alternate != nullptr ? copyText(&s->decoder->answerHeaps, textOf(w)) : nullptr;
        if (text == nullptr) {
            return REC_OUT_OF_MEMORY;
        }
        const int32_t v = BSAlternateValue(b, w->rankingScore, d, c, int32_t(span));
        *alternate = BSAlternate{w->rankingScore, BSConfidence(v), w->lmScore, w, text};
        answer->alternates[answer->alternateCount++] = alternate;
    }
    // Equal confidences at the head are told apart by ranking.
    for (uint32_t i = 0; i + 1 < answer->alternateCount; ++i) {
        BSAlternate* x = answer->alternates[i];
        BSAlternate* y = answer->alternates[i + 1];
        if (x->confidence != y->confidence) {
            break;
        }
        BSAlternate* lower = x->rankingScore < y->rankingScore ? x : y;
        BSAlternate* other = lower == x ? y : x;
        // Two alternates at 700 become 700 and 699. At 0 there is no room below, so the better one
        // rises to 1 instead.
        if (lower->confidence > 0) {
            --lower->confidence;
        } else if (other->confidence < BS_MAX_CONFIDENCE + 1) {
            ++other->confidence;
        }
    }
    return REC_SUCCESS;
}

// Relinks the nodes in place and keeps the order within both lists; `first` must not be null.
// Words without a grammar belong together whatever their states. Grammars A, B, A, C leave A, A in
// the first list and return B, C, which the caller splits again until nothing is left.
BSWordNode* BSSplitByGrammarState(BSWordNode* first) {
    BSWordNode* rest = nullptr;
    BSWordNode** restTail = &rest;
    BSWordNode* keep = first;
    for (BSWordNode* w = first->next; w != nullptr;) {
        BSWordNode* next = w->next;
        const bool same =
            w->grammar == first->grammar &&
            (first->grammar == nullptr || (w->grammarStates[0] == first->grammarStates[0] &&
                                           w->grammarStates[1] == first->grammarStates[1]));
        w->next = nullptr;
        if (same) {
            keep->next = w;
            keep = w;
        } else {
            *restTail = w;
            restTail = &w->next;
        }
        w = next;
    }
    keep->next = nullptr;
    return rest;
}

// Needs startHistory to have chosen the current half and BSMakeAlternates to have filled the
// answer. Texts are copied into the history's own heap so that the record does not depend on the
// answer heaps. The record is added to the directory last, so a failed copy leaves no incomplete
// entry there.
int32_t BSAppendAnswer(BSSearch* s, const BSAnswer* answer) {
    BSAnswerHistory& h = history(s);
    MemDirectory* heaps = &h.heaps[h.current];
    auto* record = take<BSHistoryRecord>(heaps, 1);
    if (record == nullptr) {
        return REC_OUT_OF_MEMORY;
    }
    record->count = std::min(answer->alternateCount, BS_HISTORY_ALTERNATES);
    for (uint32_t i = 0; i < record->count; ++i) {
        const BSAlternate* a = answer->alternates[i];
        const BSWordNode* w = a->word;
        const int32_t delta = wrap32(int64_t{w->rankingScore} - w->score);
        record->entries[i] = BSHistoryEntry{w->score,
                                            {delta, delta},
                                            0,
                                            static_cast<int32_t>(w->counter),
                                            copyText(heaps, a->text)};
        if (record->entries[i].text == nullptr) {
            return REC_OUT_OF_MEMORY;
        }
    }
    return MemInsStructInDir_HD(heaps, &h.records[h.current], h.records[h.current].count, record,
                                BS_ANSWER_GROWTH, BS_ANSWER_GROWTH);
}

// Tries both heaps even if the first fails and returns the first failure. The reset clears
// `started` and `made`, so the next search creates the heaps anew.
int32_t BSHistoryFree(BSAnswerHistory* h) {
    int32_t result = REC_SUCCESS;
    for (int i = 0; i < 2; ++i) {
        if (h->made[i] != 0) {
            const int32_t status = MemDestroyHeapIdDir(&h->heaps[i]);
            result = result == REC_SUCCESS ? status : result;
        }
    }
    *h = BSAnswerHistory{};
    return result;
}

// Sweeps the positions from left to right, marking those where a live word ends. Each unreached
// position gets a placeholder from the last reached one. With words 0 to 2 and 3 to 5 in a lattice
// of 0 to 5, positions 1, 3 and 4 are unreached and get placeholders 0 to 1, 2 to 3 and 2 to 4.
int32_t BSFillGaps(BSSearch* s, uint16_t first, uint16_t last) {
    // Placeholders close the gaps between words; a search that found no word
    // at all has no lattice to close and answers nothing.
    bool anyWord = false;
    for (uint32_t e = first + 1U; e <= last && !anyWord; ++e) {
        for (uint32_t i = first + 1U; i <= e && !anyWord; ++i) {
            anyWord = s->fastWords[e][i] != nullptr;
        }
    }
    if (!anyWord) {
        return REC_SUCCESS;
    }
    try {
        std::vector<uint8_t> reach(size_t{last} + 1, 0);
        reach[first] = 1;
        uint16_t furthest = first;
        uint16_t lastReached = first;
        for (uint32_t i = first; i < last; ++i) {
            if (reach[i] != 0) {
                lastReached = uint16_t(i);
            } else if (const int32_t status = fileGap(s, uint16_t(i), lastReached + 1U);
                       status != REC_SUCCESS) {
                return status;
            }
            for (uint32_t e = i + 1; e <= last; ++e) {
                const BSWordNode* list = s->fastWords[e][i + 1];
                // A list whose first word carries a stamp below the furthest position reached so
                // far does not extend the reach.
                if (list != nullptr && aliveOf(list) >= furthest) {
                    reach[e] = 1;
                    furthest = std::max(furthest, uint16_t(e));
                }
            }
        }
        // No live word arrived at the final position, so one placeholder spans from the furthest
        // end to it.
        if (furthest != last) {
            return fileGap(s, last, furthest + 1U);
        }
        return REC_SUCCESS;
    } catch (const std::bad_alloc&) {
        return REC_OUT_OF_MEMORY;
    }
}

// Sorts the lattice's lists by where they start and where they end: fastWords[5][3] covers
// positions 2 to 5 and goes into starting[2] and ending[5]. Starts are then handled in ascending
// order, because the contexts of a span must have their final scores and order first.
int32_t BSLanguageModelSpans(BSSearch* s, uint16_t first, uint16_t last) {
    if (s->decoder->lmUse == 0) {
        return REC_SUCCESS;
    }
    try {
        std::vector<Lists> starting(size_t{last} + 1);
        std::vector<SpanLists> ending(size_t{last} + 1);
        for (uint32_t e = first + 1U; e <= last; ++e) {
            for (uint32_t i = first + 1U; i <= e; ++i) {
                if (s->fastWords[e][i] != nullptr) {
                    starting[i - 1].push_back(&s->fastWords[e][i]);
                    ending[e].push_back(SpanList{&s->fastWords[e][i], uint16_t(i - 1)});
                }
            }
        }
        // No list ends at the first position, so this span takes its context from the previous
        // slot's answers or counts as the start of a text.
        if (const int32_t status = spanScore(s, starting[first], SpanLists{}, ending);
            status != REC_SUCCESS) {
            return status;
        }
        for (uint32_t n = first + 1U; n < last; ++n) {
            if (const int32_t status = spanScore(s, starting[n], ending[n], ending);
                status != REC_SUCCESS) {
                return status;
            }
        }
        return REC_SUCCESS;
    } catch (const std::bad_alloc&) {
        return REC_OUT_OF_MEMORY;
    }
}

// The order of the steps matters: the history swap makes the previous answers available to the
// rescoring, and the gaps are closed first so that placeholders are scored too. A failure returns
// at once and leaves the answers filed so far in the slot.
int32_t BSEmitResults(BSSearch* s, uint16_t first, uint16_t last) {
    if (const int32_t status = startHistory(s); status != REC_SUCCESS) {
        return status;
    }
    if (const int32_t status = BSFillGaps(s, first, last); status != REC_SUCCESS) {
        return status;
    }
    if (const int32_t status = BSLanguageModelSpans(s, first, last); status != REC_SUCCESS) {
        return status;
    }
    WordSlot* slot = s->slot;
    MemDirectory* heaps = &slot->searchHeaps;
    slot->chainOfStart = take<int32_t>(heaps, uint32_t{last} + 1);
    if (slot->chainOfStart == nullptr) {
        return REC_OUT_OF_MEMORY;
    }
    // -1 marks a start index without answers; the others get the index of their chain in the
    // slot's answer directory.
    std::fill_n(slot->chainOfStart, uint32_t{last} + 1, -1);
    slot->chainOfStartLast = last;
    // The furthest end of an answer whose first word is identified. Lists whose stamp lies below
    // it are skipped.
    uint16_t covered = 0;
    for (uint32_t si = first + 1U; si <= last; ++si) {
        BSAnswer* chain = nullptr;
        BSAnswer** tail = &chain;
        for (uint32_t e = si; e <= last; ++e) {
            BSWordNode* list = s->fastWords[e][si];
            if (list == nullptr || aliveOf(list) < covered) {
                continue;
            }
            // Each pass turns one grammar group into an answer and goes on with the words split
            // off; in n-gram mode the whole list is one group.
            for (BSWordNode* group = list; group != nullptr;) {
                BSWordNode* rest = ngramMode(s) ? nullptr : BSSplitByGrammarState(group);
                auto* answer = take<BSAnswer>(heaps, 1);
                if (answer == nullptr) {
                    return REC_OUT_OF_MEMORY;
                }
                const bool grammar = !ngramMode(s) && group->grammar != nullptr;
                answer->endPosition = int32_t(e);
                answer->startIndex = int32_t(si);
                answer->grammar = grammar ? group->grammar : nullptr;
                answer->grammarStart = grammar ? group->grammarStates[0] : int16_t{-1};
                answer->grammarEnd = grammar ? group->grammarStates[1] : int16_t{-1};
                for (BSWordNode* w = group; w != nullptr; w = w->next) {
                    // Texts must be final before BSMakeAlternates, which copies them into the
                    // alternates.
                    if (w->text == nullptr || w->text[0] == '\0') {
                        w->text = copyText(&s->decoder->answerHeaps, WD_UNIDENTIFIED);
                        if (w->text == nullptr) {
                            return REC_OUT_OF_MEMORY;
                        }
                    }
                    if (const int32_t status = expandCompounds(s, w); status != REC_SUCCESS) {
                        return status;
                    }
                }
                // Placeholders do not advance the coverage, so they cannot cause lists of real
                // words to be skipped.
                if (e > covered && std::strcmp(group->text, WD_UNIDENTIFIED) != 0) {
                    covered = uint16_t(e);
                }
                *tail = answer;
                tail = &answer->next;
                // The span length counts positions: e = 5 and si = 3 give 3.
                if (const int32_t status = BSMakeAlternates(s, e - si + 1, group, answer);
                    status != REC_SUCCESS) {
                    return status;
                }
                // Only words that end the slot can directly precede the next one, so only these
                // answers enter the history.
                if (e == last) {
                    if (const int32_t status = BSAppendAnswer(s, answer); status != REC_SUCCESS) {
                        return status;
                    }
                }
                group = rest;
            }
        }
        // One directory entry holds all the answers of a start index, linked by `next` in
        // ascending order of their end position.
        if (chain != nullptr) {
            if (const int32_t status =
                    MemInsStructInDir_HD(heaps, &slot->answers, slot->answers.count, chain,
                                         BS_ANSWER_GROWTH, BS_ANSWER_GROWTH);
                status != REC_SUCCESS) {
                return status;
            }
            slot->chainOfStart[si] = slot->answers.count - 1;
        }
    }
    return REC_SUCCESS;
}
