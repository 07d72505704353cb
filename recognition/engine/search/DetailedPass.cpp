#include "recognition/engine/search/DetailedPass.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <vector>

#include "recognition/engine/dict/Dictionary.h"
#include "recognition/engine/search/CharExpansion.h"
#include "recognition/engine/search/WordHypotheses.h"

namespace {

constexpr uint32_t kMaxTexts = 20;

int32_t clamp32(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

bool ngramMode(const BSSearch* s) {
    return s->decoder->useCharNgram != 0 && s->pass == 0;
}

bool sameLexState(const BSStackNode* a, const BSStackNode* b) {
    const BSLexState& x = a->lex;
    const BSLexState& y = b->lex;
    return x.dictionary == y.dictionary && x.state == y.state && x.grammar == y.grammar &&
           x.arc == y.arc;
}

BSWordNode* sameTextIn(BSWordNode* list, const char* text) {
    for (BSWordNode* w = list; w != nullptr; w = w->next) {
        if (w->text != nullptr && std::strcmp(w->text, text) == 0) {
            return w;
        }
    }
    return nullptr;
}

// Gives `w` its own copy of its character node i.
BSStackNode* ownCopy(BSSearch* s, BSWordNode* w, uint32_t i) {
    BSStackNode* copy = BSSplitNode(s, w->charNodes[i]);
    if (copy == nullptr) {
        return nullptr;
    }
    w->charNodes[i] = copy;
    if (i > 0) {
        w->charNodes[i - 1]->parent = copy;
    }
    return copy;
}

int32_t setDetailedStep(BSSearch* s, BSWordNode* w, uint32_t i, int32_t m) {
    BSStackNode* node = w->charNodes[i];
    if (node->detailedStep != 0 && node->detailedStep != m) {
        node = ownCopy(s, w, i);
        if (node == nullptr) {
            return REC_OUT_OF_MEMORY;
        }
    }
    node->detailedStep = m;
    return REC_SUCCESS;
}

bool pairMatches(const BSStackNode* a, const BSStackNode* b) {
    const bool da = a->delayedLink != nullptr;
    const bool db = b->delayedLink != nullptr;
    return (!da && !db) || (da && db && a->position == b->position);
}

int32_t distributeWord(BSSearch* s, BSWordNode* w, const BSWordNode* r) {
    w->detailedTwin = const_cast<BSWordNode*>(r);
    const int32_t h = s->decoder->lmUse != 0 && w->charCount > 0
                          ? clamp32((int64_t{w->lmScore} - w->score) / w->charCount)
                          : 0;
    uint32_t i = 0;
    uint32_t j = 0;
    while (i < w->charCount && j < r->charCount) {
        int64_t m = 0;
        uint32_t groupStart = i;
        if (!pairMatches(w->charNodes[i], r->charNodes[j])) {
            while (j < r->charCount && r->charNodes[j]->delayedLink != nullptr &&
                   !pairMatches(w->charNodes[i], r->charNodes[j])) {
                m += int64_t{r->charNodes[j]->step} + h;
                ++j;
            }
            while (i < w->charCount && w->charNodes[i]->delayedLink != nullptr &&
                   (j >= r->charCount || !pairMatches(w->charNodes[i], r->charNodes[j]))) {
                ++i;
            }
        }
        if (i >= w->charCount || j >= r->charCount) {
            break;
        }
        m += int64_t{h} + r->charNodes[j]->step;
        const int32_t total = clamp32(m);
        if (groupStart == i) {
            if (const int32_t status = setDetailedStep(s, w, i, total); status != REC_SUCCESS) {
                return status;
            }
            if (i == 0 && !ngramMode(s) && s->rootCount > 1) {
                if (const int32_t status = BSSplitSharedNodes(s, w->charNodes[0]);
                    status != REC_SUCCESS) {
                    return status;
                }
            }
        } else {
            // The stepped-over nodes share m with the node by frame span.
            const BSStackNode* last = w->charNodes[i];
            const int32_t t = w->charNodes[groupStart]->position;
            const int32_t u = last->parent != nullptr ? last->parent->position : 0;
            int32_t v = t;
            for (uint32_t k = groupStart; k <= i; ++k) {
                const BSStackNode* n = w->charNodes[k];
                const int32_t next = n->parent != nullptr ? n->parent->position : u;
                const int32_t share = u < t ? clamp32(m * (v - next) / (t - u)) : total;
                if (const int32_t status = setDetailedStep(s, w, k, share); status != REC_SUCCESS) {
                    return status;
                }
                v = next;
            }
        }
        ++i;
        ++j;
    }
    return REC_SUCCESS;
}

void restore(BSSearch* s, BSStackSet* set, uint8_t pass, int32_t delta, uint16_t width) {
    s->current = set;
    s->pass = pass;
    s->delta = delta;
    s->width = width;
}

}  // namespace

BSStackNode* BSSplitNode(BSSearch* s, BSStackNode* x) {
    BSStackNode* copy = BSNewSNode(s, x->parent, &x->lex, x->score, x->sideScore, x->position);
    if (copy == nullptr) {
        return nullptr;
    }
    copy->lex = x->lex;
    copy->delayedLink = x->delayedLink;
    copy->boundary = x->boundary;
    copy->wordStart = x->wordStart;
    copy->aliveStamp = x->aliveStamp;
    copy->kind = x->kind;
    copy->character = x->character;
    copy->step = x->step;
    BSStackSet& set = *s->current;
    const auto p = uint16_t(std::max<int16_t>(x->position, 0));
    if (set.heads[p] == nullptr) {
        set.heads[p] = copy;
    } else {
        copy->next = set.heads[p]->next;
        set.heads[p]->next = copy;
    }
    ++set.counts[p];
    return copy;
}

int32_t BSSplitSharedNodes(BSSearch* s, BSStackNode* x) {
    const auto p = uint16_t(std::max<int16_t>(x->position, 0));
    std::vector<BSStackNode*> targets;
    try {
        for (BSStackNode* y = s->current->heads[p]; y != nullptr; y = y->next) {
            for (BSStackNode* a = y; a != nullptr; a = a->alternatives) {
                const bool bothNullArcs = a->lex.grammar != nullptr && x->lex.grammar != nullptr &&
                                          a->lex.arc == BS_NO_ARC && x->lex.arc == BS_NO_ARC;
                if (a != x && a->boundary == x->boundary && a->character == x->character &&
                    a->parent == x->parent && !sameLexState(a, x) && !bothNullArcs) {
                    targets.push_back(a);
                }
            }
        }
    } catch (const std::bad_alloc&) {
        return REC_OUT_OF_MEMORY;
    }
    for (BSStackNode* y : targets) {
        if (y->detailedStep == 0) {
            y->detailedStep = x->detailedStep;
        } else if (y->detailedStep != x->detailedStep) {
            BSStackNode* copy = BSSplitNode(s, y);
            if (copy == nullptr) {
                return REC_OUT_OF_MEMORY;
            }
            copy->detailedStep = x->detailedStep;
        }
    }
    return REC_SUCCESS;
}

void BSSortFramesForDetailed(BSSearch* s, uint16_t startIndex, uint16_t end) {
    WordSlot* slot = s->slot;
    if (slot->pFMSortedIndexMap == nullptr || slot->pDMSortedIndexMap == nullptr || end == 0) {
        return;
    }
    const uint32_t first = startIndex > 0 ? startIndex - 1U : 0;
    const uint32_t last = std::min<uint32_t>(end, s->frames);
    FrameMapEntry* map = slot->pDMSortedIndexMap;
    std::copy(slot->pFMSortedIndexMap + first, slot->pFMSortedIndexMap + last, map + first);
    std::stable_sort(map + first, map + last, [](const FrameMapEntry& a, const FrameMapEntry& b) {
        return a.stroke != b.stroke ? a.stroke < b.stroke : a.frameInStroke < b.frameInStroke;
    });
}

int32_t BSDetailedSearch(BSSearch* s, uint16_t end, uint16_t startIndex, BSWordNode** out) {
    *out = nullptr;
    const uint16_t b = startIndex > 0 ? uint16_t(startIndex - 1) : 0;
    if (const int32_t status = BSStackInitialize(s, b, end); status != REC_SUCCESS) {
        return status;
    }
    for (uint16_t i = b; i < end; ++i) {
        BSStackPop(s, i);
        for (BSStackNode* n = s->current->heads[i]; n != nullptr && BSPassesThreshold(s, n);
             n = n->next) {
            if (const int32_t status = BSExpandDetailedSuccessors(s, n, i, end);
                status != REC_SUCCESS) {
                return status;
            }
        }
        if (const int32_t status = BSDelayedStrokes(s, i, end); status != REC_SUCCESS) {
            return status;
        }
    }
    BSStackPop(s, end);
    if (s->current->heads[end] != nullptr) {
        if (const int32_t status = BSCollectWordsFrom(s, b, end, out); status != REC_SUCCESS) {
            return status;
        }
    }
    return BSSortWords(s, out);
}

uint32_t BSDetailedCandidates(const BSSearch* s, const BSWordNode* list, const BSWordNode** texts) {
    const uint32_t most = std::min<uint32_t>(s->settings->params.dmDictSize, kMaxTexts - 1);
    uint32_t added = 0;
    for (const BSWordNode* w = list; w != nullptr && added < most; w = w->next) {
        const bool alive = w->endNode != nullptr && w->firstCharNode != nullptr &&
                           w->endNode->aliveStamp == s->aliveStamp &&
                           w->firstCharNode->aliveStamp == s->aliveStamp;
        if (alive && w->text != nullptr && w->text[0] != '\0') {
            texts[added++] = w;
        }
    }
    return added;
}

int32_t BSDetailedPass(BSSearch* s, uint16_t end, uint16_t startIndex) {
    BSWordNode** result = &s->detailedWords[end][startIndex];
    *result = nullptr;
    BSWordNode* fast = s->fastWords[end][startIndex];
    if (fast == nullptr) {
        return REC_SUCCESS;
    }
    WDDictionary* dictionary = nullptr;
    if (const int32_t status =
            WDCompileNewDictionary(&dictionary, WD_TYPE_TEMPORARY, nullptr, nullptr, 0, nullptr,
                                   &s->decoder->dictionaries);
        status != REC_SUCCESS) {
        return status;
    }
    dictionary->temporary = 1;
    const BSWordNode* texts[BS_DETAILED_MAX_TEXTS] = {};
    const uint32_t added = BSDetailedCandidates(s, fast, texts);
    int32_t status = REC_SUCCESS;
    for (uint32_t i = 0; i < added && status == REC_SUCCESS; ++i) {
        status = WDAddWordDictionaryNoAlias(dictionary, texts[i]->text, nullptr);
    }
    if (status != REC_SUCCESS || added == 0) {
        WDDestroyDictionary(dictionary);
        return status;
    }
    WDActivateDictionary(dictionary);
    BSStackSet* fastSet = s->current;
    const uint8_t pass = s->pass;
    const int32_t delta = s->delta;
    const uint16_t width = s->width;
    s->current = &s->sets[1];
    s->pass = 1;
    s->delta = clamp32(int64_t{delta} * 2);
    s->width = BS_DETAILED_WIDTH;
    s->slot->pruneMask = 0;
    BSSortFramesForDetailed(s, startIndex, end);
    BSWordNode* words = nullptr;
    status = BSDetailedSearch(s, end, startIndex, &words);
    restore(s, fastSet, pass, delta, width);
    const int32_t destroyed = WDDestroyDictionary(dictionary);
    if (status != REC_SUCCESS) {
        return status;
    }
    *result = words;
    return destroyed;
}

int32_t BSDistributeDetailedScores(BSSearch* s, uint16_t end, uint16_t startIndex) {
    BSWordNode* fast = s->fastWords[end][startIndex];
    const bool allMatches = s->decoder->grammars != nullptr;
    for (const BSWordNode* r = s->detailedWords[end][startIndex]; r != nullptr; r = r->next) {
        if (r->text == nullptr) {
            continue;
        }
        for (BSWordNode* w = fast; w != nullptr; w = w->next) {
            if (w->text == nullptr || std::strcmp(w->text, r->text) != 0) {
                continue;
            }
            if (const int32_t status = distributeWord(s, w, r); status != REC_SUCCESS) {
                return status;
            }
            if (!allMatches) {
                break;
            }
        }
    }
    return REC_SUCCESS;
}

int32_t BSCombineDetailedScores(BSSearch* s, uint16_t end, uint16_t startIndex) {
    BSWordNode** fast = &s->fastWords[end][startIndex];
    BSWordNode* detailed = s->detailedWords[end][startIndex];
    const int64_t wf = s->settings->params.fmWeight;
    const int64_t wd = s->settings->params.dmWeight;
    if (*fast == nullptr || wf + wd == 0) {
        return REC_SUCCESS;  // no weights: the fast scores stand
    }
    const BSWordNode* lastOf = detailed != nullptr ? detailed : *fast;
    while (lastOf->next != nullptr) {
        lastOf = lastOf->next;
    }
    const int64_t a = lastOf->score;
    for (BSWordNode* w = *fast; w != nullptr; w = w->next) {
        const BSWordNode* r = w->text != nullptr ? sameTextIn(detailed, w->text) : nullptr;
        const int64_t d =
            r != nullptr ? r->score : std::max(a * 1200 / 1024, 3 * int64_t{w->score});
        const int32_t combined = clamp32((d * wd + wf * w->score) / (wd + wf));
        w->score = combined;
        w->rankingScore = combined;
    }
    BSSortWordChain(fast);
    return REC_SUCCESS;
}
