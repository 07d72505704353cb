/*
 * Finds the words of one word slot with a beam search over frame positions 0 to N. BSDataComplete
 * allocates the search state, BSSearchPrepare sizes its stacks and tables, and BSFastPass drives
 * the loop: empty a position's heap into a sorted list, gather the words ending there, advance the
 * commit point, then expand surviving nodes into later positions. When matchType is 1, an advance
 * runs the detailed match and rescores the stacks. Heaps, hash buckets and thresholds are shared
 * through the search's current set. Positions must be handled in rising order, because rescoring
 * builds on parents that end earlier.
 */
#include "recognition/engine/search/StackSearch.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

#include "recognition/engine/common/Log.h"
#include "recognition/engine/frameref/FrameRef.h"
#include "recognition/engine/neural/NeuralNet.h"

namespace {

constexpr const char* kPrepareFailure = "Mem alloc in BSDataComplete";

void warnReturning(const char* step, int32_t status) {
    LogPrint(LOG_WARNINGS, "Warning: %s ... Returning %d\n", step, int{status});
}

// Zeroed items from the temporary heaps, or null.
template <typename T>
T* tempItems(BSSearch* s, uint64_t count) {
    // NOLINTNEXTLINE(bugprone-sizeof-expression): T is often a pointer type
    const uint64_t bytes = (count == 0 ? 1 : count) * sizeof(T);
    // The allocator takes a 32-bit size, so a larger request is refused here instead of being cut
    // down by the cast below. A count of 0 has already become one item, so a null result means
    // failure and not an empty table.
    if (bytes > UINT32_MAX) {
        return nullptr;
    }
    void* block = MemAllocFromHeapIdDir(&s->decoder->tempHeaps, nullptr, uint32_t(bytes));
    if (block != nullptr) {
        std::memset(block, 0, bytes);
    }
    return static_cast<T*>(block);
}

// The n-gram lexicon serves pass 0 alone. Hashing, state comparison, node creation and stack setup
// switch on this same test, so they have to agree on which half of BSLexState is filled in.
bool ngramMode(const BSSearch* s) {
    return s->decoder->useCharNgram != 0 && s->pass == 0;
}

// Nodes with the same dictionary and state land in the same bucket. With a base of 30 and state 3
// the sum is 30 + 3 * 658 = 2004, which leaves bucket 9 of 133. Grammar and arc are not hashed, so
// sameState has to tell such nodes apart.
uint32_t bucketOf(const BSSearch* s, const BSStackNode* n) {
    if (ngramMode(s)) {
        return uint32_t(reinterpret_cast<uintptr_t>(n->lex.ngramEntry)) % BS_BUCKETS;
    }
    // Unsigned 32-bit arithmetic on the pointer's low 32 bits.
    const auto base = uint32_t(reinterpret_cast<uintptr_t>(n->lex.dictionary));
    return (base + n->lex.state * BS_BUCKET_STATE_FACTOR) % BS_BUCKETS;
}

bool sameState(const BSSearch* s, const BSStackNode* a, const BSStackNode* b) {
    if (ngramMode(s)) {
        // Only in-word nodes need the same context entry to merge; for the other kinds an equal
        // kind is enough.
        return a->kind == b->kind &&
               (a->kind != BS_IN_WORD || a->lex.ngramEntry == b->lex.ngramEntry);
    }
    const BSLexState& x = a->lex;
    const BSLexState& y = b->lex;
    if (x.grammar != nullptr && y.grammar != nullptr && x.arc == BS_NO_ARC && y.arc == BS_NO_ARC) {
        return true;
    }
    if (x.dictionary != y.dictionary || x.state != y.state) {
        return false;
    }
    // Equal dictionary states still differ when they were reached through different grammar arcs,
    // or when only one of them came from a grammar.
    return (x.grammar == nullptr && y.grammar == nullptr) ||
           (x.grammar == y.grammar && x.arc == y.arc);
}

// The heaps of a set lie in one flat array, a slice of heapCapacity slots for each position. With
// a capacity of 30, position 2 starts at slot 60. The stride must be the set's capacity and not
// the search width, since the two can differ.
BSStackNode** heapOf(const BSStackSet& set, uint16_t p) {
    return set.heaps + size_t(p) * set.heapCapacity;
}

BSStackNode** bucketsOf(const BSStackSet& set, uint16_t p) {
    return set.buckets + size_t(p) * BS_BUCKETS;
}

// Keeps heapSlot in step with the array. inHeap and the merge in BSStackInsert rely on that slot,
// so heap writes have to go through here.
void place(BSStackNode** heap, uint16_t slot, BSStackNode* node) {
    heap[slot] = node;
    node->heapSlot = slot;
}

// Restores the heap order around `slot` among `count` nodes: up while the
// parent scores at least as high, else down towards the weaker child.
void heapAdjust(BSStackNode** heap, uint16_t count, uint16_t slot) {
    // The node is held aside while others shift into the gap, and is written back once at its
    // final slot. Example: scores 3, 7, 5 with the root replaced by 6 compare 6 with the weaker
    // child 5, move 5 up and end as 5, 7, 6. On a tie the moved node goes above its parent.
    BSStackNode* node = heap[slot];
    if (slot != 0 && heap[(slot - 1) / 2]->score >= node->score) {
        while (slot != 0 && heap[(slot - 1) / 2]->score >= node->score) {
            const auto parent = static_cast<uint16_t>((slot - 1) / 2);
            place(heap, slot, heap[parent]);
            slot = parent;
        }
        place(heap, slot, node);
        return;
    }
    for (;;) {
        const uint32_t left = 2U * slot + 1;
        if (left >= count) {
            break;
        }
        const uint32_t right = left + 1;
        const uint32_t child =
            right >= count || heap[left]->score <= heap[right]->score ? left : right;
        if (node->score <= heap[child]->score) {
            break;
        }
        place(heap, slot, heap[child]);
        slot = static_cast<uint16_t>(child);
    }
    place(heap, slot, node);
}

// Moves the node at `slot` up while its parent scores at least as high.
void siftUp(BSStackNode** heap, uint16_t slot) {
    BSStackNode* node = heap[slot];
    while (slot != 0 && heap[(slot - 1) / 2]->score >= node->score) {
        const auto parent = static_cast<uint16_t>((slot - 1) / 2);
        place(heap, slot, heap[parent]);
        slot = parent;
    }
    place(heap, slot, node);
}

// A heapSlot of 0 is ambiguous: it belongs to the root, but also to alternatives and to nodes that
// were dropped. Nodes leave a heap through the root, so their slot is 0 and comparing with the
// actual root settles the case.
bool inHeap(const BSStackSet& set, const BSStackNode* n) {
    return n->heapSlot != 0 || heapOf(set, uint16_t(n->position))[0] == n;
}

// Swaps what two records hold, leaving each record's own links in place.
void swapContents(BSStackNode* a, BSStackNode* b) {
    // The links and the heap slot describe where a record hangs, not the path it stores. They are
    // saved and put back so that lists, buckets and heaps stay intact, while a node whose parent
    // pointer names either record now continues from the path swapped into it.
    BSStackNode* const aNext = a->next;
    BSStackNode* const aAlt = a->alternatives;
    BSStackNode* const aBucket = a->bucketLink;
    const uint16_t aSlot = a->heapSlot;
    BSStackNode* const bNext = b->next;
    BSStackNode* const bAlt = b->alternatives;
    BSStackNode* const bBucket = b->bucketLink;
    const uint16_t bSlot = b->heapSlot;
    std::swap(*a, *b);
    a->next = aNext;
    a->alternatives = aAlt;
    a->bucketLink = aBucket;
    a->heapSlot = aSlot;
    b->next = bNext;
    b->alternatives = bAlt;
    b->bucketLink = bBucket;
    b->heapSlot = bSlot;
}

// A root has no parent and counts from 0. Its step is 0 too, so rescoring leaves a root at score
// 0.
int32_t parentScore(const BSStackNode* n) {
    return n->parent != nullptr ? n->parent->score : 0;
}

// Applies `rescore` to every node of a list and its alternatives, re-sorts
// them and sets the position's threshold below the new head.
template <typename Rescore>
void rescoreList(BSSearch* s, uint16_t p, Rescore rescore) {
    // Expects the position to have been popped already, as it works on the list and not on the
    // heap. Alternatives are sorted before the list, because that can change the score held by the
    // listed record. An empty position keeps its old threshold.
    BSStackSet& set = *s->current;
    if (set.heads[p] == nullptr) {
        return;
    }
    for (BSStackNode* x = set.heads[p]; x != nullptr; x = x->next) {
        for (BSStackNode* a = x; a != nullptr; a = a->alternatives) {
            a->score = rescore(a);
        }
        BSSortAlternatives(x);
    }
    set.heads[p] = BSSortNodeList(set.heads[p]);
    set.thresholds[p] = std::max(set.heads[p]->score - s->delta, BS_NO_SCORE);
}

void markNode(BSSearch* s, BSStackNode* x, uint16_t stamp) {
    // The alternatives chain is walked in a loop; recursion only goes to
    // earlier positions, so its depth is bounded by the frame count.
    for (; x != nullptr; x = x->alternatives) {
        // Stopping at a stamped node keeps shared ancestors from being walked again for each path
        // through them. Node stamps start at 0, so the stamp must not be 0, or fresh nodes would
        // look visited. BSFastPass meets this, since the commit point cannot advance at position
        // 0.
        if (x->position == 0 || x->aliveStamp == stamp) {
            return;
        }
        x->aliveStamp = stamp;
        BSStackNode* parent = x->parent;
        if (parent != nullptr) {
            if (parent->kind == BS_IN_WORD) {
                markNode(s, parent, stamp);
            } else if (parent->position != 0) {
                // Behind an in-word parent only that one path is followed. Behind a word boundary
                // the whole popped list at that position is marked, not just the recorded parent.
                for (BSStackNode* n = s->current->heads[parent->position]; n != nullptr;
                     n = n->next) {
                    markNode(s, n, stamp);
                }
            }
        }
    }
}

// Each array has one entry for every position 0 to N, hence frames + 1. The results are checked
// together at the end, and a partial set is simply left on the temporary heap.
int32_t allocateSet(BSSearch* s, BSStackSet& set, uint16_t capacity) {
    const uint32_t positions = s->frames + 1U;
    set.heapCapacity = capacity;
    set.heads = tempItems<BSStackNode*>(s, positions);
    set.counts = tempItems<uint16_t>(s, positions);
    set.earliestBoundary = tempItems<uint16_t>(s, positions);
    set.earliestWordStart = tempItems<uint16_t>(s, positions);
    set.wordEnd = tempItems<uint16_t>(s, positions);
    set.thresholds = tempItems<int32_t>(s, positions);
    set.buckets = tempItems<BSStackNode*>(s, uint64_t(positions) * BS_BUCKETS);
    set.heaps = tempItems<BSStackNode*>(s, uint64_t(positions) * std::max<uint16_t>(capacity, 1));
    if (set.heads == nullptr || set.counts == nullptr || set.earliestBoundary == nullptr ||
        set.earliestWordStart == nullptr || set.wordEnd == nullptr || set.thresholds == nullptr ||
        set.buckets == nullptr || set.heaps == nullptr) {
        return REC_OUT_OF_MEMORY;
    }
    // tempItems returns zeroed memory, but 0 is a real position and a real score. The minimum
    // trackers must start at BS_NONE so that std::min can lower them, and the thresholds at the
    // floor so that they reject nothing at first.
    std::fill_n(set.earliestBoundary, positions, BS_NONE);
    std::fill_n(set.earliestWordStart, positions, BS_NONE);
    std::fill_n(set.thresholds, positions, BS_NO_SCORE);
    return REC_SUCCESS;
}

// Builds a triangular table: row e has slots 0 to e, because a word ending at e cannot start later
// than e. With 3 frames the rows hold 1, 2, 3 and 4 slots. One failed row makes the whole table
// null.
BSWordNode*** spanTable(BSSearch* s) {
    auto** rows = tempItems<BSWordNode**>(s, s->frames + 1U);
    for (uint32_t e = 0; rows != nullptr && e <= s->frames; ++e) {
        rows[e] = tempItems<BSWordNode*>(s, e + 1U);
        if (rows[e] == nullptr) {
            return nullptr;
        }
    }
    return rows;
}

void forEachFrame(WordSlot* slot, int32_t strokes, auto visit) {
    if (slot->mixedFrameProbs == nullptr || slot->winCenCounts == nullptr) {
        return;
    }
    // The stroke count is also capped by charCapacity, which bounds the per-stroke arrays. Strokes
    // with a null frame array are skipped.
    for (int32_t k = 0; k < strokes && k < slot->charCapacity; ++k) {
        MixedFrameProb* frames = slot->mixedFrameProbs[k];
        for (uint16_t f = 0; frames != nullptr && f < slot->winCenCounts[k]; ++f) {
            visit(k, frames[f]);
        }
    }
}

// An active dictionary needs something to walk: either its own word trie or, when compressed, a
// loaded module.
bool dictionaryUsable(const WDDictionary* d) {
    const bool compressed = (d->type & WD_TYPE_COMPRESSED) != 0;
    return d->active != 0 && (d->hasWordTrie != 0 || (compressed && d->module != nullptr));
}

int32_t addRoot(BSSearch* s, const BSLexState& lex, uint16_t start) {
    BSStackNode* root = BSNewSNode(s, nullptr, &lex, 0, 0, int16_t(start));
    if (root == nullptr) {
        warnReturning("BSNewSNode in BSStackInitialize", REC_OUT_OF_MEMORY);
        return REC_OUT_OF_MEMORY;
    }
    // A root acts as a word that has just ended at start, so the first word begins at start + 1.
    // BSCommitPoint compares these two fields across stacks, which is why they must keep this
    // offset of one. They have to be set before the insert, which reads wordStart.
    root->boundary = start;
    root->wordStart = static_cast<uint16_t>(start + 1);
    root->kind = BS_WORD_END;
    BSStackInsert(s, root);
    return REC_SUCCESS;
}

int32_t dictionaryRoots(BSSearch* s, uint16_t start) {
    for (WDDictionary* d = s->decoder->dictionaries; d != nullptr; d = d->next) {
        if (!dictionaryUsable(d)) {
            continue;
        }
        const bool compressed = (d->type & WD_TYPE_COMPRESSED) != 0;
        if (compressed && s->settings->params.dictMask != 0) {
            LogWarning("WARNING: COMPRESSED DICT IS ACTIVE AND DICTMASK IS ON.\n");
            LogWarning("CURRENTLY CURSIVE COMPR DICTS DO NOT CONTAIN MASK INFO.\n");
            LogWarning("TO USE COMPRESSED DICT, TURN OFF DICTMASK IN PARAMS FILE.\n");
            return REC_NOT_SUPPORTED;
        }
        // A compressed dictionary starts at state 0, the others at their wordRoot. Both carry
        // BS_NO_ARC, which marks the root as entered without a grammar.
        const BSLexState lex{d, compressed ? 0 : d->wordRoot, nullptr, BS_NO_ARC, nullptr, 0};
        if (const int32_t status = addRoot(s, lex, start); status != REC_SUCCESS) {
            return status;
        }
        // Counts dictionary roots in the fast pass only; the grammar roots added further down are
        // not included.
        if (s->pass == 0) {
            ++s->rootCount;
        }
        if (d->temporary != 0) {
            break;  // a temporary dictionary at the head is searched alone
        }
    }
    if (s->pass != 0) {
        return REC_SUCCESS;
    }
    for (WDFswg* g = s->decoder->grammars; g != nullptr; g = g->next) {
        if (g->arcs == nullptr) {
            continue;
        }
        // Each initial arc in the half-open range from initialFirst to initialLast gets its own
        // root. An arc without a dictionary still gets one, with a null dictionary and state 0,
        // and is then told apart by its grammar and arc.
        for (uint16_t arc = g->initialFirst; arc < g->initialLast; ++arc) {
            const uint16_t index = g->arcs[arc].dictionary;
            WDDictionary* d =
                index == BS_NO_ARC || g->dictionaries == nullptr ? nullptr : g->dictionaries[index];
            const BSLexState lex{d, d != nullptr ? d->wordRoot : 0, g, arc, nullptr, 0};
            if (const int32_t status = addRoot(s, lex, start); status != REC_SUCCESS) {
                return status;
            }
        }
    }
    return REC_SUCCESS;
}

// The cache hangs off the decoder and not off this search, so it has to be reset for each word
// slot. Rows are limited to the smaller of the cache capacity and N + 1, and rows that were never
// allocated are passed over.
void resetDetailedMatchCache(BSSearch* s) {
    const DMWork& dm = s->decoder->dm;
    if (dm.cache == nullptr) {
        return;
    }
    const uint32_t rows = std::min<uint32_t>(dm.cacheCapacity, s->frames + 1U);
    for (uint32_t r = 0; r < rows; ++r) {
        if (dm.cache[r] != nullptr) {
            std::fill_n(dm.cache[r], dm.fenoneCount, 1);
        }
    }
}

// Scoring can change the order of the words, so the list is sorted again before others use it.
int32_t lmRescore(BSSearch* s, BSWordNode** list, int32_t type) {
    if (const int32_t status = BSLanguageModelScore(s, list, type); status != REC_SUCCESS) {
        return status;
    }
    return BSSortWords(s, list);
}

// The stack dump of a detailed result, when the decode style asks for it.
// A diagnostic: its failure is reported, never passed on.
void dumpDetailed(BSSearch* s, const BSWordNode* words) {
    const uint32_t flags = s->models != nullptr ? s->models->engineFlags : 0;
    if ((flags & BS_DUMP_STACK) == 0) {
        return;
    }
    const NIFrameData frames{s->slot->pFMSortedIndexMap, s->frames, s->slot};
    const uint8_t labelOnly = (flags & BS_DUMP_LABEL_ONLY) != 0 ? 1 : 0;
    if (NIDumpStack(words, 20, s->settings, s->models, &frames, s->instance->label, labelOnly) !=
        REC_SUCCESS) {
        LogWarning("NIDumpStack");
    }
}

// The word-level work on the spans that became final with the commit.
int32_t finishSpans(BSSearch* s, uint16_t c) {
    const uint8_t lmUse = s->decoder->lmUse;
    // Visits the spans whose end and start both lie after the previous commit point. With
    // previousCommitted 3 and c 5 these are end 4 with start 4, then end 5 with starts 5 and 4.
    // The end runs up to c, which may lie beyond the new commit point.
    for (uint32_t e = s->previousCommitted + 1U; e <= c; ++e) {
        for (uint32_t i = e; i >= s->previousCommitted + 1U; --i) {
            BSWordNode** fast = &s->fastWords[e][i];
            if (*fast == nullptr || s->decoder->matchType != 1) {
                continue;
            }
            if (lmUse != 0) {
                if (const int32_t status = lmRescore(s, fast, 1); status != REC_SUCCESS) {
                    return status;
                }
            }
            // Spans between the commit point and c come round again at the next advance. Those
            // that already have detailed words must not go through the detailed pass twice.
            if (s->detailedWords[e][i] != nullptr) {
                continue;
            }
            const auto end = static_cast<uint16_t>(e);
            const auto start = static_cast<uint16_t>(i);
            int32_t status = BSDetailedPass(s, end, start);
            if (status == REC_SUCCESS) {
                status = BSDistributeDetailedScores(s, end, start);
            }
            if (status == REC_SUCCESS) {
                status = BSCombineDetailedScores(s, end, start);
            }
            if (status == REC_SUCCESS && lmUse != 0) {
                // The language model runs again after the detailed scores are combined. Types 1
                // and 4 are passed on as they are, and other nonzero values fall back to 1.
                status = lmRescore(s, fast, lmUse == 1 || lmUse == 4 ? lmUse : 1);
            }
            if (status != REC_SUCCESS) {
                return status;
            }
            dumpDetailed(s, s->detailedWords[e][i]);
        }
    }
    return REC_SUCCESS;
}

int32_t collectAt(BSSearch* s, uint16_t c) {
    BSStackSet& set = *s->current;
    // BSStackPop sets this flag when it lists a node that is not inside a word, so positions
    // without word ends skip the collecting and filing.
    if (set.wordEnd[c] == 0) {
        return REC_SUCCESS;
    }
    int32_t status = REC_SUCCESS;
    if (set.heads[c] != nullptr) {
        status = BSCollectWords(s, c);
    } else {
        s->wordsAtEnd[c] = nullptr;
    }
    if (status == REC_SUCCESS) {
        status = BSFileWordsBySpan(s, c);
    }
    // Start indices count from 1, because a word's start is the boundary before it plus one.
    for (uint16_t i = 1; status == REC_SUCCESS && i <= c; ++i) {
        if (s->fastWords[c][i] != nullptr) {
            status = BSSortWords(s, &s->fastWords[c][i]);
        }
    }
    return status;
}

int32_t expandAt(BSSearch* s, uint16_t c) {
    const FrameMapEntry* map = s->slot->pFMSortedIndexMap;
    if (s->settings->hasHistogram != 0) {
        if (const int32_t status = BSSpanFeatures(s, c); status != REC_SUCCESS) {
            return status;
        }
    }
    const bool backFarLeft = map != nullptr && map[c].positionClass == 2;
    // The list is sorted best first, so the first node under the threshold ends the loop: those
    // behind it score no higher. This is why rescoring has to re-sort the list before expansion.
    for (BSStackNode* n = s->current->heads[c]; n != nullptr && BSPassesThreshold(s, n);
         n = n->next) {
        if (backFarLeft) {
            continue;
        }
        if (const int32_t status = BSExpandSuccessors(s, n, c); status != REC_SUCCESS) {
            return status;
        }
    }
    // Delayed strokes are tried only where a new stroke begins, and not at position 0. BSFastPass
    // stops before calling this at position N, so c stays a valid frame index.
    if (c > 0 && map != nullptr && map[c].frameInStroke == 0 && map[c].positionClass != 0) {
        return BSDelayedStrokes(s, c, s->frames);
    }
    return REC_SUCCESS;
}

}  // namespace

BSStackNode* BSNewSNode(BSSearch* s, BSStackNode* parent, const BSLexState* lex, int32_t score,
                        int32_t sideScore, int16_t position) {
    BSNodePool& pool = s->decoder->nodePool;
    // Nodes are handed out from chunks of 3000 and are not freed one by one. After a failed
    // allocation the chunk stays null, so the next call tries again.
    if (pool.chunk == nullptr || pool.used >= BS_CHUNK_NODES) {
        pool.chunk = static_cast<BSStackNode*>(MemAllocFromHeapIdDir(
            &s->decoder->tempHeaps, nullptr, BS_CHUNK_NODES * uint32_t{sizeof(BSStackNode)}));
        pool.used = 0;
        if (pool.chunk == nullptr) {
            LogWarning("MemAlloc in BSNewSNode()");
            return nullptr;
        }
    }
    BSStackNode* n = &pool.chunk[pool.used++];
    *n = BSStackNode{};
    n->position = position;
    n->parent = parent;
    n->score = score;
    n->sideScore = sideScore;
    // The step is this node's own share of the path score, and rescoring depends on it. A node at
    // -420 under a parent at -300 stores -120; if the parent later moves to -280, the node becomes
    // -400.
    n->step = parent != nullptr ? score - parent->score : 0;
    n->kind = BS_WORD_END;
    if (lex != nullptr) {
        // In n-gram mode only the entry and its value are copied; the dictionary and grammar
        // pointers stay null.
        if (ngramMode(s)) {
            n->lex.ngramEntry = lex->ngramEntry;
            n->lex.ngramValue = lex->ngramValue;
        } else {
            n->lex = *lex;
        }
    }
    return n;
}

int32_t BSStackInitialize(BSSearch* s, uint16_t start, uint16_t end) {
    BSStackSet& set = *s->current;
    if (end > s->frames || start > end) {
        return REC_INVALID_ARGUMENT;
    }
    for (uint32_t p = start; p <= end; ++p) {
        set.heads[p] = nullptr;
        set.thresholds[p] = BS_NO_SCORE;
        set.counts[p] = 0;
    }
    // Buckets are cleared from position 0 and not from start, through end. Links left from earlier
    // use would otherwise lead BSStackInsert to old nodes.
    std::fill_n(set.buckets, size_t(end + 1U) * BS_BUCKETS, nullptr);
    if (ngramMode(s)) {
        // Reserves 40 entries for each kept node at each position: 100 positions at width 30 give
        // 120000 entries. The product is formed in 64 bits and checked, because the allocator
        // takes a 32-bit size.
        const uint64_t entries = uint64_t(end) * s->width * BS_NGRAM_ENTRIES_PER_NODE;
        const uint64_t bytes = (entries == 0 ? 1 : entries) * sizeof(BSNgramEntry);
        s->ngramEntries = bytes <= UINT32_MAX ? MemAllocFromHeapIdDir(&s->decoder->ngramHeaps,
                                                                      nullptr, uint32_t(bytes))
                                              : nullptr;
        if (s->ngramEntries == nullptr) {
            LogWarning("MemAllocNgramArray");
            return REC_OUT_OF_MEMORY;
        }
        // Only entry 0 is cleared here, so the contents of the later entries are undefined until
        // they are filled. The count starts at 1 because the root already uses entry 0.
        std::memset(s->ngramEntries, 0, sizeof(BSNgramEntry));  // the empty context
        s->ngramEntryCount = 1;
        const BSLexState lex{nullptr, 0, nullptr, BS_NO_ARC, s->ngramEntries, 0};
        return addRoot(s, lex, start);
    }
    if (s->pass == 0) {
        s->rootCount = 0;
    }
    return dictionaryRoots(s, start);
}

void BSStackInsert(BSSearch* s, BSStackNode* node) {
    BSStackSet& set = *s->current;
    const auto p = uint16_t(node->position);
    // Recorded before it is known whether the node is kept. The value is only ever lowered here,
    // so a dropped node can delay a commit but cannot cause one too early.
    set.earliestWordStart[p] = std::min(set.earliestWordStart[p], node->wordStart);
    BSStackNode** heap = heapOf(set, p);
    BSStackNode*& bucket = bucketsOf(set, p)[bucketOf(s, node)];
    BSStackNode* twin = bucket;
    // Dropped nodes stay linked in their bucket, so a matching state is not enough: the twin must
    // also still be in the heap.
    while (twin != nullptr && !(sameState(s, twin, node) && inHeap(set, twin))) {
        twin = twin->bucketLink;
    }
    const uint16_t width = std::min(s->width, set.heapCapacity);
    if (twin == nullptr) {
        if (width == 0) {
            return;
        }
        node->bucketLink = bucket;
        node->alternatives = nullptr;
        bucket = node;
        if (set.counts[p] < width) {
            place(heap, set.counts[p], node);
            ++set.counts[p];
            // The count is raised first because heapAdjust needs to see the new last slot as part
            // of the heap.
            heapAdjust(heap, set.counts[p], node->heapSlot);
        } else {
            // The caller is expected to have checked the score with BSPassesThreshold, since the
            // worst node is replaced here without a comparison. The dropped node keeps heapSlot 0
            // but is no longer the root, which is how inHeap recognises it.
            place(heap, 0, node);  // the worst node is dropped
            heapAdjust(heap, set.counts[p], 0);
        }
    } else if (node->score < twin->score) {
        // Behind the twin: ranked among its alternatives, at most 20 ahead.
        BSStackNode* after = twin;
        uint32_t better = 0;
        for (BSStackNode* a = twin->alternatives; a != nullptr && a->score >= node->score;
             a = a->alternatives) {
            // A path with 19 alternatives scoring at least as high is still linked in; the 20th
            // such alternative makes it drop out. The heap is untouched either way, so the
            // threshold needs no update.
            if (++better >= BS_MAX_ALTERNATIVES) {
                return;
            }
            after = a;
        }
        node->alternatives = after->alternatives;
        after->alternatives = node;
        return;
    } else {
        // The newcomer takes the twin's record; the old path becomes its
        // first alternative.
        BSStackNode* const oldAlternatives = twin->alternatives;
        BSStackNode* const oldLink = twin->bucketLink;
        const uint16_t oldSlot = twin->heapSlot;
        std::swap(*twin, *node);
        twin->bucketLink = oldLink;
        twin->heapSlot = oldSlot;
        twin->alternatives = node;
        node->alternatives = oldAlternatives;
        node->bucketLink = nullptr;
        node->heapSlot = 0;
        heapAdjust(heap, set.counts[p], oldSlot);
    }
    // Once the heap is full, a newcomer must at least match the worst kept node. Until then the
    // threshold is left alone here.
    if (set.counts[p] == width) {
        set.thresholds[p] = std::max(set.thresholds[p], heap[0]->score);
    }
}

void BSStackPop(BSSearch* s, uint16_t p) {
    BSStackSet& set = *s->current;
    BSStackNode** heap = heapOf(set, p);
    set.earliestBoundary[p] = BS_NONE;
    set.heads[p] = nullptr;
    // Takes the worst node off the root each time and puts it at the front of the list, so the
    // list ends up best first: scores 5, 7, 6 leave as 5, 6, 7 and read 7, 6, 5. The stored count
    // is not reduced, since n is a copy.
    for (uint16_t n = set.counts[p]; n >= 1; --n) {
        BSStackNode* root = heap[0];
        root->next = set.heads[p];
        set.heads[p] = root;
        if (root->kind != BS_IN_WORD) {
            set.wordEnd[p] = 1;
        }
        set.earliestBoundary[p] = std::min(set.earliestBoundary[p], root->boundary);
        place(heap, 0, heap[n - 1]);
        heapAdjust(heap, static_cast<uint16_t>(n - 1), 0);
    }
}

void BSRaiseThresholds(BSSearch* s, uint16_t start, uint16_t span, int32_t a, int32_t b) {
    BSStackSet& set = *s->current;
    const uint32_t t = uint32_t{start} + span;
    if (span == 0 || t > s->frames) {
        return;
    }
    const int64_t d = s->delta;
    // The end position already has nodes, and b - delta lies below both its threshold and its
    // worst kept score, so this path has nothing to raise there.
    if (set.counts[t] != 0 && set.thresholds[t] != BS_NO_SCORE && b < set.thresholds[t] + d &&
        b < heapOf(set, uint16_t(t))[0]->score + d) {
        return;
    }
    // Draws a straight line from a - delta to b - delta and lifts the positions between to it.
    // With a = -100, b = -400, a span of 3 and delta 50 the step is -100 and the thresholds become
    // at least -250, -350 and -450. Division drops the remainder, and 64-bit values with a final
    // clamp prevent overflow.
    const int64_t step = (int64_t{b} - a) / span;
    int64_t v = a - d;
    for (uint32_t j = 1; j <= span; ++j) {
        v += step;
        const auto clamped = static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
        set.thresholds[start + j] = std::max(set.thresholds[start + j], clamped);
    }
}

// Returns the position up to which word boundaries are settled, or the present commit point if it
// cannot move. It reads earliestBoundary, so BSStackPop must have run for c. At the last position
// there is nothing ahead, and everything up to N is settled.
uint16_t BSCommitPoint(BSSearch* s, uint16_t c) {
    const BSStackSet& set = *s->current;
    const uint16_t m = s->committed;
    const uint16_t b = set.earliestBoundary[c];
    if (b == BS_NONE) {
        return m;
    }
    if (b == m) {
        return b;
    }
    if (c == s->frames) {
        return s->frames;
    }
    for (uint32_t q = c + 1U; q <= s->frames; ++q) {
        // A node further ahead whose word began before b would still span that boundary. With b =
        // 6, a word start of 7 is fine because that word began at boundary 6, while a word start
        // of 5 blocks the commit.
        if (set.earliestWordStart[q] <= b) {
            return m;
        }
    }
    return b;
}

void BSMarkAlive(BSSearch* s, uint16_t c) {
    s->aliveStamp = c;
    for (BSStackNode* n = s->current->heads[c]; n != nullptr; n = n->next) {
        markNode(s, n, c);
    }
}

// The record x keeps its place in the list, bucket and heap, but its score may change through the
// swap. Callers therefore have to restore their own order afterwards, as rescoreList and
// BSRescoreStacks do.
void BSSortAlternatives(BSStackNode* x) {
    if (x == nullptr || x->alternatives == nullptr) {
        return;
    }
    int32_t best = x->score;
    for (BSStackNode* a = x->alternatives; a != nullptr; a = a->alternatives) {
        if (a->score > best) {
            swapContents(x, a);
            break;
        }
        best = std::max(best, a->score);
    }
    BSStackNode* pending = x->alternatives;
    x->alternatives = nullptr;
    // Rebuilds the chain behind x by insertion, highest score first. Equal scores keep their
    // earlier order, because the scan moves past them.
    while (pending != nullptr) {
        BSStackNode* a = pending;
        pending = pending->alternatives;
        BSStackNode* after = x;
        while (after->alternatives != nullptr && after->alternatives->score >= a->score) {
            after = after->alternatives;
        }
        a->alternatives = after->alternatives;
        after->alternatives = a;
    }
}

// Insertion sort on the next links, best first, with equal scores left in their earlier order. The
// old head may end up anywhere, so the caller must store the returned one; an empty list gives
// null.
BSStackNode* BSSortNodeList(BSStackNode* head) {
    BSStackNode* sorted = nullptr;
    while (head != nullptr) {
        BSStackNode* n = head;
        head = head->next;
        if (sorted == nullptr || sorted->score < n->score) {
            n->next = sorted;
            sorted = n;
            continue;
        }
        BSStackNode* after = sorted;
        while (after->next != nullptr && after->next->score >= n->score) {
            after = after->next;
        }
        n->next = after->next;
        after->next = n;
    }
    return sorted;
}

void BSRescoreStacks(BSSearch* s, uint16_t c, uint16_t commit, uint16_t first) {
    BSStackSet& set = *s->current;
    for (uint32_t p = first; p <= commit; ++p) {
        for (BSStackNode* x = set.heads[p]; x != nullptr; x = x->next) {
            for (BSStackNode* a = x; a != nullptr; a = a->alternatives) {
                // A step the detailed pass did not measure counts as twice the fast step. For a
                // step of -40 this gives -80, and the average below is -60. With a measured -50 it
                // would be -45.
                if (a->detailedStep == 0) {
                    a->detailedStep = 2 * a->step;
                }
            }
        }
    }
    // Runs from low to high positions so that the parent's score is already the new one when a
    // child adds its step to it. The later ranges follow in the same order for the same reason.
    for (uint32_t p = first; p <= commit; ++p) {
        rescoreList(s, uint16_t(p), [](const BSStackNode* a) {
            return (a->detailedStep + a->step) / 2 + parentScore(a);
        });
    }
    // These positions were popped but lie after the commit point, so they keep their fast steps
    // and only take over the change in their parents' scores.
    for (uint32_t p = commit + 1U; p <= c; ++p) {
        rescoreList(s, uint16_t(p), [](const BSStackNode* a) { return parentScore(a) + a->step; });
    }
    // Positions after c have not been popped, so their nodes are still in heaps and are rescored
    // in place.
    for (uint32_t p = c + 1U; p <= s->frames; ++p) {
        BSStackNode** heap = heapOf(set, uint16_t(p));
        uint16_t& count = set.counts[p];
        if (count == 0) {
            continue;
        }
        int32_t best = BS_NO_SCORE;
        for (uint16_t i = 0; i < count; ++i) {
            for (BSStackNode* a = heap[i]; a != nullptr; a = a->alternatives) {
                a->score = parentScore(a) + a->step;
            }
            BSSortAlternatives(heap[i]);
            best = std::max(best, heap[i]->score);
        }
        // The new scores may break the heap order everywhere. Moving slots 1 onwards up in turn
        // rebuilds it, as the slots before i already form a heap.
        for (uint16_t i = 1; i < count; ++i) {
            siftUp(heap, i);
        }
        set.thresholds[p] = std::max(best - s->delta, BS_NO_SCORE);
        const bool rootWasBelow = heap[0]->score < set.thresholds[p];
        // Drops nodes that fell more than delta behind the best. With a best of -200 and delta
        // 100, a node at -350 goes and the threshold stays at -300. If the worst node was within
        // reach, say at -260, nothing is dropped and the threshold becomes -260.
        while (count > 0 && heap[0]->score < set.thresholds[p]) {
            --count;
            if (count > 0) {
                place(heap, 0, heap[count]);
                heapAdjust(heap, count, 0);
            }
        }
        if (!rootWasBelow) {
            set.thresholds[p] = heap[0]->score;
        }
    }
}

// An equal score passes. A full heap sets its threshold to its worst score, so a newcomer that
// ties with the worst node may still replace it.
bool BSPassesThreshold(const BSSearch* s, const BSStackNode* n) {
    return n->score >= s->current->thresholds[n->position];
}

int32_t BSSearchPrepare(BSSearch* s, WDSettings* settings, FrameModels* models, WDInstance* decoder,
                        NewInfo* instance) {
    WordSlot* slot = CurrentWordSlot(instance);
    if (s == nullptr || settings == nullptr || decoder == nullptr || slot == nullptr ||
        slot->frameCount > MAX_WORD_FRAMES) {
        return REC_INVALID_ARGUMENT;
    }
    *s = BSSearch{};
    s->settings = settings;
    s->models = models;
    s->decoder = decoder;
    s->instance = instance;
    s->slot = slot;
    s->frames = slot->frameCount;
    s->width = settings->params.width;
    s->delta = settings->params.delta;
    // The detailed set gets at least 30 slots per position even when the width is smaller: a width
    // of 10 gives capacities of 30 for the detailed set and 10 for the fast one.
    int32_t status = allocateSet(s, s->sets[1], std::max(s->width, BS_DETAILED_WIDTH));
    if (status == REC_SUCCESS) {
        status = allocateSet(s, s->sets[0], s->width);
    }
    s->current = &s->sets[0];
    const int32_t strokes = std::max(slot->strokeInfo.strokeCount, 0);
    if (status == REC_SUCCESS) {
        s->wordsAtEnd = tempItems<BSWordNode*>(s, s->frames + 1U);
        s->fastWords = spanTable(s);
        s->detailedWords = spanTable(s);
        s->strokeMaxX = tempItems<int32_t>(s, uint64_t(strokes) + 1);
        s->strokeMinX = tempItems<int32_t>(s, uint64_t(strokes) + 1);
        s->spanBins = tempItems<uint8_t>(s, 8ULL * settings->maxFrames);
        if (s->wordsAtEnd == nullptr || s->fastWords == nullptr || s->detailedWords == nullptr ||
            s->strokeMaxX == nullptr || s->strokeMinX == nullptr || s->spanBins == nullptr) {
            status = REC_OUT_OF_MEMORY;
        }
    }
    if (status != REC_SUCCESS) {
        warnReturning(kPrepareFailure, status);
        return status;
    }
    forEachFrame(slot, strokes, [](int32_t, MixedFrameProb& frame) {
        if (frame.pProbVec != nullptr) {
            std::fill_n(frame.pProbVec, frame.probCount, 1);
        }
    });
    // Starting at the opposite extremes lets the first frame of a stroke set both bounds. A stroke
    // without frames keeps a minimum above its maximum.
    std::fill_n(s->strokeMaxX, strokes + 1, INT32_MIN);
    std::fill_n(s->strokeMinX, strokes + 1, INT32_MAX);
    forEachFrame(slot, strokes, [s](int32_t k, MixedFrameProb& frame) {
        s->strokeMaxX[k] = std::max(s->strokeMaxX[k], frame.x);
        s->strokeMinX[k] = std::min(s->strokeMinX[k], frame.x);
    });
    return REC_SUCCESS;
}

// Runs the fast search over the positions in order. The end test sits inside the loop because
// position N still has to be popped, collected and committed but must not be expanded.
int32_t BSFastPass(BSSearch* s) {
    if (const int32_t status = BSStackInitialize(s, 0, s->frames); status != REC_SUCCESS) {
        return status;
    }
    for (uint16_t c = 0;; ++c) {
        BSStackPop(s, c);
        if (const int32_t status = collectAt(s, c); status != REC_SUCCESS) {
            return status;
        }
        const uint16_t commit = BSCommitPoint(s, c);
        if (commit > s->committed) {
            // finishSpans and the rescoring below work on the range after the previous commit
            // point, so the old value has to be saved before the new one is stored.
            s->previousCommitted = s->committed;
            s->committed = commit;
            BSMarkAlive(s, c);
            if (const int32_t status = finishSpans(s, c); status != REC_SUCCESS) {
                return status;
            }
            if (s->decoder->matchType == 1) {
                // Comes after finishSpans, whose detailed pass measures the steps used here, and
                // before expandAt, so that new nodes are built on the corrected scores.
                BSRescoreStacks(s, c, commit, static_cast<uint16_t>(s->previousCommitted + 1));
            }
        }
        if (c == s->frames) {
            return REC_SUCCESS;
        }
        if (const int32_t status = expandAt(s, c); status != REC_SUCCESS) {
            return status;
        }
    }
}

int32_t BSDataComplete(WDSettings* settings, FrameModels* models, WDInstance* decoder,
                       NewInfo* instance) {
    if (decoder == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    // The search record lives on the temporary heap like the tables it points to, so the early
    // returns below have nothing to release. Its memory must not be read until BSSearchPrepare has
    // reset it.
    auto* search = static_cast<BSSearch*>(
        MemAllocFromHeapIdDir(&decoder->tempHeaps, nullptr, sizeof(BSSearch)));
    if (search == nullptr) {
        warnReturning(kPrepareFailure, REC_OUT_OF_MEMORY);
        return REC_OUT_OF_MEMORY;
    }
    if (const int32_t status = BSSearchPrepare(search, settings, models, decoder, instance);
        status != REC_SUCCESS) {
        return status;
    }
    search->pass = 0;
    if (decoder->matchType == 1) {
        resetDetailedMatchCache(search);
    }
    if (const int32_t status = BSFastPass(search); status != REC_SUCCESS) {
        return status;
    }
    return BSEmitResults(search, 0, search->frames);
}
