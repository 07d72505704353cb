/*
 * Builds the words that may end at a given position of the search by walking back from the stack
 * nodes there, one character at a time, and then ranks them. The walk keeps partial words in one
 * list per length, in a heap of its own, and copies the finished words into the decoder's pool.
 * Delayed strokes met on the way wait in a per-word list until a character further left takes
 * them. Duplicates are found through a hash index that must always match the list beside it. The
 * functions after the collector file the words by span, sort them, and mix language-model values
 * into rankingScore; scoring does not reorder a list, so sorting has to follow it.
 */
#include "recognition/engine/search/WordHypotheses.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "recognition/engine/common/CharClass.h"
#include "recognition/engine/common/Log.h"
#include "recognition/engine/dict/Dictionary.h"
#include "recognition/engine/lm/LanguageModel.h"
#include "recognition/engine/search/CharTables.h"
#include "recognition/engine/search/NumberFields.h"

namespace {

// A pendingCount of 255 marks a word refused by BSResolveDelayed(), not 255 waiting strokes.
constexpr uint8_t kRejected = 255;
// Pool bytes above which complete() accepts a word with one pending stroke, as long as no other
// result exists.
constexpr uint32_t kPendingUnderPressure = 2999999;
constexpr int32_t kPendingPenalty = 500;
constexpr char kApostrophe = '\'';

// Sums are made in 64 bits and saturated here, so an extreme score sticks at the int32 limit
// instead of wrapping to the other sign.
int32_t clamp32(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// A zero divisor gives back the dividend, so a span of no frames needs no separate test.
int32_t divide(int64_t a, int64_t b) {
    return clamp32(b == 0 ? a : a / b);
}

bool ngramMode(const BSSearch* s) {
    return s->decoder->useCharNgram != 0 && s->pass == 0;
}

const FrameMapEntry* mapInForce(const BSSearch* s) {
    return s->pass == 0 ? s->slot->pFMSortedIndexMap : s->slot->pDMSortedIndexMap;
}

// Null nodes and non-positive positions both become 0, the start of the input, so callers can pass
// a missing parent.
uint16_t positionOf(const BSStackNode* n) {
    return n != nullptr && n->position > 0 ? uint16_t(n->position) : 0;
}

// Takes `bytes` of a chunked pool area: a new chunk of `chunkItems` when the
// request plus what is used reaches the chunk's size.
template <typename T>
T* takeSlots(MemDirectory* heaps, T*& chunk, uint32_t& used, uint32_t count, uint32_t chunkItems,
             uint32_t chunkBytes, uint32_t& poolBytes) {
    if (count == 0) {
        return nullptr;
    }
    // The test is >=, so the last slot of a chunk stays unused: with 100 items, 98 used and 2
    // wanted, a new chunk is opened. The old chunk is not freed; slots handed out earlier still
    // point into it.
    if (chunk == nullptr || used + count >= chunkItems) {
        // A request larger than a chunk gets a chunk of exactly its own size.
        const uint32_t items = std::max(chunkItems, count);
        // NOLINTNEXTLINE(bugprone-sizeof-expression): T may itself be a pointer
        chunk = static_cast<T*>(MemAllocFromHeapIdDir(heaps, nullptr, items * uint32_t{sizeof(T)}));
        // Reset before the null test, so after a failed allocation the next call starts again from
        // an empty chunk.
        used = 0;
        if (chunk == nullptr) {
            return nullptr;
        }
        poolBytes += chunkBytes;
    }
    T* slots = chunk + used;
    // Slots are handed out zeroed, and callers rely on it: node links start null, and a text
    // copied without its terminator still ends in a zero byte.
    used += count;
    // NOLINTNEXTLINE(bugprone-sizeof-expression): T may itself be a pointer
    std::memset(static_cast<void*>(slots), 0, size_t{count} * sizeof(T));
    return slots;
}

// Compares only as many entries as both words have; isDuplicate() has already checked that the
// counts agree. An entry without a stroke matches nothing.
bool sameDelayedPending(const BSWordNode* a, const BSWordNode* b) {
    for (uint32_t i = 0; i < a->pendingCount && i < b->pendingCount; ++i) {
        const BSStackNode* x = a->delayed[i].stroke;
        const BSStackNode* y = b->delayed[i].stroke;
        if (x == nullptr || y == nullptr || x->character != y->character ||
            x->position != y->position) {
            return false;
        }
    }
    return true;
}

// A null text and an empty one compare equal through this view.
std::string_view wordTextOf(const BSWordNode* w) {
    return w->text != nullptr ? std::string_view(w->text) : std::string_view();
}

bool sameText(const BSWordNode* a, const BSWordNode* b) {
    return wordTextOf(a) == wordTextOf(b);
}

bool isDuplicate(const BSWordNode* c, const BSWordNode* n, bool final) {
    if (!sameText(c, n)) {
        return false;
    }
    // Finished words may also match by start position alone, from different nodes, if the grammar
    // and both states agree. Pending counts play no part on this route.
    if (final && positionOf(c->startNode) == positionOf(n->startNode) && c->grammar == n->grammar &&
        c->grammarStates[0] == n->grammarStates[0] && c->grammarStates[1] == n->grammarStates[1]) {
        return true;
    }
    if (c->startNode != n->startNode || c->pendingCount != n->pendingCount ||
        c->grammarStates[0] != n->grammarStates[0]) {
        return false;
    }
    // For partial words the waiting strokes must match too, since they decide what the word can
    // still become. A missing list on either side counts as a match.
    return final || c->delayed == nullptr || n->delayed == nullptr || sameDelayedPending(c, n);
}

// The running key is shifted into the sum, so the same values mixed in another order give another
// key.
uint64_t mixWordKey(uint64_t key, uint64_t value) {
    key ^= value + 0x9E3779B97F4A7C15U + (key << 6) + (key >> 2);
    return key;
}

// The first member of `list` that `word` duplicates, found among the words
// filed with it; null when there is none. Only when several of them qualify
// (or the index cannot tell) does the list itself say which comes first.
BSWordNode* firstListedDuplicate(const BSWordIndex& index, BSWordNode* list, const BSWordNode* word,
                                 bool final) {
    // Some words cannot be found by key; while one is involved, only a scan of the whole list
    // gives the right answer.
    if (!index.exact(word)) {
        for (BSWordNode* w = list; w != nullptr; w = w->next) {
            if (isDuplicate(w, word, final)) {
                return w;
            }
        }
        return nullptr;
    }
    const std::vector<BSWordNode*>* candidates = index.sameWord(word);
    if (candidates == nullptr) {
        return nullptr;
    }
    BSWordNode* found = nullptr;
    for (BSWordNode* c : *candidates) {
        if (!isDuplicate(c, word, final)) {
            continue;
        }
        // A second match means the order of the candidates no longer tells which comes first in
        // the list, so the list is walked. With a single match this walk is saved.
        if (found != nullptr) {
            for (BSWordNode* w = list; w != nullptr; w = w->next) {
                if (isDuplicate(w, word, final)) {
                    return w;
                }
            }
        }
        found = c;
    }
    return found;
}

// Puts `word` before the first member of a lower ranking; the ranking score
// of the limit-th member afterwards, 0 when the list is shorter or `limit`
// is 0.
int32_t placeByRanking(BSWordNode* word, BSWordNode** list, uint32_t limit) {
    BSWordNode** link = list;
    // The comparison is strict, so a new word goes in front of those with an equal ranking. The
    // limit only selects the returned score and trims nothing: 40 put into 50, 30 with limit 2
    // gives 50, 40, 30 and returns 40.
    while (*link != nullptr && (*link)->rankingScore > word->rankingScore) {
        link = &(*link)->next;
    }
    word->next = *link;
    *link = word;
    if (limit == 0) {
        return 0;
    }
    uint32_t i = 1;
    for (BSWordNode* w = *list; w != nullptr; w = w->next, ++i) {
        if (i == limit) {
            return w->rankingScore;
        }
    }
    return 0;
}

// The frame x extent of the stroke of the frame before `position`.
void strokeExtent(const BSSearch* s, uint16_t position, int32_t* minX, int32_t* maxX) {
    *minX = 0;
    *maxX = 0;
    const FrameMapEntry* map = mapInForce(s);
    // Position p is the boundary after frame p - 1, so position 0 has no frame before it and keeps
    // the extent 0, 0.
    if (map == nullptr || position == 0 || position > s->frames) {
        return;
    }
    const uint16_t k = map[position - 1].stroke;
    // An index equal to strokeCount is still accepted, and a negative count is treated as 0.
    if (int32_t{k} <= std::max(s->slot->strokeInfo.strokeCount, 0)) {
        *minX = s->strokeMinX[k];
        *maxX = s->strokeMaxX[k];
    }
}

// The word and its predecessors copied into `pool`; the copy, or null.
BSWordNode* copyWordChain(BSWordPool* pool, MemDirectory* heaps, const BSWordNode* word) {
    BSWordNode* first = nullptr;
    BSWordNode** place = &first;
    for (const BSWordNode* w = word; w != nullptr; w = w->predecessor) {
        const auto length = static_cast<uint32_t>(w->text != nullptr ? std::strlen(w->text) : 0);
        BSWordNode* copy = BSBSNodeNew(pool, heaps, w->charCount, length + 1);
        if (copy == nullptr) {
            return nullptr;
        }
        // The structure assignment below overwrites these three pointers with those of the source,
        // so the copy's own arrays are saved first and put back after it.
        BSStackNode** nodes = copy->charNodes;
        BSCharRecord* records = copy->charRecords;
        char* text = copy->text;
        *copy = *w;
        copy->charNodes = nodes;
        copy->charRecords = records;
        copy->text = text;
        copy->next = nullptr;
        copy->predecessor = nullptr;
        if (w->charCount > 0) {
            std::copy_n(w->charNodes, w->charCount, nodes);
            std::memcpy(records, w->charRecords, w->charCount * sizeof(BSCharRecord));
        }
        // The terminator is not copied; it comes from the zeroed slot of length + 1 bytes.
        if (length > 0) {
            std::memcpy(text, w->text, length);
        }
        *place = copy;
        place = &copy->predecessor;
    }
    return first;
}

// The collection of the words that end at one position.
class Collector {
public:
    // One list is needed for each word length from 0 to end - committed: committed 3 and end 7
    // give five lists, for 0 to 4 characters.
    Collector(BSSearch* s, uint16_t committed, uint16_t end)
        : s_(s), m_(committed), e_(end), depthCount_(uint32_t{end} - committed + 1) {}

    // Frees the partial words at once, but only if the heap was really created.
    ~Collector() {
        if (madeA_) {
            MemDestroyHeapIdDir(&a_);
        }
    }
    Collector(const Collector&) = delete;
    Collector& operator=(const Collector&) = delete;

    // The index and its vectors allocate with new, so their exception is turned into a status
    // here. When finish() runs out of memory, *out may already hold the first copies.
    int32_t run(BSWordNode** out) {
        *out = nullptr;
        try {
            return collect(out);
        } catch (const std::bad_alloc&) {
            LogWarning("MemAlloc in BSCollectWordsFrom()");
            return REC_OUT_OF_MEMORY;
        }
    }

private:
    int32_t collect(BSWordNode** out) {
        if (MemCreateHeapIdDir(&a_) != REC_SUCCESS) {
            return REC_OUT_OF_MEMORY;
        }
        madeA_ = true;
        lists_ = static_cast<BSWordNode**>(
            // NOLINTNEXTLINE(bugprone-sizeof-expression): an array of pointers
            MemAllocFromHeapIdDir(&a_, nullptr, depthCount_ * uint32_t{sizeof(BSWordNode*)}));
        if (lists_ == nullptr) {
            return REC_OUT_OF_MEMORY;
        }
        std::fill_n(lists_, depthCount_, nullptr);
        indexes_.assign(depthCount_, BSWordIndex(false));
        if (const int32_t status = seed(); status != REC_SUCCESS) {
            return status;
        }
        if (const int32_t status = walk(); status != REC_SUCCESS) {
            return status;
        }
        return finish(out);
    }

    // Makes an empty word for each node at the end position that closes a word, as starting points
    // for the walk. The first head is taken as the best, and its score less delta becomes the
    // floor for whole paths.
    int32_t seed() {
        const BSStackNode* best = s_->current->heads[e_];
        floor_ = best != nullptr ? clamp32(int64_t{best->score} - s_->delta) : BS_NO_SCORE;
        for (BSStackNode* v = s_->current->heads[e_]; v != nullptr && v->parent != nullptr;
             v = v->next) {
            if (v->kind == BS_IN_WORD) {
                continue;
            }
            BSWordNode* p = BSBSNodeNew(&poolA_, &a_, 0, 1);
            if (p == nullptr) {
                return REC_OUT_OF_MEMORY;
            }
            p->startNode = v;
            p->endNode = v;
            p->grammarStates[0] = p->grammarStates[1] = -1;
            // A node at its parent's position spans no frames and gets no place in the list. For
            // the others the ranking is ten times the score gained per frame: 500 against 380 over
            // 10 frames gives 120.
            if (v->position != v->parent->position) {
                p->rankingScore = divide((int64_t{v->score} - v->parent->score) * 10,
                                         int64_t{v->position} - v->parent->position);
                BSInsertIndexedWord(p, &lists_[0], &indexes_[0], 0);
            }
        }
        return REC_SUCCESS;
    }

    // Each in-word alternative the word has switched to costs 1000 when lists compete: ranking 120
    // with counter 2 gives -1880. The order inside a list ignores this.
    static int64_t key(const BSWordNode* w) {
        return int64_t{w->rankingScore} - 1000 * int64_t{w->counter};
    }

    // The list to pick from, or -1 when the walk is over.
    int32_t pick() {
        // While cursor_ is not negative the walk dives: it takes the deepest non-empty list at or
        // below the cursor, so that a first complete word is reached quickly.
        if (cursor_ >= 0) {
            for (int32_t d = std::min<int32_t>(cursor_, int32_t(depthCount_) - 1); d >= 0; --d) {
                if (lists_[d] != nullptr) {
                    return key(lists_[d]) == BS_NO_SCORE ? -1 : d;
                }
            }
            return -1;
        }
        int32_t best = -1;
        int64_t bestKey = 0;
        // After the dive the list heads compete on their keys. The deepest list is left out
        // because its words have no list to grow into, and on a tie the longer word wins.
        for (uint32_t d = 0; d + 1 < depthCount_; ++d) {
            if (lists_[d] != nullptr && (best < 0 || key(lists_[d]) >= bestKey)) {
                best = int32_t(d);
                bestKey = key(lists_[d]);
            }
        }
        return best < 0 || bestKey == BS_NO_SCORE ? -1 : best;
    }

    // Runs until no list offers a word or the budget falls to 0. The budget is not used up by
    // steps; it is the rank whose score becomes the cutoff, and it shrinks only under memory
    // pressure.
    int32_t walk() {
        uint32_t budget = s_->width;
        uint32_t limit = BS_COLLECT_MEMORY_LIMIT;
        while (budget > 0) {
            const int32_t d = pick();
            if (d < 0) {
                break;
            }
            BSWordNode* p = lists_[d];
            BSStackNode* q = p->startNode;
            // A word whose start node has an alternative stays at the head of its list and
            // switches to that alternative, while the old start q is extended below. Successive
            // visits thus try the alternatives in turn, and the word leaves with the last. The
            // index entry must be removed before startNode changes, because the key is made from
            // it.
            if (BSStackNode* alt = q->alternatives; alt != nullptr) {
                indexes_[size_t(d)].remove(p);  // filed under its start
                p->startNode = alt;
                indexes_[size_t(d)].add(p);
                // Ranks the word as if alt had been chosen instead of q: 200 + 480 - 500 over 10
                // frames gives 180.
                p->rankingScore =
                    divide((int64_t{p->score} + alt->score - q->score) * 10,
                           std::max<int64_t>(int64_t{e_} - positionOf(alt->parent), 1));
                if (alt->kind == BS_IN_WORD) {
                    ++p->counter;
                }
            } else {
                lists_[d] = p->next;
                indexes_[size_t(d)].remove(p);
            }
            if (const int32_t status = extend(p, q, d, budget); status != REC_SUCCESS) {
                return status;
            }
            const uint32_t bytes = s_->decoder->wordPool.bytes + poolA_.bytes;
            s_->decoder->peakPoolBytes = std::max(s_->decoder->peakPoolBytes, bytes);
            // Each time the limit is passed the budget may only fall, and the next check waits for
            // a further step of memory. At 2,600,000 bytes the budget is at most 5, and a budget
            // of 0 ends the walk.
            if (bytes > limit) {
                budget = std::min(budget, BSWordBudget(bytes));
                limit += BS_COLLECT_MEMORY_STEP;
            }
        }
        return REC_SUCCESS;
    }

    // Puts the character of q in front of p and makes a new word that starts at q's parent.
    // Success is also returned when the extension is dropped, so the caller learns only of
    // failures. p itself is not changed, as it may be extended again through another start.
    int32_t extend(BSWordNode* p, BSStackNode* q, int32_t d, uint32_t budget) {
        BSStackNode* parent = q->parent;
        // Nothing grows past the committed position, and charCount is a single byte, so 255
        // characters is the longest word.
        if (q->position <= m_ || parent == nullptr || p->charCount == UINT8_MAX) {
            return REC_SUCCESS;
        }
        int64_t score = int64_t{p->score} + q->score - parent->score;
        // Adding the parent's score back gives the score of the whole path: with a best head of
        // 1000 and delta 200 the floor is 800, and 250 for the word plus 500 at q is dropped. The
        // adjustments for this character come after the test.
        if (score + parent->score < floor_) {
            return REC_SUCCESS;
        }
        if (s_->pass == 0) {
            if (s_->decoder->lmUse != 0 && s_->decoder->onlyOneWord != 0) {
                score -= q->sideScore;
            }
            score += BSDelayedPenalty(s_, q);
        }
        const int32_t ranking =
            divide(score * 10, std::max<int64_t>(int64_t{e_} - positionOf(parent), 1));
        // A cutoff of 0 means that none is in force; otherwise the word must rank at least as high
        // as the result at the budget's rank.
        if (cutoff_ != 0 && ranking < cutoff_) {
            return REC_SUCCESS;
        }
        // The text can be shorter than charCount, since delayed strokes add a character node but
        // no letter. The two extra bytes are for the new letter and the terminator.
        const auto textLength = static_cast<uint32_t>(std::strlen(p->text));
        BSWordNode* n = BSBSNodeNew(&poolA_, &a_, p->charCount + 1U, textLength + 2);
        if (n == nullptr) {
            return REC_OUT_OF_MEMORY;
        }
        BSStackNode** nodes = n->charNodes;
        BSCharRecord* records = n->charRecords;
        char* text = n->text;
        if (p->charCount > 0) {
            std::copy_n(p->charNodes, p->charCount, nodes);
            std::memcpy(records, p->charRecords, p->charCount * sizeof(BSCharRecord));
        }
        std::memcpy(text, p->text, textLength);
        n->counter = p->counter;
        n->charCount = static_cast<uint8_t>(p->charCount + 1);
        nodes[p->charCount] = q;
        // The frame count is capped at 255 to fit its byte in the record.
        const int32_t frames = std::max(0, q->position - parent->position);
        records[p->charCount] = BSCharRecord{q->character, positionOf(parent),
                                             static_cast<uint8_t>(std::min(frames, 255)),
                                             static_cast<uint8_t>(q->delayedLink != nullptr)};
        n->startNode = parent;
        n->firstCharNode = q;
        // The end node moves along while characters still lie at the end position, and stays put
        // once the walk has left it.
        n->endNode = q->position == e_ ? q : p->endNode;
        n->grammarStates[0] = n->grammarStates[1] = -1;
        // The word gets its own copy of the pending strokes with room for one more, so that
        // changes below do not reach p and BSAddDelayed() can insert in place.
        if (const int32_t status = BSNewDelayedList(&a_, n, p, 1); status != REC_SUCCESS) {
            return status;
        }
        const uint8_t code = BSCharCode(s_->models, q->character);
        // An ordinary character may take a waiting stroke and adds its letter; a delayed stroke
        // only joins the waiting list. An apostrophe is checked even when nothing waits, because
        // it can be refused for exactly that reason.
        if (q->delayedLink == nullptr) {
            if ((n->pendingCount > 0 || code == kApostrophe) && !BSResolveDelayed(s_, n, q)) {
                return REC_SUCCESS;
            }
            text[textLength] = static_cast<char>(code);
        } else if (const int32_t status = BSAddDelayed(s_, &a_, n, q); status != REC_SUCCESS) {
            return status;
        }
        n->score = clamp32(score);
        n->rankingScore = ranking;
        n->predecessor = p;
        // The kind of the node before the word decides: outside a word the new word is complete,
        // otherwise it goes one list deeper.
        if (n->startNode->kind != BS_IN_WORD) {
            complete(n, budget);
        } else if (uint32_t(d) + 1 < depthCount_) {
            // Limit 0, because partial words set no cutoff.
            BSInsertIndexedWord(n, &lists_[d + 1], &indexes_[d + 1], 0);
            if (cursor_ >= 0 && cursor_ < d + 1) {
                cursor_ = d + 1;
            }
        }
        return REC_SUCCESS;
    }

    // Decides what becomes of a word whose beginning has been reached: drop it, add it to the
    // results, or hold it as a fallback.
    void complete(BSWordNode* n, uint32_t budget) {
        const BSStackNode* start = n->startNode;
        // Arcs are turned into grammar states so that isDuplicate() keeps apart equal texts
        // reached through different states.
        if (!ngramMode(s_) && s_->pass == 0 && start->lex.grammar != nullptr) {
            n->grammar = start->lex.grammar;
            n->grammarStates[0] = BSGrammarStateOfArc(n->grammar, start->lex.arc);
            n->grammarStates[1] = BSGrammarStateOfArc(n->grammar, n->endNode->lex.arc);
        }
        if (!plausibleNumber(n)) {
            // No date or time holds these fields: no answer.
        } else if (n->pendingCount == 0) {
            cutoff_ = BSInsertIndexedWord(n, &result_, &resultIndex_, budget);
            // So far counter held search penalties. BSLanguageModelScoreAt() reads a non-zero
            // counter as a value already looked up, so it has to be cleared.
            n->counter = 0;
        } else if (n->pendingCount == 1 && result_ == nullptr &&
                   s_->decoder->wordPool.bytes + poolA_.bytes > kPendingUnderPressure) {
            // Under memory pressure one unexplained stroke is tolerated while there is no result,
            // at the cost of ranking below words that explain everything.
            n->rankingScore -= kPendingPenalty;
            cutoff_ = BSInsertIndexedWord(n, &result_, &resultIndex_, budget);
            n->counter = 0;
        } else if (n->pendingCount != kRejected) {
            keepUnresolved(n);
        }
        // The first complete word reaching back to the committed position ends the dive, whether
        // or not it was kept; pick() then compares all lists.
        if (cursor_ != -1 && positionOf(start) <= m_) {
            cursor_ = -1;
        }
    }

    // The word's text is built from its end, so it is held reversed.
    static bool plausibleNumber(const BSWordNode* n) {
        // The field check needs reading order: 12/31 is held as 13/21 at this point. The zeroed
        // buffer has room for the longest word.
        std::array<char, UINT8_MAX + 1> forward{};
        const std::size_t length = strnlen(n->text, forward.size());
        std::reverse_copy(n->text, n->text + length, forward.begin());
        return BSNumberFieldsPlausible(std::string_view(forward.data(), length));
    }

    // A word that leaves strokes it took as dots or bars unexplained is no
    // answer while a word that explains them all ends here; but when none
    // does (ink with extra strokes: a pen lifted inside a letter, a shadow
    // stroke), dropping them all would leave nothing but the unidentified
    // mark. The best of them, each unexplained stroke costing the penalty,
    // stands in.
    void keepUnresolved(BSWordNode* n) {
        // A ranking of 900 with two strokes pending counts as -100. On a tie the word found first
        // stays.
        const int64_t ranked =
            int64_t{n->rankingScore} - int64_t{kPendingPenalty} * n->pendingCount;
        if (unresolved_ == nullptr || ranked > unresolvedRank_) {
            unresolved_ = n;
            unresolvedRank_ = ranked;
        }
    }

    int32_t finish(BSWordNode** out) {
        // The fallback is used only without a proper result, and its score now carries the penalty
        // that so far only affected the choice.
        if (result_ == nullptr && unresolved_ != nullptr) {
            unresolved_->score = clamp32(int64_t{unresolved_->score} -
                                         int64_t{kPendingPenalty} * unresolved_->pendingCount);
            unresolved_->next = nullptr;
            result_ = unresolved_;
        }
        BSWordNode** place = out;
        for (BSWordNode* w = result_; w != nullptr; w = w->next) {
            // Only the finished word's text is turned into reading order; its predecessors keep
            // theirs from the end.
            std::reverse(w->text, w->text + std::strlen(w->text));
            // Callers get the total score, but the list is still in the order of score per frame,
            // so rankingScore need not descend until BSSortWords() has run.
            w->rankingScore = w->score;
            // The working heap goes away with the collector, so the result and its predecessors
            // must move to the decoder's pool.
            BSWordNode* copy = copyWordChain(&s_->decoder->wordPool, &s_->decoder->tempHeaps, w);
            if (copy == nullptr) {
                return REC_OUT_OF_MEMORY;
            }
            *place = copy;
            place = &copy->next;
        }
        return REC_SUCCESS;
    }

    BSSearch* s_;
    uint16_t m_;
    uint16_t e_;
    uint32_t depthCount_;
    // Holds the partial words, their lists and their delayed strokes for the life of the
    // collector.
    MemDirectory a_{};
    bool madeA_ = false;
    BSWordPool poolA_{};
    // lists_[d] holds the partial words of d characters, highest ranking first when inserted.
    BSWordNode** lists_ = nullptr;
    std::vector<BSWordIndex> indexes_;  // beside lists_
    BSWordNode* result_ = nullptr;
    BSWordIndex resultIndex_{true};
    BSWordNode* unresolved_ = nullptr;
    int64_t unresolvedRank_ = 0;
    // Lowest whole-path score worth following.
    int32_t floor_ = BS_NO_SCORE;
    int32_t cutoff_ = 0;
    // Depth the dive has reached, or -1 once lists are chosen by key.
    int32_t cursor_ = 0;
};

// Lower-case form of every letter of `text`.
std::string lowered(const char* text) {
    // Works byte by byte; the casts to uint8_t keep codes above 127 from turning negative where
    // char is signed.
    std::string out(text);
    for (char& c : out) {
        c = static_cast<char>(CharToLower(static_cast<uint8_t>(c)));
    }
    return out;
}

bool startsUpper(const char* text) {
    return text[0] != '\0' && CharIsUpper(static_cast<uint8_t>(text[0])) != 0;
}

bool startsLower(const char* text) {
    return text[0] != '\0' && CharIsLower(static_cast<uint8_t>(text[0])) != 0;
}

// During the frame loop the history's current directory still holds the
// previous word slot's answers: the results swap the two afterwards.
bool historyEmpty(const BSSearch* s) {
    const BSAnswerHistory& h = s->decoder->history;
    return h.started == 0 || h.records[h.current].count == 0;
}

}  // namespace

// Returns a zeroed node with arrays for `slots` characters and `textBytes` of text, or null. A
// count of 0 leaves the matching pointers null. After a failure the slots already taken stay used
// until the heap is destroyed.
BSWordNode* BSBSNodeNew(BSWordPool* pool, MemDirectory* heaps, uint32_t slots, uint32_t textBytes) {
    // One more than BS_POOL_WORD_NODES, because takeSlots() never fills the last slot; this way
    // exactly that many nodes fit.
    BSWordNode* node = takeSlots(heaps, pool->nodes, pool->nodesUsed, 1, BS_POOL_WORD_NODES + 1,
                                 BS_POOL_WORD_NODE_BYTES, pool->bytes);
    BSStackNode** nodes = nullptr;
    BSCharRecord* records = nullptr;
    char* text = nullptr;
    if (node != nullptr && slots > 0) {
        nodes = takeSlots(heaps, pool->charNodes, pool->charNodesUsed, slots, BS_POOL_SLOTS,
                          BS_POOL_CHAR_NODE_BYTES, pool->bytes);
        records = takeSlots(heaps, pool->charRecords, pool->charRecordsUsed, slots, BS_POOL_SLOTS,
                            BS_POOL_CHAR_RECORD_BYTES, pool->bytes);
    }
    if (node != nullptr && textBytes > 0) {
        text = takeSlots(heaps, pool->texts, pool->textsUsed, textBytes, BS_POOL_SLOTS,
                         BS_POOL_TEXT_BYTES, pool->bytes);
    }
    if (node == nullptr || (slots > 0 && (nodes == nullptr || records == nullptr)) ||
        (textBytes > 0 && text == nullptr)) {
        LogWarning("MemAlloc in BSBSNodeNew()");
        return nullptr;
    }
    node->charNodes = nodes;
    node->charRecords = records;
    node->text = text;
    return node;
}

// Finds duplicates by scanning, for lists without an index. Of two duplicates the better score
// stays, and on a tie the older word; a dropped word returns 0, just like a list shorter than the
// limit.
int32_t BSInsertWord(BSWordNode* word, BSWordNode** list, bool final, uint32_t limit) {
    for (BSWordNode** link = list; *link != nullptr; link = &(*link)->next) {
        BSWordNode* c = *link;
        if (!isDuplicate(c, word, final)) {
            continue;
        }
        if (c->score >= word->score) {
            return 0;
        }
        *link = c->next;  // the worse duplicate leaves
        break;
    }
    return placeByRanking(word, list, limit);
}

BSWordIndex::BSWordIndex(bool final) : final_(final) {}

// A word must not change its text, start node, first grammar state or pending strokes while it is
// filed, or remove() will look under another key.
uint64_t BSWordIndex::keyOf(const BSWordNode* word) const {
    // What every duplicate of the word shares with it: a final word's may
    // start at another node of the same position, a partial word's starts at
    // the same node and has the same pending delayed strokes.
    uint64_t key = std::hash<std::string_view>{}(wordTextOf(word));
    key = mixWordKey(key, uint64_t(uint16_t(word->grammarStates[0])));
    // The second grammar state is left out because one route in isDuplicate() ignores it; with it
    // in the key, such duplicates would be missed.
    if (final_) {
        return mixWordKey(key, positionOf(word->startNode));
    }
    key = mixWordKey(key, reinterpret_cast<uintptr_t>(word->startNode));
    key = mixWordKey(key, word->pendingCount);
    for (uint32_t i = 0; i < word->pendingCount && word->delayed != nullptr; ++i) {
        const BSStackNode* stroke = word->delayed[i].stroke;
        if (stroke != nullptr) {
            key = mixWordKey(key, stroke->character);
            key = mixWordKey(key, uint64_t(uint32_t(stroke->position)));
        }
    }
    return key;
}

// A partial word with strokes pending but no list matches words with any list, so no single key
// could find all its duplicates. Such words are only counted.
bool BSWordIndex::unfiled(const BSWordNode* word) const {
    return !final_ && word->delayed == nullptr && word->pendingCount != 0;
}

void BSWordIndex::add(BSWordNode* word) {
    if (unfiled(word)) {
        ++unfiledCount_;
        return;
    }
    byKey_[keyOf(word)].push_back(word);
}

// Has to see the word in the state it was added in, both for the key and for the choice between
// counting and filing.
void BSWordIndex::remove(const BSWordNode* word) {
    if (unfiled(word)) {
        --unfiledCount_;
        return;
    }
    const auto it = byKey_.find(keyOf(word));
    if (it == byKey_.end()) {
        return;
    }
    std::vector<BSWordNode*>& words = it->second;
    words.erase(std::remove(words.begin(), words.end(), word), words.end());
    if (words.empty()) {
        byKey_.erase(it);
    }
}

// While one uncounted-by-key word is in the list, lookups for other words are unreliable too, so
// the caller must scan.
bool BSWordIndex::exact(const BSWordNode* word) const {
    return unfiledCount_ == 0 && !unfiled(word);
}

// Different words can share a key by chance, so callers still test each one with isDuplicate().
// The pointer holds only until the index changes.
const std::vector<BSWordNode*>* BSWordIndex::sameWord(const BSWordNode* word) const {
    const auto it = byKey_.find(keyOf(word));
    return it != byKey_.end() ? &it->second : nullptr;
}

// Does the same as BSInsertWord() but finds the duplicate by key. The list and the index must hold
// the same words before the call, and do so again after it.
int32_t BSInsertIndexedWord(BSWordNode* word, BSWordNode** list, BSWordIndex* index,
                            uint32_t limit) {
    const bool final = index->final();
    if (BSWordNode* c = firstListedDuplicate(*index, *list, word, final); c != nullptr) {
        if (c->score >= word->score) {
            return 0;
        }
        // The list is singly linked, so the link that leads to c has to be found by walking.
        BSWordNode** link = list;
        while (*link != c) {
            link = &(*link)->next;
        }
        *link = c->next;  // the worse duplicate leaves
        index->remove(c);
    }
    index->add(word);
    return placeByRanking(word, list, limit);
}

// Insertion sort by descending score. The >= keeps equal words in their old order: 5a, 7, 5b
// becomes 7, 5a, 5b.
void BSSortWordChain(BSWordNode** list) {
    BSWordNode* sorted = nullptr;
    for (BSWordNode* w = *list; w != nullptr;) {
        BSWordNode* next = w->next;
        BSWordNode** link = &sorted;
        while (*link != nullptr && (*link)->score >= w->score) {
            link = &(*link)->next;
        }
        w->next = *link;
        *link = w;
        w = next;
    }
    *list = sorted;
}

int16_t BSGrammarStateOfArc(const WDFswg* g, uint16_t arc) {
    if (g == nullptr || g->stateCount < 2 || g->firstArc == nullptr) {
        return 0;
    }
    uint32_t low = 0;
    uint32_t high = g->stateCount;  // firstArc has stateCount + 1 entries
    // Looks for the last state whose first arc is not after `arc`. With firstArc 0, 3, 5, 9 and
    // arc 4, mid 1 raises low to 1, mid 2 lowers high to 2, and the state is 1. States without
    // arcs share their neighbour's entry and are passed over.
    while (high - low > 1) {
        const uint32_t mid = (low + high) / 2;
        if (g->firstArc[mid] <= arc) {
            low = mid;
        } else {
            high = mid;
        }
    }
    return static_cast<int16_t>(low);
}

// The more memory the pools hold, the fewer words set the cutoff; from 4,000,001 bytes on the
// result is 0, which stops the walk.
uint32_t BSWordBudget(uint32_t bytes) {
    if (bytes < 2000001) {
        return 25;
    }
    if (bytes < 2500001) {
        return 10;
    }
    if (bytes < 3000001) {
        return 5;
    }
    if (bytes < 3500001) {
        return 2;
    }
    return bytes < 4000001 ? 1 : 0;
}

// Charges an ordinary character that can take delayed strokes when one of its frames is marked as
// overlapped. The first such frame settles it, so the penalty does not grow with their number.
int32_t BSDelayedPenalty(const BSSearch* s, const BSStackNode* q) {
    if (q->delayedLink != nullptr || q->parent == nullptr ||
        BSDelayedStrokeCount(BSCharCode(s->models, q->character)) == 0) {
        return 0;
    }
    const FrameMapEntry* map = mapInForce(s);
    if (map == nullptr) {
        return 0;
    }
    for (int32_t f = std::max<int32_t>(q->parent->position, 0);
         f < q->position && f < int32_t{s->frames}; ++f) {
        if (map[f].overlapCount != 0) {
            return s->decoder->useCharNgram != 0 && s->pass == 0 ? -300 : -200;
        }
    }
    return 0;
}

// Gives `word` its own copy of the list of `from`, pending entries first and resolved ones after
// them, with `extra` free places at the end. Without a source list the word starts with none and
// with both counts at 0.
int32_t BSNewDelayedList(MemDirectory* heaps, BSWordNode* word, const BSWordNode* from,
                         uint32_t extra) {
    word->delayed = nullptr;
    word->pendingCount = 0;
    word->resolvedCount = 0;
    if (from == nullptr || from->delayed == nullptr) {
        return REC_SUCCESS;
    }
    const uint32_t used = uint32_t{from->pendingCount} + from->resolvedCount;
    auto* list = static_cast<BSDelayedEntry*>(
        MemAllocFromHeapIdDir(heaps, nullptr, (used + extra) * uint32_t{sizeof(BSDelayedEntry)}));
    if (list == nullptr) {
        LogWarning("MemAlloc in BSNewDelayedList()");
        return REC_OUT_OF_MEMORY;
    }
    std::memcpy(list, from->delayed, used * sizeof(BSDelayedEntry));
    word->delayed = list;
    word->pendingCount = from->pendingCount;
    word->resolvedCount = from->resolvedCount;
    return REC_SUCCESS;
}

int32_t BSAddDelayed(const BSSearch* s, MemDirectory* heaps, BSWordNode* word, BSStackNode* d) {
    BSDelayedEntry entry{nullptr, d, 0, 0, 0};
    strokeExtent(s, positionOf(d), &entry.minX, &entry.maxX);
    // Minimum plus maximum is twice the middle of the stroke, which orders strokes by centre
    // without a division: 10 to 20 gives 30.
    entry.sum = clamp32(int64_t{entry.minX} + entry.maxX);
    if (word->pendingCount == 0 || word->delayed == nullptr) {
        // Nothing pending: the list starts afresh with room for this entry.
        word->delayed = static_cast<BSDelayedEntry*>(
            MemAllocFromHeapIdDir(heaps, nullptr, uint32_t{sizeof(BSDelayedEntry)}));
        word->pendingCount = 0;
        word->resolvedCount = 0;
        if (word->delayed == nullptr) {
            LogWarning("MemAlloc in BSNewDelayedList()");
            return REC_OUT_OF_MEMORY;
        }
    }
    // Pending strokes are kept from right to left, matching a word built from its end; equal sums
    // go behind. The shift moves the resolved entries too, so the list needs one free place, which
    // BSNewDelayedList() provides through `extra`.
    const uint32_t used = uint32_t{word->pendingCount} + word->resolvedCount;
    uint32_t at = 0;
    while (at < word->pendingCount && word->delayed[at].sum >= entry.sum) {
        ++at;
    }
    std::memmove(&word->delayed[at + 1], &word->delayed[at], (used - at) * sizeof(BSDelayedEntry));
    word->delayed[at] = entry;
    ++word->pendingCount;
    return REC_SUCCESS;
}

// Lets character q take at most one waiting stroke with the same character. It returns false only
// for an apostrophe that spans no frames and finds no stroke; other characters pass even when
// nothing matches.
bool BSResolveDelayed(const BSSearch* s, BSWordNode* word, BSStackNode* q) {
    const uint8_t code = BSCharCode(s->models, q->character);
    const bool spansFrames = q->parent != nullptr && q->position > q->parent->position;
    // Characters without delayed strokes need nothing, and an apostrophe with frames of its own
    // was written as a character.
    if (BSDelayedStrokeCount(code) == 0 || (code == kApostrophe && spansFrames)) {
        return true;
    }
    // Only the two rightmost waiting strokes are tried, so a stroke can be taken out of order by
    // one place at most.
    for (uint32_t i = 0; i < 2 && i < word->pendingCount && word->delayed != nullptr; ++i) {
        BSDelayedEntry entry = word->delayed[i];
        if (entry.stroke == nullptr || entry.stroke->character != q->character) {
            continue;
        }
        // The entry moves from the pending part to the front of the resolved part: with A, B, C
        // pending, taking B leaves A, C pending and B first among the resolved.
        const uint32_t pending = word->pendingCount;
        std::memmove(&word->delayed[i], &word->delayed[i + 1],
                     (pending - i - 1) * sizeof(BSDelayedEntry));
        entry.receiver = q;
        word->delayed[pending - 1] = entry;
        --word->pendingCount;
        ++word->resolvedCount;
        // With nothing left waiting, the resolved entries are let go as well and the next delayed
        // stroke starts a new list.
        if (word->pendingCount == 0) {
            word->delayed = nullptr;
            word->resolvedCount = 0;
        }
        return true;
    }
    if (code == kApostrophe && !spansFrames) {
        word->pendingCount = kRejected;
        return false;
    }
    return true;
}

int32_t BSCollectWords(BSSearch* s, uint16_t e) {
    return BSCollectWordsFrom(s, s->committed, e, &s->wordsAtEnd[e]);
}

int32_t BSCollectWordsFrom(BSSearch* s, uint16_t committed, uint16_t e, BSWordNode** out) {
    // An end outside the committed position and the last frame gives an empty list, not an error.
    if (e < committed || e > s->frames) {
        *out = nullptr;
        return REC_SUCCESS;
    }
    Collector collector(s, committed, e);
    return collector.run(out);
}

// Moves the words ending at e into row slots by start: slot i takes those starting at i - 1, so
// with e 9 a word from 4 goes to slot 5. Each word is put in front, which reverses the order
// within a slot.
int32_t BSFileWordsBySpan(BSSearch* s, uint16_t e) {
    BSWordNode** row = s->fastWords[e];
    for (uint32_t i = s->committed + 1U; i <= e; ++i) {
        row[i] = nullptr;
    }
    for (BSWordNode* w = s->wordsAtEnd[e]; w != nullptr;) {
        BSWordNode* next = w->next;
        // The cap at e keeps a word that starts at its own end inside the row.
        const uint32_t at = std::min<uint32_t>(positionOf(w->startNode) + 1U, e);
        w->next = row[at];
        row[at] = w;
        w = next;
    }
    // The words were relinked through the same next field, so the old list head must not be used
    // again.
    s->wordsAtEnd[e] = nullptr;
    return REC_SUCCESS;
}

// Stable sort by descending rankingScore. In n-gram mode and in later passes, words marked
// BS_NO_SCORE are left out. Links change only after the sorting, so on failure the list is as it
// was.
int32_t BSSortWords(BSSearch* s, BSWordNode** list) {
    try {
        std::vector<BSWordNode*> words;
        const bool dropUnscored = s->pass != 0 || ngramMode(s);
        for (BSWordNode* w = *list; w != nullptr; w = w->next) {
            if (!dropUnscored || w->rankingScore != BS_NO_SCORE) {
                words.push_back(w);
            }
        }
        std::stable_sort(words.begin(), words.end(), [](const BSWordNode* a, const BSWordNode* b) {
            return a->rankingScore > b->rankingScore;
        });
        BSWordNode* head = nullptr;
        for (auto it = words.rbegin(); it != words.rend(); ++it) {
            (*it)->next = head;
            head = *it;
        }
        *list = head;
        return REC_SUCCESS;
    } catch (const std::bad_alloc&) {
        return REC_OUT_OF_MEMORY;
    }
}

BSLMConstants BSLanguageModelConstants(const BSSearch* s) {
    return s->settings->lm.isClass != 0 ? BS_LM_CLASS : BS_LM_PLAIN;
}

// Tries the model with the text as written, then in lower case, and after that the dictionaries in
// the same order. Only a model hit sets a value; a dictionary hit returns BS_LM_IN_DICTIONARY with
// value 0.
int32_t BSWordLookup(const BSSearch* s, const char* text, int32_t* value, bool* wasLowered) {
    *value = 0;
    *wasLowered = false;
    const WDSettings* st = s->settings;
    const bool upper = startsUpper(text);
    const std::string lower = upper ? lowered(text) : std::string();
    if (st->hasLM != 0) {
        if (LMWordValue(&st->lm, text, value, 0) == REC_SUCCESS) {
            return REC_SUCCESS;
        }
        if (upper && LMWordValue(&st->lm, lower.c_str(), value, 0) == REC_SUCCESS) {
            *wasLowered = true;
            return REC_SUCCESS;
        }
    }
    *value = 0;
    WDDictionary* dicts = s->decoder->dictionaries;
    int32_t status = WDGetWordActiveDicts(dicts, text, nullptr, nullptr, nullptr, 0);
    if (status != REC_SUCCESS && upper) {
        const int32_t second =
            WDGetWordActiveDicts(dicts, lower.c_str(), nullptr, nullptr, nullptr, 0);
        if (second == REC_SUCCESS) {
            *wasLowered = true;
        }
        // The lower-case answer replaces the first one if it succeeded or the first was merely
        // "not found"; a real failure of the first lookup is not hidden.
        status = second == REC_SUCCESS || status == WD_NOT_FOUND ? second : status;
    }
    return status == REC_SUCCESS ? BS_LM_IN_DICTIONARY : status;
}

int32_t BSLanguageModelValue(const BSSearch* s, int32_t status, int32_t value) {
    const LanguageModel& lm = s->settings->lm;
    const BSLMConstants k = BSLanguageModelConstants(s);
    int32_t f = k.unknownWord;  // also a failing dictionary
    if (status == REC_SUCCESS) {
        f = value;
        if (lm.isClass != 0) {
            // For a class model the value is an index into the tables. As an unsigned number a
            // negative index becomes huge and fails the bounds tests.
            const auto v = static_cast<uint32_t>(value);
            f = v < lm.unigramCount && lm.unigrams != nullptr
                    ? int32_t{static_cast<int16_t>(lm.unigrams[v])}
                    : 0;
            if (v < lm.categoryCount && lm.categoryScores != nullptr) {
                f += lm.categoryScores[v];
            }
        }
    } else if (status == BS_LM_IN_DICTIONARY) {
        f = k.notInModel;
    } else if (status != LM_NOT_FOUND) {
        DebugPrint("LM bug\n");
    }
    // Class models carry a fixed deduction of 7, whatever the status: a unigram of -120 with a
    // category score of -5 gives -132.
    return lm.isClass != 0 ? f - 7 : f;
}

int32_t BSCombineLanguageModel(const BSSearch* s, int32_t score, int32_t f) {
    const int64_t ww = s->settings->params.wordWeight;
    const int64_t wl = s->settings->params.lmWeight;
    if (ww == 0) {
        return score;  // no word weight: no language-model term
    }
    // Equals the score plus f times lmWeight / wordWeight, but divides only once to lose less to
    // rounding: weights 4 and 2, score 100 and f -30 give 340 / 4 = 85.
    return clamp32((ww * score + wl * f) / ww);
}

// Type 0 ranks by plain score. Types 1 and 4 use the language model everywhere, types 2 and 3 only
// at the start of the text; in other cases the rankings stay as they are.
int32_t BSLanguageModelScoreAt(BSSearch* s, BSWordNode** list, int32_t type, bool textStart) {
    if (type == 0) {
        for (BSWordNode* w = *list; w != nullptr; w = w->next) {
            w->rankingScore = w->score;
        }
        return REC_SUCCESS;
    }
    const bool classStart = textStart && type >= 4;
    if (type != 1 && type != 4 && !(textStart && (type == 2 || type == 3))) {
        return REC_SUCCESS;
    }
    const bool classModel = s->settings->lm.isClass != 0;
    const BSLMConstants k = BSLanguageModelConstants(s);
    for (BSWordNode* w = *list; w != nullptr; w = w->next) {
        const char* text = w->text != nullptr ? w->text : "";
        int32_t value = 0;
        bool wasLowered = false;
        int32_t status = REC_SUCCESS;
        // A non-zero counter is the model value of an earlier call. It is reused only for words
        // starting in lower case, since for capitals the lookup must also tell whether the
        // lower-case form matched. A stored 0 cannot be told from "none" and is looked up again.
        if (w->counter != 0 && startsLower(text)) {
            value = static_cast<int32_t>(w->counter);
        } else {
            status = BSWordLookup(s, text, &value, &wasLowered);
            w->counter = static_cast<uint32_t>(value);
        }
        // A capital that only matched in lower case is expected at the start of a text and costs
        // nothing there.
        const bool casePenalty = wasLowered && !textStart;
        int64_t f = BSLanguageModelValue(s, status, value);
        if (classStart && startsLower(text)) {
            f += classModel ? BS_LM_CLASS.unknownWord : BS_LM_PLAIN.unknownWord;
        } else if (casePenalty) {
            f += k.casePenalty;
        }
        if (!classModel) {
            // Scales plain-model values by 1779 / 1024, about 1.74, in 64 bits: -1024 becomes
            // -1779.
            f = (f * 1779) >> 10;
        }
        const int32_t combined = BSCombineLanguageModel(s, w->score, clamp32(f));
        w->rankingScore = combined;
        w->lmScore = combined;
    }
    return REC_SUCCESS;
}

int32_t BSLanguageModelScore(BSSearch* s, BSWordNode** list, int32_t type) {
    // The first word of the list decides for all of them, so the list should hold words with a
    // common start.
    const bool textStart =
        historyEmpty(s) && *list != nullptr && positionOf((*list)->startNode) == 0;
    return BSLanguageModelScoreAt(s, list, type, textStart);
}
