#include "recognition/engine/search/DelayedStrokes.h"

#include <algorithm>
#include <array>
#include <climits>
#include <functional>
#include <new>
#include <unordered_set>
#include <utility>
#include <vector>

#include "recognition/engine/common/Log.h"
#include "recognition/engine/search/CharExpansion.h"
#include "recognition/engine/search/CharTables.h"

namespace {

constexpr int32_t kLeftReach = 6400;  // 50 units in the x128 scale
constexpr int32_t kRightReach = 8533;
constexpr uint32_t kLongStroke = 4;
constexpr uint16_t kShortSecondStroke = 5;

int32_t clampScore(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

bool ngramMode(const BSSearch* s) {
    return s->decoder->useCharNgram != 0 && s->pass == 0;
}

uint16_t centresOf(const BSSearch* s, uint16_t stroke) {
    const WordSlot* slot = s->slot;
    return slot->winCenCounts != nullptr && stroke < slot->strokeInfo.strokeCount
               ? slot->winCenCounts[stroke]
               : 0;
}

int32_t strokeMax(const BSSearch* s, uint16_t stroke) {
    return stroke < s->slot->strokeInfo.strokeCount ? s->strokeMaxX[stroke] : INT32_MIN;
}

int32_t strokeMin(const BSSearch* s, uint16_t stroke) {
    return stroke < s->slot->strokeInfo.strokeCount ? s->strokeMinX[stroke] : INT32_MAX;
}

uint8_t codeOf(const BSSearch* s, const BSStackNode* n) {
    return BSCharCode(s->models, n->character);
}

// The candidate walk's pairs. The walk takes the pending pair of the
// highest candidate position, the latest added among equals, and a pair is
// never added twice, taken or not. Pending pairs wait in a heap ordered so,
// and every pair ever added is remembered in a hash set, so that a walk
// over many nodes stays near-linear instead of scanning the whole list for
// each pair.
struct Candidate {
    BSStackNode* w;
    BSStackNode* x;
    int32_t position;  // w's, when the pair was added
    uint32_t order;    // when the pair was added
};

struct PairHash {
    size_t operator()(const std::pair<const BSStackNode*, const BSStackNode*>& p) const {
        const std::hash<const BSStackNode*> h;
        return h(p.first) * 31U ^ h(p.second);
    }
};

// True when a is taken after b.
bool takenAfter(const Candidate& a, const Candidate& b) {
    return a.position < b.position || (a.position == b.position && a.order < b.order);
}

class Candidates {
public:
    explicit Candidates(BSSearch* s) : s_(s) {}

    // 0, or 8 when the list cannot grow.
    int32_t add(BSStackNode* w, BSStackNode* x) {
        if (w == nullptr || w->kind != BS_IN_WORD ||
            w->score < s_->current->thresholds[w->position]) {
            return REC_SUCCESS;
        }
        try {
            if (!seen_.emplace(w, x).second) {
                return REC_SUCCESS;
            }
            pending_.push_back(Candidate{w, x, w->position, order_++});
        } catch (const std::bad_alloc&) {
            return REC_OUT_OF_MEMORY;
        }
        std::push_heap(pending_.begin(), pending_.end(), takenAfter);
        return REC_SUCCESS;
    }

    // The pending pair of the highest position, or false when none is left.
    bool take(Candidate* out) {
        if (pending_.empty()) {
            return false;
        }
        std::pop_heap(pending_.begin(), pending_.end(), takenAfter);
        *out = pending_.back();
        pending_.pop_back();
        return true;
    }

private:
    BSSearch* s_;
    std::vector<Candidate> pending_;
    std::unordered_set<std::pair<const BSStackNode*, const BSStackNode*>, PairHash> seen_;
    uint32_t order_ = 0;
};

// A long stroke is tried only when it lies left of the path, or far back.
bool worthTrying(const BSSearch* s, uint16_t c) {
    const FrameMapEntry* map = BSFrameMap(s);
    const uint16_t stroke = map[c].stroke;
    if (centresOf(s, stroke) <= kLongStroke) {
        return true;
    }
    const bool farBack = map[c].positionClass == 2;
    const int32_t right = strokeMax(s, stroke);
    for (uint16_t k = c; k >= 1; --k) {
        if (map[k - 1].positionClass == 2) {
            continue;
        }
        for (const BSStackNode* n = s->current->heads[k]; n != nullptr; n = n->next) {
            for (const BSStackNode* a = n; a != nullptr; a = a->alternatives) {
                if (a->delayedLink == nullptr) {
                    return right < BSFrameX(s, uint16_t(k - 1)) || farBack;
                }
            }
        }
    }
    return farBack;
}

// The sum of the stroke's frame scores for w's character: the best model
// variant in the fast pass, the model of the character's own index in the
// detailed pass.
int32_t strokeScore(BSSearch* s, const BSStackNode* w, uint16_t c, uint16_t last) {
    const FrameMapEntry* map = BSFrameMap(s);
    auto sumFor = [&](uint16_t model) {
        int64_t sum = 0;
        for (uint32_t f = c; f <= last; ++f) {
            sum += BSFrameCharScore(s->slot, s->models, map[f].stroke, map[f].frameInStroke, model);
        }
        return sum;
    };
    if (s->pass != 0) {
        return clampScore(sumFor(w->character));
    }
    const FrameModels* fm = s->models;
    const uint16_t k = w->character;
    int64_t best = INT64_MIN;
    if (k < fm->charCount && fm->variantCounts != nullptr && fm->variantLists != nullptr &&
        fm->variantLists[k] != nullptr) {
        for (uint16_t v = 0; v < fm->variantCounts[k]; ++v) {
            best = std::max(best, sumFor(fm->variantLists[k][v]));
        }
    }
    return best == INT64_MIN ? BS_NO_SCORE : clampScore(best);
}

bool mayEndWord(const BSSearch* s, const BSStackNode* x) {
    BSTarget target{};
    return BSTargetOf(s, &x->lex, &target) == REC_SUCCESS && target.wordEnd;
}

int32_t gapTerm(const BSSearch* s, const BSStackNode* w, const BSStackNode* x, uint16_t c) {
    const FrameMapEntry& before = BSFrameMap(s)[c - 1];
    if ((BSPunctuationClass(codeOf(s, w)) & BS_PUNCT_CLOSES) != 0 ||
        (BSPunctuationClass(codeOf(s, x)) & BS_PUNCT_OPENS) != 0) {
        return std::max(before.betweenWordScore, before.withinWordScore);
    }
    return x->kind != BS_IN_WORD ? before.betweenWordScore : before.withinWordScore;
}

int32_t pushDelayed(BSSearch* s, BSStackNode* x, BSStackNode* w, const BSLexState& lex,
                    int32_t score, uint16_t c, uint16_t last, uint8_t kind, const char* step) {
    const auto position = static_cast<uint16_t>(last + 1);
    if (score < s->current->thresholds[position]) {
        return REC_SUCCESS;
    }
    BSStackNode* n = BSNewSNode(s, x, &lex, score, 0, int16_t(position));
    if (n == nullptr) {
        LogPrint(LOG_WARNINGS, "Warning: %s ... Returning %d\n", step, REC_OUT_OF_MEMORY);
        return REC_OUT_OF_MEMORY;
    }
    n->character = w->character;
    n->delayedLink = w;
    n->wordStart = x->wordStart;
    n->kind = kind;
    n->boundary = kind == BS_IN_WORD ? x->boundary : position;
    BSStackInsert(s, n);
    BSRaiseThresholds(s, c, uint16_t(last - c + 1), x->score, score);
    return REC_SUCCESS;
}

int32_t expandPair(BSSearch* s, BSStackNode* x, uint16_t c, uint16_t end, BSStackNode* w) {
    const uint16_t landing = static_cast<uint16_t>(c + centresOf(s, BSFrameMap(s)[c].stroke));
    if (w->delayedLink != nullptr || BSDelayedStrokeRejected(s, w, x, landing)) {
        return REC_SUCCESS;
    }
    return s->pass == 0 ? BSFMExpandDelayedStroke(s, x, c, end, w, 0)
                        : BSExpandDelayedStroke(s, x, c, end, w, 0);
}

}  // namespace

uint32_t BSDelayedSpan(const BSSearch* s, const BSStackNode* w, uint16_t c, uint16_t end,
                       uint16_t lengths[2]) {
    const FrameMapEntry* map = BSFrameMap(s);
    const uint16_t first = centresOf(s, map[c].stroke);
    if (first == 0 || c + uint32_t{first} > end) {
        return 0;
    }
    lengths[0] = first;
    const uint32_t next = c + uint32_t{first};
    if (BSDelayedStrokeCount(codeOf(s, w)) != 2 || next >= end || map[c].positionClass == 0) {
        return 1;
    }
    const uint16_t stroke = map[next].stroke;
    const uint16_t second = centresOf(s, stroke);
    if (second == 0 || second > kShortSecondStroke || next + second > end ||
        BSDelayedStrokeScore(s, strokeMin(s, stroke), strokeMax(s, stroke), w) != 0) {
        return 1;
    }
    lengths[1] = static_cast<uint16_t>(first + second);
    return 2;
}

int32_t BSDelayedStrokeScore(const BSSearch* s, int32_t a, int32_t b, const BSStackNode* w) {
    const int32_t from = w->parent != nullptr ? w->parent->position : w->position - 1;
    int32_t right = INT32_MIN;
    int32_t left = INT32_MAX;
    for (int32_t f = std::max(from, 0); f < w->position; ++f) {
        const int32_t x = BSFrameX(s, uint16_t(f));
        right = std::max(right, x);
        left = std::min(left, x);
    }
    if (right == INT32_MIN) {
        return 0;
    }
    if (int64_t{b} + kLeftReach < left) {
        return clampScore((int64_t{b} - left + kLeftReach) * 10 / 128 - 200);
    }
    if (right < int64_t{a} - kRightReach) {
        return clampScore((int64_t{right} - a + kRightReach) * 10 / 128 - 200);
    }
    return 0;
}

bool BSDelayedStrokeRejected(const BSSearch* s, const BSStackNode* w, const BSStackNode* x,
                             uint16_t landing) {
    if (BSDelayedStrokeCount(codeOf(s, w)) == 0) {
        return true;
    }
    if (landing > s->frames) {
        return false;
    }
    const BSStackSet& set = *s->current;
    BSStackNode* const* heap = set.heaps + size_t(landing) * set.heapCapacity;
    for (uint16_t i = 0; i < set.counts[landing]; ++i) {
        for (const BSStackNode* a = heap[i]; a != nullptr; a = a->alternatives) {
            if (a->delayedLink != nullptr && a->parent == x && a->character == w->character) {
                return true;
            }
        }
    }
    return false;
}

int32_t BSFMExpandDelayedStroke(BSSearch* s, BSStackNode* x, uint16_t c, uint16_t end,
                                BSStackNode* w, int32_t extra) {
    constexpr const char* kStep = "BSNewSNode in BSFMExpandDelayedStroke";
    if (c == 0 || x->kind == BS_WORD_END_PUNCT) {
        return REC_SUCCESS;
    }
    std::array<uint16_t, 2> lengths{};
    const uint32_t spans = BSDelayedSpan(s, w, c, end, lengths.data());
    const FrameMapEntry* map = BSFrameMap(s);
    const bool ngram = ngramMode(s);
    const bool endsWord = !ngram && mayEndWord(s, x);
    const bool grammar = !ngram && x->lex.grammar != nullptr;
    const int32_t gap = gapTerm(s, w, x, c);
    for (uint32_t k = 0; k < spans; ++k) {
        const auto last = static_cast<uint16_t>(c + lengths[k] - 1);
        const uint16_t t = BSBoundaryType(s, last, end);
        if (last + 1U == end && !endsWord && !ngram) {
            break;
        }
        const int32_t strokeSum = strokeScore(s, w, c, last);
        const int32_t score = clampScore(
            int64_t{x->score} + std::min<int64_t>(0, int64_t{strokeSum} + k) + gap + extra);
        if (t != BS_LAST_BOUNDARY) {
            if (const int32_t status =
                    pushDelayed(s, x, w, x->lex, score, c, last, BS_IN_WORD, kStep);
                status != REC_SUCCESS) {
                return status;
            }
        }
        uint8_t kind = BS_WORD_END;
        bool endWord = ngram && t >= BS_WORD_GAP;
        if (endsWord) {
            if (t == BS_LAST_BOUNDARY || t == BS_WORD_GAP) {
                endWord = true;
            } else if (map[last].podEnd != 0 || (grammar && t < BS_WORD_GAP)) {
                endWord = true;
                kind = BS_WORD_END_PUNCT;
            }
        }
        if (!endWord) {
            continue;
        }
        std::array<BSLexState, BS_MAX_WORD_END_VARIANTS> next{};
        uint32_t count = 0;
        if (const int32_t status =
                BSWordEndStates(s, x, t, next.data(), uint32_t(next.size()), &count);
            status != REC_SUCCESS) {
            return status;
        }
        for (uint32_t i = 0; i < count; ++i) {
            if (const int32_t status = pushDelayed(s, x, w, next[i], score, c, last, kind, kStep);
                status != REC_SUCCESS) {
                return status;
            }
        }
    }
    return REC_SUCCESS;
}

int32_t BSExpandDelayedStroke(BSSearch* s, BSStackNode* x, uint16_t c, uint16_t end, BSStackNode* w,
                              int32_t extra) {
    constexpr const char* kStep = "BSNewSNode in BSExpandDelayedStroke";
    if (c == 0) {
        return REC_SUCCESS;
    }
    std::array<uint16_t, 2> lengths{};
    const uint32_t spans = BSDelayedSpan(s, w, c, end, lengths.data());
    const bool endsWord = mayEndWord(s, x);
    for (uint32_t k = 0; k < spans; ++k) {
        const auto last = static_cast<uint16_t>(c + lengths[k] - 1);
        const bool atEnd = last + 1U == end;
        if (atEnd && !endsWord) {
            break;
        }
        const int32_t strokeSum = strokeScore(s, w, c, last);
        const int32_t score =
            clampScore(int64_t{x->score} + std::min<int64_t>(0, int64_t{strokeSum} + k) + extra);
        const uint8_t kind = atEnd ? BS_WORD_END : BS_IN_WORD;
        if (const int32_t status = pushDelayed(s, x, w, x->lex, score, c, last, kind, kStep);
            status != REC_SUCCESS) {
            return status;
        }
    }
    return REC_SUCCESS;
}

int32_t BSDelayedStrokes(BSSearch* s, uint16_t c, uint16_t end) {
    const FrameMapEntry* map = BSFrameMap(s);
    if (c == 0 || c >= end || map == nullptr || map[c].frameInStroke != 0 ||
        map[c].positionClass == 0 || !worthTrying(s, c)) {
        return REC_SUCCESS;
    }
    Candidates candidates(s);
    for (BSStackNode* v = s->current->heads[c]; v != nullptr; v = v->next) {
        if (candidates.add(v, v) != REC_SUCCESS) {
            return REC_OUT_OF_MEMORY;
        }
    }
    Candidate pair{};
    while (candidates.take(&pair)) {
        if (candidates.add(pair.w->alternatives, pair.x) != REC_SUCCESS ||
            candidates.add(pair.w->parent, pair.x) != REC_SUCCESS) {
            return REC_OUT_OF_MEMORY;
        }
        if (const int32_t status = expandPair(s, pair.x, c, end, pair.w); status != REC_SUCCESS) {
            return status;
        }
    }
    return REC_SUCCESS;
}
