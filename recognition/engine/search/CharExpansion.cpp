/*
 * Extends the paths of a word search by one character at a time. From a node at some frame, the
 * successor functions list the characters that its dictionary state or n-gram entry allows, and an
 * expansion function scores each over a range of end frames and pushes a node for the ends that
 * pass the threshold there. The search's pass number selects the frame map and the scorer: pass 0
 * uses the fast mixture scores, a later pass the detailed match, and engine flags can hand the
 * work to a neural network. Frame scores are cached in the slot's records, n-gram successors are
 * kept in one array shared by all paths, and each inserted node raises the thresholds for later
 * ones.
 */
#include "recognition/engine/search/CharExpansion.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <optional>

#include "recognition/engine/common/CharClass.h"
#include "recognition/engine/common/Log.h"
#include "recognition/engine/common/ScoreMath.h"
#include "recognition/engine/dmatch/DetailedMatch.h"
#include "recognition/engine/fsng/FrameShapeNgram.h"
#include "recognition/engine/lm/CharNgram.h"
#include "recognition/engine/neural/NeuralNet.h"
#include "recognition/engine/search/CharTables.h"
#include "recognition/engine/training/TrainingOutputs.h"
#include "recognition/runtime/Binding.h"

namespace {

using EndScores = std::array<int32_t, BS_MAX_END_FRAMES>;

constexpr int32_t kStrokeCountPenalty = -256;
constexpr int32_t kApostropheInWord = -1;
constexpr int32_t kApostropheAfterWord = -500;
constexpr int32_t kDotBonusNgram = 300;
constexpr int32_t kDotBonus = 475;
constexpr int32_t kHistogramDivisor = 95;
// As a target's maxMore this means that nothing is known about how many characters follow;
// neuralSpan then leaves the range as it is.
constexpr uint8_t kNoMore = 255;
// The code compares boundary types with < and >, so it relies on the rising order in-stroke,
// stroke change, word gap, last boundary.
constexpr uint16_t kLastBoundary = BS_LAST_BOUNDARY;
constexpr uint16_t kWordGap = BS_WORD_GAP;
constexpr uint16_t kStrokeChange = BS_STROKE_CHANGE;
constexpr uint16_t kInStroke = BS_IN_STROKE;
constexpr uint32_t kShortStroke = 5;
constexpr uint32_t kPrecheckDepth = 3;

// Scores are summed in 64 bits and narrowed here, so a floor value plus penalties stops at
// INT32_MIN instead of wrapping round to a good score.
int32_t clampScore(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

void warnReturning(const char* step, int32_t status) {
    LogPrint(LOG_WARNINGS, "Warning: %s ... Returning %d\n", step, int{status});
}

// The n-gram drives pass 0 alone; later passes go through the dictionary even when useCharNgram is
// set.
bool ngramMode(const BSSearch* s) {
    return s->decoder->useCharNgram != 0 && s->pass == 0;
}

// The two passes have separate frame orders, so a frame index means something only together with
// the map of the pass it was taken in.
const FrameMapEntry* mapOf(const BSSearch* s) {
    return s->pass == 0 ? s->slot->pFMSortedIndexMap : s->slot->pDMSortedIndexMap;
}

// The scoring record of a map frame, or null when the slot lacks it.
MixedFrameProb* frameRecord(const WordSlot* slot, const FrameMapEntry& f) {
    if (slot->mixedFrameProbs == nullptr || slot->winCenCounts == nullptr ||
        f.stroke >= slot->charCapacity || f.stroke >= slot->strokeInfo.strokeCount ||
        slot->mixedFrameProbs[f.stroke] == nullptr ||
        f.frameInStroke >= slot->winCenCounts[f.stroke]) {
        return nullptr;
    }
    return &slot->mixedFrameProbs[f.stroke][f.frameInStroke];
}

int32_t frameX(const BSSearch* s, uint16_t f) {
    const MixedFrameProb* r = frameRecord(s->slot, mapOf(s)[f]);
    return r != nullptr ? r->x : 0;
}

// A stroke number out of range gives INT32_MIN here and INT32_MAX in strokeMinX, values that leave
// a running maximum or minimum unchanged.
int32_t strokeMaxX(const BSSearch* s, uint16_t stroke) {
    return stroke < s->slot->strokeInfo.strokeCount ? s->strokeMaxX[stroke] : INT32_MIN;
}

int32_t strokeMinX(const BSSearch* s, uint16_t stroke) {
    return stroke < s->slot->strokeInfo.strokeCount ? s->strokeMinX[stroke] : INT32_MAX;
}

uint16_t windowCentres(const BSSearch* s, uint16_t stroke) {
    const WordSlot* slot = s->slot;
    return slot->winCenCounts != nullptr && stroke < slot->strokeInfo.strokeCount
               ? slot->winCenCounts[stroke]
               : 0;
}

int32_t mapFrameScore(const BSSearch* s, uint16_t f, uint16_t model) {
    const FrameMapEntry& e = mapOf(s)[f];
    return BSFrameCharScore(s->slot, s->models, e.stroke, e.frameInStroke, model);
}

// Per-model frame counts and durations of the word decoder's settings.
struct ModelSpan {
    uint16_t min;
    uint16_t max;
};
// The minimum is raised to 1, so start + min - 1 cannot fall before start; the maximum is held to
// maxFrames, where the duration table ends. The minimum may still exceed the maximum, and callers
// see that as an empty range.
bool modelSpan(const BSSearch* s, uint16_t m, ModelSpan* span) {
    const WDSettings* st = s->settings;
    if (m >= st->lexemeCount || st->lexMin == nullptr || st->lexMax == nullptr) {
        return false;
    }
    *span = {std::max<uint16_t>(st->lexMin[m], 1), std::min(st->lexMax[m], st->maxFrames)};
    return true;
}

int32_t duration(const BSSearch* s, uint16_t m, uint32_t length) {
    const WDSettings* st = s->settings;
    if (st->lengthScores == nullptr || m >= st->lexemeCount || length > st->maxFrames) {
        return BS_FRAME_FLOOR;
    }
    // One row per model for the lengths 0 to maxFrames. With maxFrames 20, model 2 at length 5 is
    // entry 2 x 21 + 5 = 47.
    return st->lengthScores[size_t(m) * (st->maxFrames + 1U) + length];
}

// The model variants of a character.
struct Variants {
    const uint16_t* models;
    uint16_t count;
};
// A character without a variant list gets a count of 0, so the scorers' loops do nothing and its
// scores stay at the floor.
Variants variantsOf(const BSSearch* s, uint16_t k) {
    const FrameModels* fm = s->models;
    if (fm == nullptr || k >= fm->charCount || fm->variantCounts == nullptr ||
        fm->variantLists == nullptr || fm->variantLists[k] == nullptr) {
        return {nullptr, 0};
    }
    return {fm->variantLists[k], fm->variantCounts[k]};
}

uint16_t boundaryType(const BSSearch* s, uint16_t e, uint16_t end) {
    const FrameMapEntry* map = mapOf(s);
    // Tested first, because the last frame of the range must not look at map[e + 1]. A word gap
    // comes before a stroke change, since a gap between words usually also starts a new stroke.
    if (e + 1U == end) {
        return kLastBoundary;
    }
    if (map[e].betweenWordScore != 0) {
        return kWordGap;
    }
    return map[e + 1].stroke > map[e].stroke ? kStrokeChange : kInStroke;
}

bool wordEndKind(const BSStackNode* n) {
    return n->kind != BS_IN_WORD;
}

uint8_t codeOf(const BSSearch* s, const BSStackNode* n) {
    return BSCharCode(s->models, n->character);
}

// ---- dictionaries and grammars ---------------------------------------------

bool compressed(const WDDictionary* d) {
    return (d->type & WD_TYPE_COMPRESSED) != 0;
}

// A dictionary needs either a trie or, when compressed, the module that decodes it; one with
// neither would offer no arcs.
bool usable(const WDDictionary* d) {
    return d->active != 0 && (d->hasWordTrie != 0 || (compressed(d) && d->module != nullptr));
}

uint32_t unitCount(const MmfHandle& image) {
    uint32_t v = 0;
    // Copied byte by byte, because the header need not be aligned for a 32-bit read.
    std::memcpy(&v, image.header + MMF_UNIT_COUNT_OFFSET, 4);
    return v;
}

// One arc of a dictionary state: its character and target state.
struct DictArc {
    uint8_t character;
    uint32_t target;
};

// The arcs of a trie state, or of a compressed module's node.
struct DictArcs {
    std::array<DictArc, WD_DECODED_MAX_CHILDREN> module;
    const WDTrieLink* links = nullptr;
    uint32_t count = 0;
    // Links point straight into the trie image, while the arcs of a module are copied into the
    // array, of which just the first count entries are set. The index has to be below count in
    // both cases.
    DictArc at(uint32_t i) const {
        if (links != nullptr) {
            return {static_cast<uint8_t>(links[i].character), links[i].child};
        }
        return module[i];
    }
};

int32_t decode(const WDDictionary* d, uint32_t state, WDDecodeRequest* request) {
    request->size = sizeof *request;
    request->number = state;
    // Cleared before the call, so whatever the module leaves unwritten reads as no arcs and no
    // word end.
    std::memset(request->node, 0, sizeof request->node);
    return SvcRoute(const_cast<WDDictionary*>(d), request, d->module, WD_DECODE);
}

uint32_t get32(const uint8_t* p) {
    uint32_t v = 0;
    std::memcpy(&v, p, 4);
    return v;
}

const WDTrieNode* trieNode(const WDDictionary* d, uint32_t state) {
    const MmfHandle& nodes = d->images[WD_WORD_NODES];
    // The node array is indexed directly with the state, so a number from a damaged link has to be
    // stopped here.
    if (d->hasWordTrie == 0 || nodes.header == nullptr || state >= unitCount(nodes)) {
        return nullptr;
    }
    return &reinterpret_cast<const WDTrieNode*>(nodes.data)[state];
}

// A missing dictionary, module, node or link table counts as a state without arcs and gives
// success; an error comes back only when the module fails to decode the state.
int32_t arcsOf(const WDDictionary* d, uint32_t state, DictArcs* arcs) {
    arcs->count = 0;
    if (d == nullptr) {
        return REC_SUCCESS;
    }
    if (compressed(d)) {
        if (d->module == nullptr) {
            return REC_SUCCESS;
        }
        WDDecodeRequest request;
        if (const int32_t status = decode(d, state, &request); status != REC_SUCCESS) {
            return status;
        }
        // The count comes from the module's answer and is cut to the number of arcs the array can
        // hold.
        arcs->count =
            std::min(get32(request.node + WD_DECODED_COUNT_OFFSET), WD_DECODED_MAX_CHILDREN);
        for (uint32_t i = 0; i < arcs->count; ++i) {
            // A child takes eight bytes: the character in the first, the target state in the last
            // four.
            const uint8_t* child = request.node + WD_DECODED_CHILDREN_OFFSET + size_t{8} * i;
            arcs->module[i] = {child[0], get32(child + 4)};
        }
        return REC_SUCCESS;
    }
    const WDTrieNode* node = trieNode(d, state);
    const MmfHandle& links = d->images[WD_WORD_LINKS];
    if (node == nullptr || links.header == nullptr) {
        return REC_SUCCESS;
    }
    const uint32_t count = node->flags & WD_LINK_COUNT_MASK;
    // Added in 64 bits, so a huge firstLink cannot wrap round and pass the test.
    if (uint64_t{node->firstLink} + count > unitCount(links)) {
        return REC_SUCCESS;  // a damaged state has no arcs
    }
    arcs->links = reinterpret_cast<const WDTrieLink*>(links.data) + node->firstLink;
    arcs->count = count;
    return REC_SUCCESS;
}

BSLexState startOf(WDDictionary* d, WDFswg* grammar, uint16_t arc) {
    // Compressed dictionaries begin at state 0 and tries at their own root; without a dictionary
    // the state is one that no table contains.
    const uint32_t start = d == nullptr ? UINT32_MAX : compressed(d) ? 0 : d->wordRoot;
    return BSLexState{d, start, grammar, arc, nullptr, 0};
}

WDDictionary* grammarDictionary(const WDFswg* g, uint16_t arc) {
    const uint16_t index = g->arcs[arc].dictionary;
    return index == BS_NO_ARC || g->dictionaries == nullptr ? nullptr : g->dictionaries[index];
}

// The lexical states a word end may go on with: one per usable dictionary
// (a temporary one ends the list), or the grammar arcs that suit.
struct NextWords {
    // One place more than the number of variants that get pushed, so pushWordEnds can tell a list
    // that just fits from one that was too long.
    std::array<BSLexState, BS_MAX_WORD_END_VARIANTS + 1> states;
    uint32_t count = 0;
};

int32_t nextWords(const BSSearch* s, const BSStackNode* x, uint16_t t, NextWords* out) {
    out->count = 0;
    if (ngramMode(s)) {
        // In n-gram mode a new word starts again from the root, the first entry of the shared
        // array.
        out->states[out->count++] = BSLexState{nullptr, 0, nullptr, BS_NO_ARC, s->ngramEntries, 0};
        return REC_SUCCESS;
    }
    WDFswg* g = x->lex.grammar;
    // Grammars steer pass 0 only. Without one the words come from the dictionary list, and in a
    // later pass the first usable dictionary is enough.
    if (g == nullptr || s->pass != 0) {
        for (WDDictionary* d = s->decoder->dictionaries; d != nullptr; d = d->next) {
            if (!usable(d)) {
                continue;
            }
            if (out->count == out->states.size()) {
                break;
            }
            out->states[out->count++] = startOf(d, nullptr, BS_NO_ARC);
            if (d->temporary != 0 || s->pass != 0) {
                break;
            }
        }
        return REC_SUCCESS;
    }
    const uint16_t arc = x->lex.arc;
    // firstArc has one element more than there are states, and that last element is the total
    // number of arcs.
    if (arc == BS_NO_ARC || g->arcs == nullptr || g->firstArc == nullptr ||
        arc >= g->firstArc[g->stateCount]) {
        return REC_SUCCESS;  // the grammar is finished: no further word
    }
    // The finished arc leads to the last state, which ends the sentence: with five states that is
    // target 4. The word end is kept at the last boundary alone, with a state that allows no
    // further word; elsewhere the list stays empty and nothing is pushed.
    if (g->arcs[arc].target + 1U == g->stateCount) {
        if (t == kLastBoundary) {
            out->states[out->count++] = BSLexState{nullptr, UINT32_MAX, g, BS_NO_ARC, nullptr, 0};
        }
        return REC_SUCCESS;
    }
    std::array<uint16_t, BS_MAX_WORD_END_VARIANTS + 1> arcs{};
    uint32_t count = 0;
    if (const int32_t status =
            BSNextNonNullFswgArc(g, arc, t, arcs.data(), uint32_t(arcs.size()), &count);
        status != REC_SUCCESS) {
        return status;
    }
    for (uint32_t i = 0; i < count; ++i) {
        out->states[out->count++] = startOf(grammarDictionary(g, arcs[i]), g, arcs[i]);
    }
    return REC_SUCCESS;
}

// ---- n-gram paths -------------------------------------------------------------

// The codes of the current word of a path ending at `x`, in writing order,
// at most the last BS_MAX_NGRAM_PATH; returns how many characters the word
// has in all.
uint32_t wordText(const BSSearch* s, const BSStackNode* x, char* text, uint32_t* kept) {
    std::array<char, BS_MAX_NGRAM_PATH> reversed{};
    uint32_t total = 0;
    // Parent links run backwards, so the letters are gathered last to first and turned round
    // below. The walk stops at the previous word end or at the root.
    for (const BSStackNode* n = x; n != nullptr && n->parent != nullptr && n->kind == BS_IN_WORD;
         n = n->parent) {
        // A node with a delayed link stands for a delayed stroke and adds no letter.
        if (n->delayedLink != nullptr) {
            continue;
        }
        // Letters beyond the limit are still counted. Since the walk starts at the end of the
        // word, the ones kept are the latest.
        if (total < BS_MAX_NGRAM_PATH) {
            reversed[total] = static_cast<char>(codeOf(s, n));
        }
        ++total;
    }
    *kept = std::min<uint32_t>(total, BS_MAX_NGRAM_PATH);
    for (uint32_t i = 0; i < *kept; ++i) {
        text[i] = reversed[*kept - 1 - i];
    }
    return total;
}

int32_t ngramEndScore(const BSSearch* s, const BSStackNode* x, uint8_t code) {
    // " " + the word + the character + " ": the word's chance to end here.
    std::array<char, BS_MAX_NGRAM_PATH + 4> text{};
    uint32_t kept = 0;
    text[0] = ' ';
    // For a path "ca" and the character t the text becomes " cat ": kept is 2 and the length
    // passed below is 5.
    wordText(s, x, text.data() + 1, &kept);
    text[kept + 1] = static_cast<char>(code);
    text[kept + 2] = ' ';
    // Set beforehand so that a lookup that finds nothing leaves the score of an absent sequence.
    int32_t score = NGRAM_ABSENT_SCORE;
    int32_t found = 0;
    uint32_t used = 0;
    NgramLUTScore(text.data(), kept + 3, &s->settings->ngram, &score, &found, &used);
    return score;
}

uint32_t ngramCapacity(const BSSearch* s) {
    // BSNgramSuccessors fills the shared array up to this bound, so the array has to have at least
    // this many entries.
    const uint64_t entries = uint64_t{s->frames} * s->width * BS_NGRAM_ENTRIES_PER_NODE;
    return static_cast<uint32_t>(std::clamp<uint64_t>(entries, 1, UINT32_MAX));
}

// ---- span features ---------------------------------------------------------------

bool histogramOn(const BSSearch* s) {
    const WDHistogram& h = s->settings->histogram;
    // The features use the indices 0 to WD_HIST_SETTINGS - 1 of each array, so a table with fewer
    // measures is treated as none at all.
    return s->settings->hasHistogram != 0 && h.measures >= WD_HIST_SETTINGS &&
           h.binCounts != nullptr && h.scale1 != nullptr && h.scale2 != nullptr &&
           h.tables != nullptr && h.settings != nullptr && s->spanBins != nullptr;
}

uint8_t binOf(const WDHistogram& h, uint32_t i, double feature, bool count) {
    // Counts are compared with a whole offset, so that a bin starts on an integer. Feature 12 with
    // offset 2.5 and scale 0.5 falls into bin 4, as (12 - 2.5) x 0.5 = 4.75, but into bin 5 as a
    // count, as (12 - 2) x 0.5 = 5.
    const double offset = count ? std::trunc(h.scale2[i]) : h.scale2[i];
    const double v = std::trunc((feature - offset) * h.scale1[i]);
    const double top = h.binCounts[i] > 0 ? h.binCounts[i] - 1.0 : 0.0;
    // Values outside the table go to the first or last bin and a NaN to bin 0. The limit of 255
    // keeps the result within a byte.
    return static_cast<uint8_t>(std::clamp(std::isnan(v) ? 0.0 : v, 0.0, std::min(top, 255.0)));
}

// ---- expansion ---------------------------------------------------------------------

// The running terms of one BSExpandChar call.
struct Expansion {
    BSStackNode* parent;
    uint16_t start;
    uint16_t end;
    uint16_t k;
    uint8_t code;
    const BSLexState* successor;
    const BSTarget* target;
    // Set when the parent follows a grammar outside n-gram mode; in the fast pass a word may then
    // end at break frames that are no word gap.
    bool grammar;
};

// The characters of X's own span: from its parent's position to its own.
bool ownFramesAtLeast(const BSSearch* s, const BSStackNode* x, int32_t limit) {
    // The node must have a parent, which spanOf checks beforehand. An empty span gives true.
    for (int32_t f = x->parent->position; f < x->position; ++f) {
        if (frameX(s, uint16_t(f)) < limit) {
            return false;
        }
    }
    return true;
}

// Steps 2 to 5: the admissible end frames, or false for none.
bool spanOf(const BSSearch* s, const Expansion& x, uint16_t* e0, uint16_t* e1) {
    const FrameMapEntry* map = mapOf(s);
    const WDSettings* st = s->settings;
    if (x.k >= st->charCount || st->charMin == nullptr || st->charMax == nullptr) {
        return false;
    }
    uint16_t available = 0;
    uint16_t big = 0;
    BSCharFrameLimits(s, x.start, x.end, &available, &big);
    // At least one frame, even when the table says 0, so that the first end frame is not before
    // the start.
    const int32_t lo = std::max<int32_t>(st->charMin[x.k], 1);
    const int32_t hi = std::min<int32_t>({st->charMax[x.k], available, st->maxFrames});
    if (hi < lo) {
        return false;
    }
    // End frames are inclusive: start 10 with lengths 2 to 5 gives the ends 11 to 14.
    int32_t first = x.start + lo - 1;
    int32_t last = x.start + hi - 1;
    // Running downwards, each hit overwrites the one before, so the lowest frame of class 2
    // decides. With such frames at 12 and 13 of 11 to 14, last ends up at 11.
    for (int32_t f = last; f >= first; --f) {
        if (map[f].positionClass == 2) {
            last = f - 1;
        }
    }
    // A character can end only at a break frame. The tail is trimmed first, and since last is then
    // itself a break, the loop that moves first up needs no bound of its own.
    while (last >= first && map[last].breakFlag == 0) {
        --last;
    }
    if (last < first) {
        return false;
    }
    while (map[first].breakFlag == 0) {
        ++first;
    }
    // Looks for a short stroke that starts at or left of everything the parent covers, as a mark
    // written afterwards would, and stops the character just before it. The root has no frames of
    // its own to compare with.
    if (x.parent->parent != nullptr) {
        for (int32_t f = last; f >= first; --f) {
            const FrameMapEntry& m = map[f];
            if (m.frameInStroke == 0 && m.positionClass == 1 &&
                windowCentres(s, m.stroke) <= kShortStroke &&
                ownFramesAtLeast(s, x.parent, frameX(s, uint16_t(f)))) {
                // last may now rest on a frame without a break; BSExpandChar tests breakFlag again
                // for each end frame.
                last = f - 1;
                if (last < first) {
                    return false;
                }
            }
        }
    }
    *e0 = uint16_t(first);
    *e1 = uint16_t(last);
    if (s->pass == 0 && *e1 < s->models->searchDeascendLength) {
        return BSAscenderDescenderCheck(s, x.start, e0, *e1, x.code);
    }
    return true;
}

// The frame x left of which the detailed pass may not go back: the frame
// before the first node, from X up, that is not a delayed stroke.
int32_t orderLimit(const BSSearch* s, const BSStackNode* x) {
    while (x->delayedLink != nullptr && x->parent != nullptr) {
        x = x->parent;
    }
    // At the start of the word there is no frame before, and INT32_MIN switches the order test
    // off.
    return x->position > 0 ? frameX(s, uint16_t(x->position - 1)) : INT32_MIN;
}

int32_t gapTerm(const BSSearch* s, const BSStackNode* x, uint16_t start, uint8_t code) {
    // At frame 0 there is no gap to judge, and reading start - 1 would leave the map.
    if (start == 0 || x->kind == BS_WORD_END_PUNCT) {
        return 0;
    }
    const FrameMapEntry& before = mapOf(s)[start - 1];
    if ((BSPunctuationClass(code) & BS_PUNCT_CLOSES) != 0 ||
        (x->parent != nullptr && (BSPunctuationClass(codeOf(s, x)) & BS_PUNCT_OPENS) != 0)) {
        // Punctuation may stand close to a word or apart from it, so a closing mark, or whatever
        // follows an opening one, gets the better of the two gap scores.
        return std::max(before.betweenWordScore, before.withinWordScore);
    }
    return wordEndKind(x) ? before.betweenWordScore : before.withinWordScore;
}

int32_t pushNode(BSSearch* s, const Expansion& x, const BSLexState& lex, int32_t score,
                 int32_t side, uint16_t e, uint8_t kind) {
    // A node's position is the first frame not yet used, where the next character starts. The
    // thresholds have one entry per position.
    const auto position = static_cast<uint16_t>(e + 1);
    // Tested before the node is made, so rejected ends take no memory.
    if (score < s->current->thresholds[position]) {
        return REC_SUCCESS;
    }
    BSStackNode* n = BSNewSNode(s, x.parent, &lex, score, side, int16_t(position));
    if (n == nullptr) {
        warnReturning("BSNewSNode in BSExpandChar", REC_OUT_OF_MEMORY);
        return REC_OUT_OF_MEMORY;
    }
    n->character = x.k;
    n->kind = kind;
    // Inside a word the boundary stays where the last word ended; a word end moves it to its own
    // position.
    n->boundary = kind == BS_IN_WORD ? x.parent->boundary : position;
    n->wordStart = wordEndKind(x.parent) ? uint16_t(x.parent->boundary + 1) : x.parent->wordStart;
    BSStackInsert(s, n);
    // Comes after the insertion and hands on the span together with both scores, from which the
    // thresholds are raised for candidates still to come.
    BSRaiseThresholds(s, x.start, uint16_t(e - x.start + 1), x.parent->score, score);
    return REC_SUCCESS;
}

// The word-end variants of one end frame: the first with kind `kind`, the
// further ones (fast pass) as the next dictionaries or grammar arcs allow.
int32_t pushWordEnds(BSSearch* s, const Expansion& x, int32_t score, int32_t side, uint16_t e,
                     uint16_t t, uint8_t kind) {
    NextWords next;
    if (const int32_t status = nextWords(s, x.parent, t, &next); status != REC_SUCCESS) {
        return status;
    }
    for (uint32_t i = 0; i < next.count; ++i) {
        // The list may hold one state more than is allowed; reaching that one means transitions
        // are being left out, which is logged and is no error.
        if (i == BS_MAX_WORD_END_VARIANTS) {
            LogWarning("BSExpandChar reached grammar branching limit; skipping transition.");
            break;
        }
        if (const int32_t status = pushNode(s, x, next.states[i], score, side, e, kind);
            status != REC_SUCCESS) {
            return status;
        }
    }
    return REC_SUCCESS;
}

// log10 of a network mixture 0.9 P + 0.1, never of a value at or below 0.
double mixtureLog10(double p) {
    // An output of 1 gives 0 and an output of 0 gives -1, so the network can cost at most one
    // power of ten.
    const double x = 0.9 * p + 0.1;
    return x > 1e-30 ? std::log10(x) : -30.0;
}

// A scratch heap directory for the network's work, destroyed with it.
class Scratch {
public:
    Scratch() { made_ = MemCreateHeapIdDir(&dir_) == REC_SUCCESS; }
    ~Scratch() {
        if (made_) {
            MemDestroyHeapIdDir(&dir_);
        }
    }
    // A copy would destroy the same directory a second time.
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    // Null when the directory could not be made; callers have to test it before asking the
    // network.
    MemDirectory* get() { return made_ ? &dir_ : nullptr; }

private:
    MemDirectory dir_{};
    bool made_ = false;
};

double networkOutput(BSSearch* s, uint16_t first, uint16_t last, uint16_t k, MemDirectory* work,
                     uint16_t* place) {
    const NIFrameData frames{mapOf(s), s->frames, s->slot};
    *place = 0;
    return NIOutputForChar(first, last, place, &frames, s->instance->settings, work,
                           BSCharCode(s->models, k));
}

// Steps 1 and 2 of the network's expansion: the span of character `k`
// with the further characters the module allows; false for none.
bool neuralSpan(const BSSearch* s, uint16_t start, uint16_t end, uint16_t k, const BSTarget* target,
                int32_t* e0, int32_t* e1) {
    const WDSettings* st = s->settings;
    if (k >= st->lexemeCount || st->lexMin == nullptr || st->lexMax == nullptr) {
        return false;
    }
    int32_t lo = std::max<int32_t>(st->lexMin[k], 1);
    int32_t hi = st->lexMax[k];
    uint16_t available = 0;
    uint16_t big = 0;
    BSCharFrameLimits(s, start, end, &available, &big);
    const int32_t f = available;
    const int32_t g = big;
    // With bounds on the characters still to come, enough frames are left for the fewest of them
    // and no more than the most can fill. Lengths 2 to 8 with 10 frames and 3 to 5 further
    // characters shrink to 5 to 7, since 10 - 3 = 7 and 10 - 5 = 5. Targets set by BSTargetOf
    // carry kNoMore and skip this.
    if (target->maxMore != kNoMore) {
        const int32_t d0 = target->minMore;
        const int32_t d1 = target->maxMore;
        if (f < lo + d0 || hi + d1 < g || f - d0 < 1) {
            return false;
        }
        hi = std::min(hi, f - d0);
        lo = std::max(lo, g - d1);
    }
    hi = std::min({hi, f, int32_t{st->maxFrames}});
    if (hi < lo) {
        return false;
    }
    *e0 = start + lo - 1;
    *e1 = start + hi - 1;
    return true;
}

}  // namespace

// Works out a model's score at one frame on first use and keeps it in the slot's record, so paths
// that share the frame do not repeat the sum. An index out of range or a missing record gives the
// floor.
int32_t BSFrameCharScore(WordSlot* slot, const FrameModels* models, uint16_t stroke, uint16_t frame,
                         uint16_t model) {
    FrameMapEntry where{};
    where.stroke = stroke;
    where.frameInStroke = frame;
    MixedFrameProb* record = slot != nullptr ? frameRecord(slot, where) : nullptr;
    if (record == nullptr || models == nullptr || record->pProbVec == nullptr ||
        model >= record->probCount || model >= models->modelCount) {
        return BS_FRAME_FLOOR;
    }
    int32_t& cached = record->pProbVec[model];
    if (cached < BS_NOT_COMPUTED) {
        return cached;
    }
    const uint8_t* table = LogAddTable();
    int64_t sum = 0;
    const uint16_t streams = std::min<uint16_t>(models->streamCount, MAX_CODEBOOKS);
    for (uint16_t i = 0; i < streams; ++i) {
        // A stream that has no table or no candidates here keeps the floor and so still pulls the
        // weighted sum down.
        int32_t logAdd = BS_FRAME_FLOOR;
        const int16_t* const* pgc = models->ppPrGaussGivChar[i];
        const StrokeScores* scores = slot->scores != nullptr && stroke < slot->gaussCapacity
                                         ? &slot->scores[stroke][i]
                                         : nullptr;
        if (pgc != nullptr && pgc[model] != nullptr && scores != nullptr &&
            scores->candLists != nullptr && scores->candCounts != nullptr &&
            scores->frameProbs != nullptr && scores->candLists[frame] != nullptr &&
            scores->frameProbs[frame].pProbVec != nullptr) {
            const uint16_t* list = scores->candLists[frame];
            const MixedFrameProb& probs = scores->frameProbs[frame];
            for (uint16_t j = 0; j < scores->candCounts[frame]; ++j) {
                const uint16_t p = list[j];
                // A candidate number has to lie within both the model's table row and the frame's
                // probabilities, as the two sizes come from different sources.
                if (p >= models->pgcProtCount[i] || p >= probs.probCount) {
                    continue;
                }
                // The table form: the larger value plus the entry of the
                // difference; no value is too low to take part.
                const int64_t v = int64_t{pgc[model][p]} + probs.pProbVec[p];
                const int64_t high = std::max<int64_t>(logAdd, v);
                const int64_t difference = high - std::min<int64_t>(logAdd, v);
                logAdd =
                    clampScore(high + (difference < LOG_ADD_TABLE_SIZE ? table[difference] : 0));
            }
        }
        sum += int64_t{models->streamWeights[i]} * logAdd;
    }
    // Arithmetic shifts of a 64-bit sum: no intermediate can overflow.
    const int64_t score = ((sum >> 6) * 589) >> 10;
    // The weighted sum is scaled by 589 / 65536 in two steps that round down: -6400 becomes -100,
    // then -58900 >> 10 = -58. The score is held at or below 0 before it is stored.
    cached = clampScore(std::min<int64_t>(score, 0));
    return cached;
}

// Tells whether a word may end in a state and whether letters may follow. A state without a
// dictionary or outside the trie gets neither, which makes it a dead end and not an error.
int32_t BSTargetOf(const BSSearch*, const BSLexState* lex, BSTarget* target) {
    *target = BSTarget{false, false, 0, kNoMore, 0};
    const WDDictionary* d = lex->dictionary;
    if (d == nullptr) {
        return REC_SUCCESS;
    }
    if (compressed(d)) {
        if (d->module == nullptr) {
            return REC_SUCCESS;
        }
        WDDecodeRequest request;
        if (const int32_t status = decode(d, lex->state, &request); status != REC_SUCCESS) {
            return status;
        }
        target->wordEnd = get32(request.node + WD_DECODED_END_OFFSET) != 0;
        target->hasArcs = get32(request.node + WD_DECODED_COUNT_OFFSET) != 0;
        return REC_SUCCESS;
    }
    if (const WDTrieNode* node = trieNode(d, lex->state); node != nullptr) {
        target->wordEnd = (node->flags & WD_END_OF_WORD) != 0;
        target->hasArcs = (node->flags & WD_LINK_COUNT_MASK) != 0;
    }
    return REC_SUCCESS;
}

// Gives the number of frames a character starting here may use, and the same count without small
// strokes that are probably delayed marks. In pass 0 both are simply the frames up to end.
void BSCharFrameLimits(const BSSearch* s, uint16_t start, uint16_t end, uint16_t* available,
                       uint16_t* big) {
    const auto rest = static_cast<uint16_t>(end > start ? end - start : 0);
    *available = rest;
    *big = rest;
    if (s->pass == 0 || rest == 0) {
        return;
    }
    const FrameMapEntry* map = mapOf(s);
    int32_t reference = INT32_MIN;
    // When start opens a stroke, the right edge of the stroke before is the mark to compare with;
    // inside a stroke it is the x of the frame before.
    if (start > 0) {
        reference = map[start].frameInStroke == 0 ? strokeMaxX(s, map[start - 1].stroke)
                                                  : frameX(s, uint16_t(start - 1));
    }
    int32_t running = reference;
    int64_t total = 0;
    int64_t bigSum = 0;
    // Moves on by whole strokes: the inner loop consumes at least the frame it starts on, so the
    // outer one comes to an end.
    for (uint32_t f = start; f < end;) {
        const uint16_t stroke = map[f].stroke;
        while (f < end && map[f].stroke == stroke) {
            ++f;
        }
        // A short stroke starting left of the strokes before it is not
        // counted in the big sum: it is likely a delayed one.
        const int32_t right = strokeMaxX(s, stroke);
        const int32_t before = running;
        running = std::max(running, right);
        // A stroke that ends left of the reference belongs to writing further back and is counted
        // in neither sum, though it has already taken part in the running maximum.
        if (right < reference) {
            continue;
        }
        const uint16_t frames = windowCentres(s, stroke);
        total += frames;
        // Under five frames a stroke is left out in any case, and under eight when it also begins
        // left of what was written before it.
        if (!(frames < 5 || (frames < 8 && strokeMinX(s, stroke) < before))) {
            bigSum += frames;
        }
    }
    // The sums count strokes from their first frame, so the part before start is taken off again:
    // a stroke of 12 centres entered at index 4 leaves 8. The clamp keeps strokes that reach past
    // end from adding too much.
    const int64_t index = map[start].frameInStroke;
    *available = uint16_t(std::clamp<int64_t>(total - index, 0, rest));
    *big = uint16_t(std::clamp<int64_t>(bigSum - index, 0, rest));
}

int32_t BSStrokeCountPenalty(const BSSearch* s, uint16_t start, uint16_t e, uint8_t code) {
    const FrameMapEntry* map = mapOf(s);
    const int32_t touched = int32_t{map[e].stroke} - map[start].stroke + 1;
    const bool atStart = start == 0 || map[start - 1].stroke < map[start].stroke;
    const bool atEnd = e + 1U >= s->frames || map[e + 1].stroke > map[e].stroke;
    // Strokes that lie completely inside the span: one is taken off for each side on which the
    // span cuts a stroke. From the middle of stroke 2 to the middle of stroke 4 it touches 3 and
    // covers 1; within a single stroke, 1 - 2 is raised to 0.
    int32_t whole = touched;
    if (!atStart && !atEnd) {
        whole = std::max(touched - 2, 0);
    } else if (!atStart || !atEnd) {
        whole = touched - 1;
    }
    // The penalty is the same whether one limit is broken or several.
    if (touched < BSFewestStrokes(code) || touched > BSMostStrokes(code) ||
        whole < BSFewestWholeStrokes(code)) {
        return kStrokeCountPenalty;
    }
    return 0;
}

bool BSAscenderDescenderCheck(const BSSearch* s, uint16_t start, uint16_t* e0, uint16_t e1,
                              uint8_t code) {
    const uint8_t needed = BSAscenderDescender(code);
    if (needed == 0) {
        return true;
    }
    const FrameMapEntry* map = mapOf(s);
    for (uint32_t f = start; f <= e1; ++f) {
        // The character has to reach at least the first frame with the ascender or descender it
        // needs. With start 5, e0 7 and e1 12, a first match at 9 moves e0 to 9, while a match at
        // 6 leaves it at 7. Without a match the character is ruled out.
        if ((map[f].ascDesc & needed) != 0) {
            *e0 = std::max<uint16_t>(*e0, uint16_t(f));
            return *e0 <= e1;
        }
    }
    return false;
}

void BSScoreCharFast(BSSearch* s, uint16_t start, uint16_t e0, uint16_t e1, uint16_t k,
                     int32_t* scores) {
    // scores is indexed by the frame number itself and not from start, so the caller's array has
    // to reach as far as e1.
    std::fill_n(scores + e0, e1 - e0 + 1, BS_FRAME_FLOOR);
    const Variants variants = variantsOf(s, k);
    const FrameModels* fm = s->models;
    const bool mixNeural = (fm->engineFlags & BS_NEURAL_MIX) != 0;
    const bool shapes = fm->fsNgram != nullptr && fm->fsNgramType != 0;
    // Collected once for the whole span, because each variant reads the same labels.
    std::array<uint16_t, BS_MAX_END_FRAMES> shapeLabels{};
    if (shapes) {
        for (uint32_t f = start; f <= e1; ++f) {
            const MixedFrameProb* r = frameRecord(s->slot, mapOf(s)[f]);
            shapeLabels[f] = r != nullptr ? r->labelNumber : 0;
        }
    }
    std::optional<Scratch> scratch;
    // The directory is made only when the network takes part and then serves all variants.
    if (mixNeural) {
        scratch.emplace();
    }
    for (uint16_t v = 0; v < variants.count; ++v) {
        const uint16_t m = variants.models[v];
        ModelSpan span{};
        if (!modelSpan(s, m, &span)) {
            continue;
        }
        // The model's own lengths are cut with the range asked for: start 10 with 3 to 6 frames
        // against ends 11 to 20 leaves 12 to 15.
        const int32_t first = std::max<int32_t>(e0, start + span.min - 1);
        const int32_t last = std::min<int32_t>(e1, start + span.max - 1);
        if (first > last) {
            continue;
        }
        int64_t sum = 0;
        int32_t running = 0;
        // The frames before the first end are summed once; afterwards each further end adds a
        // single frame, so the cost grows with the span and not with its square. The shape score
        // also builds up in running and has to see these frames in order.
        for (int32_t f = start; f < first; ++f) {
            sum += mapFrameScore(s, uint16_t(f), m);
            if (shapes) {
                FSDistanceNGramOK(fm->fsNgramType, fm->fsNgram, &running, m, uint32_t(f - start),
                                  &shapeLabels[f]);
            }
        }
        for (int32_t e = first; e <= last; ++e) {
            sum += mapFrameScore(s, uint16_t(e), m);
            int64_t candidate = sum;
            if (scratch && scratch->get() != nullptr) {
                uint16_t place = 0;
                const double p = networkOutput(s, start, uint16_t(e), k, scratch->get(), &place);
                // The network adds between 0 and 384: an output of 0 gives 384 x -1 + 384 = 0, an
                // output of 1 gives the full 384. If the scratch directory could not be made, the
                // sum goes on without it.
                candidate = sum - int64_t(std::trunc(-384.0 * mixtureLog10(p))) + 384;
            }
            candidate += duration(s, m, uint32_t(e - start + 1));
            if (shapes) {
                FSDistanceNGramOK(fm->fsNgramType, fm->fsNgram, &running, m, uint32_t(e - start),
                                  &shapeLabels[e]);
                candidate += running;
            }
            // The best variant wins at each end frame separately.
            scores[e] = std::max(scores[e], clampScore(candidate));
        }
    }
}

int32_t BSScoreCharDetailed(BSSearch* s, uint16_t start, uint16_t e0, uint16_t e1, uint16_t k,
                            int32_t* scores) {
    std::fill_n(scores + e0, e1 - e0 + 1, BS_FRAME_FLOOR);
    const FrameMapEntry* map = mapOf(s);
    std::array<DMFrame, BS_MAX_END_FRAMES> frames{};
    // The list starts at frame 0 and not at start, because start and the end frames are passed on
    // as indices into it.
    for (uint32_t f = 0; f <= e1; ++f) {
        frames[f] = DMFrame{map[f].stroke, map[f].frameInStroke};
    }
    const DMFrameData data{uint32_t{e1} + 1, frames.data(), s->slot};
    const CVOpenStruct* open = s->instance->settings;
    const Variants variants = variantsOf(s, k);
    EndScores row{};
    // No more than the first six variants go through the costly detailed match.
    for (uint16_t v = 0; v < std::min<uint16_t>(variants.count, 6); ++v) {
        const uint16_t m = variants.models[v];
        ModelSpan span{};
        // A model the detailed match has no baseform for gives no row.
        if (!modelSpan(s, m, &span) || m >= s->settings->dm.baseformCount) {
            continue;
        }
        const int32_t first = std::max<int32_t>(e0, start + span.min - 1);
        const int32_t last = std::min<int32_t>(e1, start + span.max - 1);
        if (first > last) {
            continue;
        }
        // Reset for each variant, so that no value of the one before can be taken for its own.
        std::fill(row.begin(), row.end(), BS_FRAME_FLOOR);
        if (const int32_t status =
                ComputeProbDM(&s->settings->dm, open->cbMixCoeff, &data, start, uint32_t(first),
                              uint32_t(last), m, row.data(), &s->decoder->dm,
                              std::min<uint16_t>(open->cbActiveNum, MAX_CODEBOOKS));
            status != REC_SUCCESS) {
            return status;
        }
        for (int32_t e = first; e <= last; ++e) {
            // The row counts from start, the scores from frame 0: with start 10, end frame 13 is
            // row[3].
            scores[e] = std::max(scores[e], row[size_t(e - start)]);
        }
    }
    return REC_SUCCESS;
}

// Fills a row of bins for each span length that begins at c. BSLengthHistogramScore reads these
// rows, so this has to run for a start frame before characters are expanded from it.
int32_t BSSpanFeatures(BSSearch* s, uint16_t c) {
    if (!histogramOn(s) || c >= s->frames) {
        return REC_SUCCESS;
    }
    const WDHistogram& h = s->settings->histogram;
    const FrameMapEntry* map = mapOf(s);
    // The table has one row per length up to maxFrames; near the end of the word fewer rows are
    // filled.
    const uint32_t last = std::min<uint32_t>(c + s->settings->maxFrames, s->frames);
    int32_t maxX = INT32_MIN;
    int32_t minX = INT32_MAX;
    int32_t maxY = INT32_MIN;
    int32_t minY = INT32_MAX;
    int64_t strokes = 0;
    int64_t xTurns = 0;
    int64_t yTurns = 0;
    for (uint32_t k = c; k < last; ++k) {
        const FrameStats& f = map[k].stats;
        // The extremes and counts only grow from one length to the next, so each row comes from
        // the one before plus a single frame.
        maxX = std::max(maxX, f.maxX);
        minX = std::min(minX, f.minX);
        maxY = std::max(maxY, f.maxY);
        minY = std::min(minY, f.minY);
        strokes += f.firstFrame;
        xTurns += f.xTurn != 0 ? 1 : 0;
        yTurns += f.yTurn != 0 ? 1 : 0;
        // Worked out in floating point, since the difference of two 32-bit coordinates and the
        // area below can both leave 32 bits.
        const double width = double(maxX) - minX;
        const double height = double(maxY) - minY;
        const int64_t length = int64_t{k} - c + 1;
        uint8_t* bins = s->spanBins + size_t(length - 1) * WD_HIST_SETTINGS;
        bins[0] = binOf(h, 0, width * height, false);
        bins[1] = binOf(h, 1, width, false);
        bins[2] = binOf(h, 2, height, false);
        bins[3] = binOf(h, 3, double(length), true);
        bins[4] =
            binOf(h, 4, CalcRatio(clampScore(int64_t(height)), clampScore(int64_t(width))), false);
        bins[5] = binOf(h, 5, double(strokes), true);
        bins[6] = binOf(h, 6, double(xTurns), true);
        bins[7] = binOf(h, 7, double(yTurns), true);
    }
    return REC_SUCCESS;
}

void BSLengthHistogramScore(const BSSearch* s, uint16_t start, uint16_t e0, uint16_t e1, uint16_t k,
                            int32_t* scores) {
    // Zero is neutral here, because the result is added to the character score; without histogram
    // tables the score is left as it was.
    std::fill_n(scores + e0, e1 - e0 + 1, 0);
    if (!histogramOn(s) || k >= s->settings->charCount) {
        return;
    }
    const WDHistogram& h = s->settings->histogram;
    for (uint32_t e = e0; e <= e1; ++e) {
        const uint32_t length = e - start + 1;
        if (length > s->settings->maxFrames) {
            continue;
        }
        // The row depends on the length alone, so start has to be the frame for which
        // BSSpanFeatures last ran.
        const uint8_t* bins = s->spanBins + size_t(length - 1) * WD_HIST_SETTINGS;
        int64_t sum = 0;
        for (uint32_t i = 0; i < WD_HIST_SETTINGS; ++i) {
            // A measure without a table, or with no bins at all, is passed over; bin 0 of an empty
            // table fails the second test.
            if (h.tables[i] != nullptr && bins[i] < h.binCounts[i]) {
                sum += int64_t{h.settings[i]} * h.tables[i][size_t(k) * h.binCounts[i] + bins[i]];
            }
        }
        // Longer spans weigh more: a sum of -190 at length 10 gives 10 x -190 / 95 = -20. The
        // floor keeps one histogram from ruling out a path beyond BS_NO_SCORE.
        scores[e] =
            clampScore(std::max<int64_t>(int64_t(length) * sum / kHistogramDivisor, BS_NO_SCORE));
    }
}

int32_t BSNextNonNullFswgArc(const WDFswg* g, uint16_t finished, uint16_t t, uint16_t* arcs,
                             uint32_t capacity, uint32_t* count) {
    *count = 0;
    if (g == nullptr || g->arcs == nullptr || g->firstArc == nullptr || g->stateCount == 0) {
        return REC_SUCCESS;
    }
    const uint16_t arcCount = g->firstArc[g->stateCount];
    if (finished >= arcCount) {
        return REC_SUCCESS;
    }
    const uint16_t flags = g->arcs[finished].flags;
    // A work list of states reached through arcs without a dictionary. It grows while the loop
    // below walks it, so chains of such arcs are followed to their end.
    std::array<uint16_t, BS_MAX_NULL_CHAIN> states{};
    uint32_t stateCount = 0;
    states[stateCount++] = g->arcs[finished].target;
    bool final = false;
    std::array<uint16_t, BS_MAX_WORD_END_VARIANTS + 1> found{};
    uint32_t foundCount = 0;
    for (uint32_t i = 0; i < stateCount; ++i) {
        const uint16_t state = states[i];
        if (state >= g->stateCount) {
            continue;
        }
        final = final || state + 1U == g->stateCount;
        for (uint16_t a = g->firstArc[state]; a < g->firstArc[state + 1] && a < arcCount; ++a) {
            const WDFswgArc& arc = g->arcs[a];
            if (arc.dictionary == BS_NO_ARC) {
                // A state already on the list is not added again, so a ring of null arcs ends the
                // walk.
                if (std::find(states.begin(), states.begin() + stateCount, arc.target) !=
                    states.begin() + stateCount) {
                    continue;
                }
                if (stateCount == BS_MAX_NULL_CHAIN) {
                    DebugPrint(
                        "BSNextNonNullFswgArc: Error: Exceeded max # of states chained by "
                        "null arcs, %d",
                        int(stateCount + 1));
                    // The count was set to 0 at the top, so after this error the caller has no
                    // arcs to use.
                    return REC_INVALID_ARGUMENT;
                }
                states[stateCount++] = arc.target;
                continue;
            }
            // Without flags the next word needs a boundary above a stroke change. Bit 1 of the
            // finished arc or bit 4 of the next permits a boundary inside a stroke, bit 2 or bit 8
            // one up to a stroke change, and both tests have to hold.
            const bool suits = ((flags & 1) != 0 || (arc.flags & 4) != 0 || t != kInStroke) &&
                               ((flags & 2) != 0 || (arc.flags & 8) != 0 || t > kStrokeChange);
            if (suits && foundCount < found.size()) {
                found[foundCount++] = a;
            }
        }
    }
    if (final ? t != kLastBoundary : t >= kLastBoundary) {
        return REC_SUCCESS;
    }
    *count = std::min(foundCount, capacity);
    std::copy_n(found.begin(), *count, arcs);
    return REC_SUCCESS;
}

void BSNgramSuccessors(BSSearch* s, BSNgramEntry* entry) {
    // Entries are shared: once an entry has successors, later paths that reach it take the same
    // ones. An entry that got none is tried again the next time.
    if (entry->successorCount != 0 || s->ngramEntries == nullptr) {
        return;
    }
    auto* entries = static_cast<BSNgramEntry*>(s->ngramEntries);
    const uint32_t capacity = ngramCapacity(s);
    std::array<char, NGRAM_MAX_CANDIDATES> characters{};
    std::array<int32_t, NGRAM_MAX_CANDIDATES> scores{};
    uint32_t count = 0;
    // Mode 1 asks the n-gram for likely next characters; another value that is not 0 makes the
    // search follow the given label letter by letter.
    if (s->decoder->useCharNgram == 1) {
        // " " and at most the last three characters, in writing order.
        std::array<char, 4> context{' '};
        std::array<char, 3> reversed{};
        uint32_t depth = 0;
        // The root is the entry without a predecessor, and its character is not used. After
        // "hello" the context is " llo": the space stays even when earlier letters were cut off.
        for (const BSNgramEntry* e = entry; e->previous != nullptr && depth < 3; e = e->previous) {
            reversed[depth++] = static_cast<char>(BSCharCode(s->models, e->character));
        }
        for (uint32_t i = 0; i < depth; ++i) {
            context[1 + i] = reversed[depth - 1 - i];
        }
        if (NgramLUTNext(context.data(), depth + 1, &s->settings->ngram, characters.data(),
                         scores.data(), &count, nullptr) != REC_SUCCESS) {
            return;
        }
        count = std::min<uint32_t>(count, NGRAM_MAX_CANDIDATES);
    } else {
        // The successor follows the label: its character at the entry's depth.
        uint32_t depth = 0;
        for (const BSNgramEntry* e = entry; e->previous != nullptr; e = e->previous) {
            ++depth;
        }
        const char* label = s->instance->label != nullptr ? s->instance->label : "";
        // Bounded by the capacity, as the label need not end in a zero within its buffer.
        const size_t length = strnlen(label, s->instance->labelCapacity);
        // The path already spells the whole label, or the text would not fit the buffer with its
        // leading space.
        if (depth >= length || depth + 2 > BS_MAX_NGRAM_PATH) {
            return;
        }
        std::array<char, BS_MAX_NGRAM_PATH + 2> text{' '};
        // Takes the letters written so far and the next one: at depth 1 of the label "cat" the
        // text is " ca", and its score belongs to the a.
        std::memcpy(text.data() + 1, label, depth + 1);
        int32_t found = 0;
        uint32_t used = 0;
        scores[0] = NGRAM_ABSENT_SCORE;
        NgramLUTScore(text.data(), depth + 2, &s->settings->ngram, &scores[0], &found, &used);
        characters[0] = label[depth];
        count = 1;
    }
    // When the shared array is full, the list is cut short or left empty; this limits the search
    // but is no error.
    const uint32_t room = capacity > s->ngramEntryCount ? capacity - s->ngramEntryCount : 0;
    count = std::min(count, room);
    if (count == 0) {
        return;
    }
    // The successors lie next to each other in the array, which is filled but not moved here, so
    // this pointer and the back links of later entries stay good.
    entry->firstSuccessor = &entries[s->ngramEntryCount];
    entry->successorCount = static_cast<uint16_t>(count);
    for (uint32_t i = 0; i < count; ++i) {
        entries[s->ngramEntryCount++] =
            BSNgramEntry{entry, nullptr, scores[i],
                         BSCharIndex(s->models, static_cast<uint8_t>(characters[i])), 0};
    }
}

// Adds an apostrophe without looking for ink: cheap and taking no frame inside a word, dear and
// moving on by one position after a word end.
int32_t BSExpandApostrophe(BSSearch* s, BSStackNode* x, const BSLexState* successor) {
    const uint16_t k = BSCharIndex(s->models, '\'');
    if (k == BS_NO_CHAR) {
        return REC_SUCCESS;
    }
    const bool afterWord = wordEndKind(x);
    // After a word end the new node goes one position further, so it may land one past the last
    // frame; anything beyond that has no threshold to compare with.
    const auto p = static_cast<uint16_t>(x->position + (afterWord ? 1 : 0));
    if (p > s->frames) {
        return REC_SUCCESS;
    }
    const int32_t score =
        clampScore(int64_t{x->score} + (afterWord ? kApostropheAfterWord : kApostropheInWord));
    BSStackSet& set = *s->current;
    if (score < set.thresholds[p]) {
        return REC_SUCCESS;
    }
    BSStackNode* n = BSNewSNode(s, x, successor, score, 0, int16_t(p));
    if (n == nullptr) {
        warnReturning("BSNewSNode in BSExpandChar", REC_OUT_OF_MEMORY);
        return REC_OUT_OF_MEMORY;
    }
    n->character = k;
    n->kind = BS_IN_WORD;
    n->boundary = x->boundary;
    if (afterWord) {
        n->wordStart = p;
        // This node is at a later position and is inserted in the normal way, with the thresholds
        // raised over the one frame it uses.
        BSStackInsert(s, n);
        BSRaiseThresholds(s, uint16_t(x->position), 1, x->score, score);
        return REC_SUCCESS;
    }
    // Consumes no frame: the frame loop expands it right after X.
    n->wordStart = x->wordStart;
    // Linked directly behind X in the list of the same position and not through BSStackInsert, so
    // the loop that is walking this list meets it next.
    n->next = x->next;
    x->next = n;
    // The insertion by hand bypassed BSStackInsert, so the number of nodes at this position is
    // brought up to date here.
    ++set.counts[p];
    return REC_SUCCESS;
}

// Finds the admissible end frames, scores the character for them and then walks the ends in order,
// pushing a node that goes on with the word, one or more that end it, or both. Finding nothing to
// push is a success; errors come only from a failed allocation, decoding or match.
int32_t BSExpandChar(BSSearch* s, BSStackNode* parent, uint16_t start, uint16_t end, uint16_t k,
                     const BSLexState* successor, const BSTarget* target, bool order) {
    if (k == BS_NO_CHAR || start >= end || end > s->frames || s->models == nullptr) {
        return REC_SUCCESS;
    }
    const bool ngram = ngramMode(s);
    const bool fast = s->pass == 0;
    const Expansion x{parent,
                      start,
                      end,
                      k,
                      BSCharCode(s->models, k),
                      successor,
                      target,
                      !ngram && parent->lex.grammar != nullptr};
    uint16_t e0 = 0;
    uint16_t e1 = 0;
    if (!spanOf(s, x, &e0, &e1)) {
        return REC_SUCCESS;
    }
    // Indexed by frame number, as the scorers fill it; entries outside e0 to e1 stay 0 and are not
    // read.
    EndScores scores{};
    if (fast) {
        BSScoreCharFast(s, start, e0, e1, k, scores.data());
    } else if (const int32_t status = BSScoreCharDetailed(s, start, e0, e1, k, scores.data());
               status != REC_SUCCESS) {
        return status;
    }
    const FrameMapEntry* map = mapOf(s);
    const bool ordered = !fast && order;
    const int32_t h = ordered ? orderLimit(s, parent) : INT32_MIN;
    if (ordered) {
        // These frames belong to the span whichever end is chosen, so a stroke lying wholly left
        // of the limit rules the character out at once. The same test in the loop below stops at
        // the first end that would take one in.
        for (uint32_t f = start; f < e0; ++f) {
            if (strokeMaxX(s, map[f].stroke) < h) {
                return REC_SUCCESS;
            }
        }
    }
    EndScores histogram{};
    const bool useHistogram = fast && histogramOn(s);
    if (useHistogram) {
        BSLengthHistogramScore(s, start, e0, e1, k, histogram.data());
    }
    const uint16_t weight = BSGapWidthWeight(x.code);
    const bool mayHaveDots = BSDelayedStrokeCount(x.code) != 0;
    int64_t gap = 0;
    int32_t dotBonus = 0;
    const int32_t bonus = ngram ? kDotBonusNgram : kDotBonus;
    // Gathers the gaps after the frames before e0, and the loop below adds frame e only once e has
    // been handled. The gap after the character's own last frame is therefore never charged: for
    // start 10 and end 12 it is those after 10 and 11.
    for (uint32_t f = start; f < e0; ++f) {
        gap -= int64_t{map[f].gapWidth} * weight;
        if (mayHaveDots && map[f].overlapCount != 0) {
            // Set and not added up, so several overlapping marks earn the bonus once.
            dotBonus = bonus;
        }
    }
    const int32_t gapScore = fast ? gapTerm(s, parent, start, x.code) : 0;
    const BSNgramEntry* entry =
        ngram ? static_cast<const BSNgramEntry*>(successor->ngramEntry) : nullptr;
    int64_t continuation = 0;
    if (entry != nullptr) {
        uint32_t kept = 0;
        std::array<char, BS_MAX_NGRAM_PATH> unused{};
        const uint32_t length = wordText(s, parent, unused.data(), &kept);
        // The n-gram score counts four times, and a prior for the length of the word joins it
        // unless the input is known to be a single word.
        continuation = 4 * int64_t{entry->score} +
                       (s->decoder->onlyOneWord != 0 ? 0 : BSWordLengthPrior(length));
    }
    // An apostrophe is a short mark of its own beside the letters, as a dot
    // is, and takes no cost: with one it would fold into the letter next to
    // it ("nerd's" read as "nerds").
    const int32_t characterCost = ngram || x.code == '\'' ? 0 : BS_CHARACTER_COST;
    bool endScored = false;
    int64_t endTerm = 0;
    for (uint16_t e = e0; e <= e1; ++e) {
        const uint16_t t = boundaryType(s, e, end);
        // The path would have to end here, but the dictionary has no word at this state. It is the
        // last end frame, so nothing follows.
        if (e + 1U == end && !ngram && !target->wordEnd) {
            break;
        }
        const bool ngramEnd = ngram && t >= kWordGap;
        if (map[e].breakFlag != 0) {
            if (ordered && strokeMaxX(s, map[e].stroke) < h) {
                break;
            }
            int64_t base = int64_t{scores[e]} + parent->score +
                           BSStrokeCountPenalty(s, start, e, x.code) + gapScore + characterCost;
            if (useHistogram) {
                base += histogram[e];
            }
            // The end score depends on the word and not on the frame, so it is looked up once, at
            // the first end that can close a word. The lower of the two n-gram scores is taken.
            if (ngramEnd && !endScored && entry != nullptr) {
                endTerm = 4 * int64_t{std::min(entry->score, ngramEndScore(s, parent, x.code))};
                endScored = true;
            }
            bool continueWord = false;
            bool endWord = false;
            uint8_t kind = BS_WORD_END;
            if (!ngram && target->wordEnd) {
                // At the last boundary a complete word can only end. Earlier it may also run on,
                // and in the fast pass a word gap lets it end there as well.
                endWord = t == kLastBoundary;
                continueWord = t != kLastBoundary;
                if (fast && !endWord) {
                    if (t == kWordGap) {
                        // No real gap follows, so the end is marked as one for punctuation;
                        // BSExpandSuccessors then lets a path without a grammar go on with nothing
                        // but a full stop or comma.
                        endWord = true;
                    } else if (map[e].podEnd != 0 || (x.grammar && t < kWordGap)) {
                        endWord = true;
                        kind = BS_WORD_END_PUNCT;
                    }
                }
            } else {
                endWord = ngramEnd;
                // In n-gram mode a word gap leaves both readings open: the path is pushed once as
                // a word end and once as going on.
                continueWord = !ngramEnd || t < kLastBoundary;
            }
            if (!ngram && target->hasArcs && t != kLastBoundary) {
                continueWord = true;
            }
            // Gap widths and the dot bonus belong to the fast pass; the detailed scores go without
            // them.
            const int64_t extra = fast ? int64_t{dotBonus} + gap : 0;
            if (continueWord) {
                // The side score hands the n-gram's share on to the new node separately, although
                // it is already part of the total.
                const int32_t side = ngram ? clampScore(continuation) : 0;
                if (const int32_t status =
                        pushNode(s, x, *successor, clampScore(base + extra + continuation), side, e,
                                 BS_IN_WORD);
                    status != REC_SUCCESS) {
                    return status;
                }
            }
            if (endWord) {
                const int32_t side = ngram ? clampScore(endTerm) : 0;
                if (const int32_t status =
                        pushWordEnds(s, x, clampScore(base + extra + endTerm), side, e, t, kind);
                    status != REC_SUCCESS) {
                    return status;
                }
            }
        }
        if (fast) {
            // Now that end e is done, the gap after it lies inside the character for later ends.
            gap -= int64_t{map[e].gapWidth} * weight;
            if (mayHaveDots && map[e].overlapCount != 0) {
                dotBonus = bonus;
            }
        }
    }
    return REC_SUCCESS;
}

// Scores a character from the network's output over the whole span, without frame scores. Unlike
// the fast scorer it gives an error when the scratch directory cannot be made, as it would have no
// other score to offer.
int32_t BSScoreCharNeural(BSSearch* s, uint16_t start, uint16_t e0, uint16_t e1, uint16_t k,
                          int32_t* scores) {
    std::fill_n(scores + e0, e1 - e0 + 1, BS_FRAME_FLOOR);
    Scratch scratch;
    if (scratch.get() == nullptr) {
        return REC_OUT_OF_MEMORY;
    }
    const Variants variants = variantsOf(s, k);
    for (uint32_t e = e0; e <= e1; ++e) {
        uint16_t place = 0;
        const double p = networkOutput(s, start, uint16_t(e), k, scratch.get(), &place);
        // Kept as the 16-bit value it always was.
        const auto v = static_cast<int16_t>(int64_t(std::trunc(1300.0 * mixtureLog10(p))));
        // An output of 1 gives 0 - 500 = -500 and an output of 0 gives -1300 - 500 = -1800, before
        // the duration is added.
        const int32_t value = int32_t{v} - 500;
        for (uint16_t i = 0; i < variants.count; ++i) {
            const int32_t d =
                std::max(duration(s, variants.models[i], e - start + 1), BS_FRAME_FLOOR);
            // The output is the same for all variants, so the one with the best duration score
            // decides.
            scores[e] = std::max(scores[e], value + d);
        }
    }
    return REC_SUCCESS;
}

int32_t BSExpandCharNeural(BSSearch* s, BSStackNode* parent, uint16_t start, uint16_t end,
                           uint16_t k, const BSLexState* successor, const BSTarget* target) {
    if (k == BS_NO_CHAR || start >= end || end > s->frames || s->models == nullptr) {
        return REC_SUCCESS;
    }
    const FrameMapEntry* map = mapOf(s);
    int32_t first = 0;
    int32_t last = 0;
    if (!neuralSpan(s, start, end, k, target, &first, &last)) {
        return REC_SUCCESS;
    }
    // Only the tail is trimmed to a break frame; frames without a break further forward are passed
    // over in the loop below.
    while (last >= first && map[last].breakFlag == 0) {
        --last;
    }
    if (last < first) {
        return REC_SUCCESS;
    }
    auto e0 = uint16_t(first);
    const auto e1 = uint16_t(last);
    const uint8_t code = BSCharCode(s->models, k);
    if (s->pass == 0 && e1 < s->models->searchDeascendLength &&
        !BSAscenderDescenderCheck(s, start, &e0, e1, code)) {
        return REC_SUCCESS;
    }
    EndScores scores{};
    if (const int32_t status = BSScoreCharNeural(s, start, e0, e1, k, scores.data());
        status != REC_SUCCESS) {
        return status;
    }
    const bool lexical = !ngramMode(s);
    for (uint16_t e = e0; e <= e1; ++e) {
        if (map[e].breakFlag == 0) {
            continue;
        }
        // At the end of the range the path has to close a word, and one of a kind the slot has not
        // pruned. In n-gram mode there is no such condition.
        if (e + 1U == end && lexical &&
            (!target->wordEnd || (s->slot->pruneMask & target->mask) != 0)) {
            break;
        }
        const int32_t score = clampScore(int64_t{scores[e]} + parent->score);
        const auto position = static_cast<uint16_t>(e + 1);
        if (score < s->current->thresholds[position]) {
            continue;
        }
        BSStackNode* n = BSNewSNode(s, parent, successor, score, 0, int16_t(position));
        if (n == nullptr) {
            warnReturning("BSNewSNode in BSExpandChar", REC_OUT_OF_MEMORY);
            return REC_OUT_OF_MEMORY;
        }
        n->character = k;
        n->boundary = position;
        n->wordStart = wordEndKind(parent) ? uint16_t(parent->boundary + 1) : parent->wordStart;
        BSStackInsert(s, n);
        BSRaiseThresholds(s, start, uint16_t(e - start + 1), parent->score, score);
    }
    return REC_SUCCESS;
}

bool BSNeuralPrecheck(BSSearch* s, BSStackNode* parent, uint16_t k, const BSLexState*,
                      const BSTarget* target) {
    uint32_t depth = 0;
    for (const BSStackNode* n = parent; n != nullptr; n = n->parent) {
        // The count includes the parent and the root. From the fourth node on the test is skipped,
        // so the network calls are spent where paths are still short and a wrong one costs the
        // most work.
        if (++depth > kPrecheckDepth) {
            return true;
        }
    }
    const auto start = static_cast<uint16_t>(parent->position);
    int32_t first = 0;
    int32_t last = 0;
    if (!neuralSpan(s, start, s->frames, k, target, &first, &last)) {
        return false;
    }
    const FrameMapEntry* map = mapOf(s);
    bool anyBreak = false;
    for (int32_t f = first; f <= last; ++f) {
        anyBreak = anyBreak || map[f].breakFlag != 0;
    }
    // No verdict without a break frame: the expansion makes its own check and will find no end.
    if (!anyBreak) {
        return true;
    }
    auto e0 = uint16_t(first);
    if (s->pass == 0 && last < s->models->searchDeascendLength &&
        !BSAscenderDescenderCheck(s, start, &e0, uint16_t(last), BSCharCode(s->models, k))) {
        return false;
    }
    Scratch scratch;
    for (int32_t e = first; e <= last && scratch.get() != nullptr; ++e) {
        uint16_t place = 0;
        const double p = networkOutput(s, start, uint16_t(e), k, scratch.get(), &place);
        // One end frame is enough to let the character through: either its output is above 0.01 or
        // its rank is below 30.
        if (p > 0.01 || static_cast<int16_t>(place) < 30) {
            return true;
        }
    }
    return false;
}

namespace {

// The characters one dictionary arc stands for.
struct ArcCharacters {
    std::array<uint8_t, 256> codes{};
    uint32_t count = 0;
    // Codes beyond 256 are dropped, so a long alias cannot run over the array.
    void add(uint8_t c) {
        if (count < codes.size()) {
            codes[count++] = c;
        }
    }
};

ArcCharacters successorCharacters(const BSSearch* s, const WDDictionary* d, const BSStackNode* x,
                                  uint16_t c, uint8_t ch) {
    ArcCharacters out;
    if (d->aliasKeys != nullptr && d->keyAliases != nullptr && ch != 0) {
        // The place of the key in aliasKeys is the index of its expansion: with keys "#@", an @
        // takes keyAliases[1], and each letter of that string becomes a candidate. A zero code is
        // excluded above because strchr would find the end of the string.
        if (const char* at = std::strchr(d->aliasKeys, ch); at != nullptr) {
            const char* expansion = d->keyAliases[at - d->aliasKeys];
            if (expansion != nullptr && *expansion != '\0') {
                for (const char* e = expansion; *e != '\0'; ++e) {
                    out.add(static_cast<uint8_t>(*e));
                }
                return out;
            }
        }
    }
    // An underscore in the dictionary stands for any of the ten digits.
    if (ch == '_') {
        for (uint8_t digit = '0'; digit <= '9'; ++digit) {
            out.add(digit);
        }
        return out;
    }
    const uint8_t upper = CharIsLower(ch) != 0 ? CharUpperTable()[ch] : 0;
    if (upper != 0 && s->decoder->upperCaseOnly != 0) {
        out.add(upper);
        return out;
    }
    out.add(ch);
    // A capital is offered as well at the start of the input and after a word end: there an a
    // gives a and A, inside a word only a.
    if (upper != 0 && (c == 0 || wordEndKind(x))) {
        out.add(upper);
    }
    return out;
}

int32_t expandOne(BSSearch* s, BSStackNode* x, uint16_t c, uint16_t end, uint16_t k,
                  const BSLexState& lex, const BSTarget& target) {
    const uint32_t flags = s->models->engineFlags;
    // The apostrophe without ink is tried in addition to the written one, and not where it would
    // finish the word or at the last frame.
    if (k == BSCharIndex(s->models, '\'') && c + 1U != s->frames && !target.wordEnd) {
        if (const int32_t status = BSExpandApostrophe(s, x, &lex); status != REC_SUCCESS) {
            return status;
        }
    }
    // Comes before both kinds of expansion, so a character the network finds unlikely costs no
    // frame scoring.
    if ((flags & BS_NEURAL_PRECHECK) != 0 && !BSNeuralPrecheck(s, x, k, &lex, &target)) {
        return REC_SUCCESS;
    }
    if ((flags & BS_NEURAL_EXPAND) != 0) {
        return BSExpandCharNeural(s, x, c, end, k, &lex, &target);
    }
    // The order test needs something written before it, hence c > 0; BSExpandChar applies it
    // outside pass 0 only.
    const bool order = s->settings->params.lengthHistogram == 2 && c > 0;
    return BSExpandChar(s, x, c, end, k, &lex, &target, order);
}

int32_t expandNgram(BSSearch* s, BSStackNode* x, uint16_t c) {
    auto* entry = static_cast<BSNgramEntry*>(x->lex.ngramEntry);
    if (entry == nullptr) {
        return REC_SUCCESS;
    }
    // Creates the successors on first use; the loop below may find none.
    BSNgramSuccessors(s, entry);
    // Both dictionary flags are off, because in n-gram mode the boundary type alone decides
    // whether a word may end.
    const BSTarget target{false, false, 0, kNoMore, 0};
    const bool order = s->settings->params.lengthHistogram == 2 && c > 0;
    for (uint16_t i = 0; i < entry->successorCount; ++i) {
        BSNgramEntry* next = &entry->firstSuccessor[i];
        // The n-gram may propose a character for which there is no model, and that cannot be
        // scored.
        if (next->character == BS_NO_CHAR) {
            continue;
        }
        const BSLexState lex{nullptr, 0, nullptr, BS_NO_ARC, next, 0};
        if (const int32_t status =
                BSExpandChar(s, x, c, s->frames, next->character, &lex, &target, order);
            status != REC_SUCCESS) {
            return status;
        }
    }
    return REC_SUCCESS;
}

}  // namespace

int32_t BSExpandSuccessors(BSSearch* s, BSStackNode* x, uint16_t c) {
    if (s->models == nullptr) {
        return REC_SUCCESS;
    }
    if (ngramMode(s)) {
        return expandNgram(s, x, c);
    }
    WDDictionary* d = x->lex.dictionary;
    if (d == nullptr) {
        return REC_SUCCESS;
    }
    DictArcs arcs;
    if (const int32_t status = arcsOf(d, x->lex.state, &arcs); status != REC_SUCCESS) {
        return status;
    }
    // After an end without a real gap only a full stop or comma may follow; under a grammar the
    // arcs decide instead.
    const bool punctuationOnly = x->kind == BS_WORD_END_PUNCT && x->lex.grammar == nullptr;
    for (uint32_t i = 0; i < arcs.count; ++i) {
        const DictArc arc = arcs.at(i);
        // The grammar and its arc travel along with the dictionary state, so that a later word end
        // knows which arc it has finished.
        const BSLexState lex{d, arc.target, x->lex.grammar, x->lex.arc, nullptr, 0};
        BSTarget target{};
        // Looked up once per arc: aliases, digits and capitals made from it all lead to the same
        // state.
        if (const int32_t status = BSTargetOf(s, &lex, &target); status != REC_SUCCESS) {
            return status;
        }
        const ArcCharacters characters = successorCharacters(s, d, x, c, arc.character);
        for (uint32_t j = 0; j < characters.count; ++j) {
            const uint8_t ch = characters.codes[j];
            if (punctuationOnly && ch != '.' && ch != ',') {
                continue;
            }
            const uint16_t k = BSCharIndex(s->models, ch);
            if (k == BS_NO_CHAR) {
                continue;
            }
            if (const int32_t status = expandOne(s, x, c, s->frames, k, lex, target);
                status != REC_SUCCESS) {
                return status;
            }
        }
    }
    return REC_SUCCESS;
}

// As in BSExpandSuccessors, but up to a given end frame and with the characters just as the
// dictionary has them: no aliases, digits or added capitals. The new states carry no grammar.
int32_t BSExpandDetailedSuccessors(BSSearch* s, BSStackNode* x, uint16_t c, uint16_t end) {
    WDDictionary* d = x->lex.dictionary;
    if (s->models == nullptr || d == nullptr) {
        return REC_SUCCESS;
    }
    DictArcs arcs;
    if (const int32_t status = arcsOf(d, x->lex.state, &arcs); status != REC_SUCCESS) {
        return status;
    }
    for (uint32_t i = 0; i < arcs.count; ++i) {
        const DictArc arc = arcs.at(i);
        const uint16_t k = BSCharIndex(s->models, arc.character);
        if (k == BS_NO_CHAR) {
            continue;
        }
        const BSLexState lex{d, arc.target, nullptr, BS_NO_ARC, nullptr, 0};
        BSTarget target{};
        if (const int32_t status = BSTargetOf(s, &lex, &target); status != REC_SUCCESS) {
            return status;
        }
        if (const int32_t status = expandOne(s, x, c, end, k, lex, target); status != REC_SUCCESS) {
            return status;
        }
    }
    return REC_SUCCESS;
}

int32_t BSWordEndStates(const BSSearch* s, const BSStackNode* node, uint16_t t, BSLexState* states,
                        uint32_t capacity, uint32_t* count) {
    // The list is cut to the caller's capacity without a message. After an error the count covers
    // just what was gathered before it, which may be nothing.
    NextWords next;
    const int32_t status = nextWords(s, node, t, &next);
    *count = std::min(next.count, capacity);
    std::copy_n(next.states.begin(), *count, states);
    return status;
}

uint16_t BSBoundaryType(const BSSearch* s, uint16_t e, uint16_t end) {
    return boundaryType(s, e, end);
}

// The map belongs to the current pass, so a caller must not keep the pointer when the pass
// changes.
const FrameMapEntry* BSFrameMap(const BSSearch* s) {
    return mapOf(s);
}

int32_t BSFrameX(const BSSearch* s, uint16_t f) {
    return frameX(s, f);
}
