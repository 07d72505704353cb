/*
 * Supplies a word search with hand-made strokes, models, settings and dictionaries, so that a test
 * decides every frame score itself. The order is layout, prepare, favour: layout creates the score
 * caches, prepare overwrites them all with kPoor, and favour then raises chosen entries.
 * Dictionaries have to exist before run, which starts its roots from the decoder. A test may also
 * skip run and link nodes by hand with node. The slot, models and settings hold raw pointers into
 * the fixture's own containers, so those must not be resized once they are wired up.
 */
#pragma once

// A word slot laid out frame by frame for tests of the word search: strokes
// of given frame counts in writing order, one character model per character,
// and frame scores written straight into the slot's frame-score cache.

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "recognition/engine/dict/Dictionary.h"
#include "recognition/engine/search/CharExpansion.h"
#include "recognition/engine/search/CharTables.h"
#include "recognition/engine/search/StackSearch.h"
#include "recognition/engine/testsupport/EngineFixture.h"

namespace zoq::test {

class SearchSlot {
public:
    static constexpr int32_t kPoor = -800;
    static constexpr int32_t kGood = -10;
    // Longest span of a character in frames; it also fixes the row length of durations_.
    static constexpr uint16_t kMaxFrames = 4;

    SearchSlot() {
        // A character's place in this string is its index and its model number. Tests can only use
        // characters listed here. The \xE4 stands last, where no following hex digit can be read
        // into the escape.
        characters_ = "acdegiklnorstx'.,_0123456789ACDGIT\xE4";
        models_.charCount = static_cast<uint16_t>(characters_.size());
        models_.characters = characters_.data();
        std::fill(std::begin(models_.codeToIndex), std::end(models_.codeToIndex), BS_NO_CHAR);
        for (uint16_t k = 0; k < models_.charCount; ++k) {
            // The cast matters for \xE4, which is negative where char is signed and would index in
            // front of the table.
            models_.codeToIndex[static_cast<uint8_t>(characters_[k])] = k;
            // Each character has one variant, the model with its own number, so a score written
            // for a character reaches just that character.
            variantLists_.push_back(std::make_unique<uint16_t>(k));
        }
        variantCounts_.assign(models_.charCount, 1);
        for (auto& v : variantLists_) {
            variantPointers_.push_back(v.get());
        }
        models_.modelCount = models_.charCount;
        models_.variantCounts = variantCounts_.data();
        models_.variantLists = variantPointers_.data();

        const uint16_t n = models_.charCount;
        // One pair of limit arrays serves both lexemes and characters: each may last 1 to 4
        // frames.
        frameMin_.assign(n, 1);
        frameMax_.assign(n, kMaxFrames);
        // One row per character with entries for lengths 0 to 4. With all of them zero, length
        // adds nothing and expected scores can be worked out from frame scores and character
        // costs.
        durations_.assign(size_t(n) * (kMaxFrames + 1), 0);
        settings_.maxFrames = kMaxFrames;
        settings_.lexemeCount = n;
        settings_.lexMin = frameMin_.data();
        settings_.lexMax = frameMax_.data();
        settings_.charCount = n;
        settings_.charMin = frameMin_.data();
        settings_.charMax = frameMax_.data();
        settings_.lengthScores = durations_.data();
        settings_.params.width = 20;
        // Wide enough that score pruning stays out of the way: a poor frame is 790 below a good
        // one, so even ten poor frames cost only 7900.
        settings_.params.delta = 100000;
    }

    // A copy would keep pointers into the containers of the object it was copied from.
    SearchSlot(const SearchSlot&) = delete;
    SearchSlot& operator=(const SearchSlot&) = delete;
    ~SearchSlot() {
        for (WDDictionary* d : dictionaries_) {
            WDDestroyDictionary(d);
        }
        // Stays false when a test never calls prepare, so no heap directory is destroyed that was
        // never created.
        if (made_) {
            MemDestroyHeapIdDir(&decoder_.tempHeaps);
            MemDestroyHeapIdDir(&decoder_.ngramHeaps);
        }
    }

    uint16_t index(char c) const { return BSCharIndex(&models_, static_cast<uint8_t>(c)); }

    // Strokes of the given frame counts, written left to right: frame f has
    // frame x 1000 f unless `xs` says otherwise.
    void layout(const std::vector<uint16_t>& strokeFrames, const std::vector<int32_t>& xs = {}) {
        // Call this once per fixture: it appends to map_ and the record lists, while the frame
        // number f starts again at 0. For counts {3, 2}, frame 3 becomes stroke 1, frameInStroke
        // 0.
        WordSlot& slot = engine_.slot();
        uint16_t f = 0;
        for (uint16_t k = 0; k < strokeFrames.size(); ++k) {
            // A deque leaves existing elements in place as it grows, so the record and cache
            // pointers taken in this loop stay valid.
            auto& records = records_.emplace_back(strokeFrames[k]);
            for (uint16_t j = 0; j < strokeFrames[k]; ++j, ++f) {
                FrameMapEntry e{};
                e.stroke = k;
                e.frameInStroke = j;
                e.frame = f;
                e.breakFlag = 1;
                map_.push_back(e);
                // One score per model for this frame, indexed like characters_.
                auto& cache = caches_.emplace_back(models_.modelCount, 1);
                records[j].pProbVec = cache.data();
                records[j].probCount = models_.modelCount;
                // A short xs is allowed; the frames beyond its end fall back to the default
                // spacing.
                records[j].x = f < xs.size() ? xs[f] : 1000 * f;
            }
            recordPointers_.push_back(records.data());
        }
        // The slot keeps a pointer to the counts, and the argument may be a temporary, so they are
        // copied into a member first.
        centres_ = strokeFrames;
        slot.winCenCounts = centres_.data();
        slot.mixedFrameProbs = recordPointers_.data();
        slot.charCapacity = static_cast<int32_t>(strokeFrames.size());
        slot.strokeInfo.strokeCount = static_cast<int32_t>(strokeFrames.size());
        slot.frameCount = f;
        // The detailed pass gets its own copy, so a positionClass set later on map_ does not
        // appear in detailedMap_.
        detailedMap_ = map_;
        slot.pFMSortedIndexMap = map_.data();
        slot.pDMSortedIndexMap = detailedMap_.data();
    }

    // Makes the search's tables; then every frame scores kPoor for every model.
    void prepare() {
        ASSERT_EQ(MemCreateHeapIdDir(&decoder_.tempHeaps), REC_SUCCESS);
        ASSERT_EQ(MemCreateHeapIdDir(&decoder_.ngramHeaps), REC_SUCCESS);
        made_ = true;
        ASSERT_EQ(BSSearchPrepare(&search_, &settings_, &models_, &decoder_, &engine_.instance()),
                  REC_SUCCESS);
        // This wipes whatever the caches held, so favour has an effect only when called after
        // prepare.
        for (auto& cache : caches_) {
            std::fill(cache.begin(), cache.end(), kPoor);
        }
    }

    // Frames first..last favour `c`.
    void favour(uint16_t first, uint16_t last, char c, int32_t score = kGood) {
        // The last frame is included: favour(0, 0, 'i') changes exactly one frame.
        for (uint16_t f = first; f <= last; ++f) {
            caches_[f][index(c)] = score;
        }
    }

    WDDictionary* dictionary(const std::vector<std::string>& words) {
        std::string block;
        for (const auto& w : words) {
            // The compiler takes the words as one block, each closed by a zero byte: {"i", "in"}
            // becomes i, 0, i, n, 0 with a count of 2.
            block += w;
            block += '\0';
        }
        WDDictionary* d = nullptr;
        EXPECT_EQ(WDCompileNewDictionary(&d, 0, nullptr, block.c_str(),
                                         static_cast<uint32_t>(words.size()), nullptr,
                                         &decoder_.dictionaries),
                  REC_SUCCESS);
        WDActivateDictionary(d);
        // Kept so that the destructor can destroy it; tests must not do so themselves.
        dictionaries_.push_back(d);
        return d;
    }

    // The dictionary state a word's prefix leads to.
    static uint32_t stateAfter(WDDictionary* d, const std::string& prefix) {
        const auto* nodes = reinterpret_cast<const WDTrieNode*>(d->images[WD_WORD_NODES].data);
        const auto* links = reinterpret_cast<const WDTrieLink*>(d->images[WD_WORD_LINKS].data);
        uint32_t state = d->wordRoot;
        for (char c : prefix) {
            // Follows one link per letter from the word root: for "in", the link for i and then,
            // from its child, the link for n. The prefix has to exist in the dictionary.
            const WDTrieNode& n = nodes[state];
            uint32_t next = UINT32_MAX;
            for (uint32_t i = 0; i < (n.flags & WD_LINK_COUNT_MASK); ++i) {
                if (links[n.firstLink + i].character == static_cast<uint8_t>(c)) {
                    next = links[n.firstLink + i].child;
                }
            }
            EXPECT_NE(next, UINT32_MAX) << prefix;
            state = next;
        }
        return state;
    }

    // A node of the fast pass at `position`.
    BSStackNode* node(BSStackNode* parent, WDDictionary* d, uint32_t state, int16_t position,
                      char c, uint8_t kind, int32_t score = 0) {
        const BSLexState lex{d, state, nullptr, BS_NO_ARC, nullptr, 0};
        BSStackNode* n = BSNewSNode(&search_, parent, &lex, score, 0, position);
        // A root is made with c == 0 and gets index 0, which is also the index of 'a'. text() is
        // not misled, because it stops at the node without a parent.
        n->character = c == 0 ? 0 : index(c);
        n->kind = kind;
        // Inside a word the boundary is inherited, otherwise it is the node's own position. An
        // in-word node at 1 below a root at 0 has boundary 0; as a word end it would have 1.
        n->boundary = kind == BS_IN_WORD && parent != nullptr ? parent->boundary
                                                              : static_cast<uint16_t>(position);
        n->wordStart = parent != nullptr ? parent->wordStart : static_cast<uint16_t>(position + 1);
        return n;
    }

    // The frame loop of the fast pass without the word-level steps.
    int32_t run() {
        const uint16_t n = search_.frames;
        if (const int32_t status = BSStackInitialize(&search_, 0, n); status != REC_SUCCESS) {
            return status;
        }
        for (uint16_t c = 0; c <= n; ++c) {
            // Popping turns the heap of position c into the ordered list in heads, which both
            // expansion steps read. The last position is popped too, so that results can be read
            // from heads[n], but nothing is expanded from it.
            BSStackPop(&search_, c);
            if (c == n) {
                break;
            }
            // The list runs from best to worst, so the first node below the threshold ends the
            // walk.
            for (BSStackNode* x = search_.current->heads[c];
                 x != nullptr && BSPassesThreshold(&search_, x); x = x->next) {
                // No ordinary character may start on such a frame; it is left to the
                // delayed-stroke step below.
                if (map_[c].positionClass == 2) {
                    continue;
                }
                if (const int32_t status = BSExpandSuccessors(&search_, x, c);
                    status != REC_SUCCESS) {
                    return status;
                }
            }
            if (const int32_t status = BSDelayedStrokes(&search_, c, n); status != REC_SUCCESS) {
                return status;
            }
        }
        return REC_SUCCESS;
    }

    // The characters of a path, delayed strokes left out.
    std::string text(const BSStackNode* n) const {
        std::string out;
        // Walks from the end back to the root, hence the insertion at the front.
        for (; n != nullptr && n->parent != nullptr; n = n->parent) {
            if (n->delayedLink == nullptr) {
                out.insert(out.begin(), characters_[n->character]);
            }
        }
        return out;
    }

    // The heap nodes of a position and their alternatives.
    std::vector<BSStackNode*> heapNodes(uint16_t p) const {
        std::vector<BSStackNode*> out;
        const BSStackSet& set = *search_.current;
        for (uint16_t i = 0; i < set.counts[p]; ++i) {
            // Each position owns a row of heapCapacity slots, filled up to counts[p]. Nodes come
            // out in heap order, not by score.
            for (BSStackNode* a = set.heaps[size_t(p) * set.heapCapacity + i]; a != nullptr;
                 a = a->alternatives) {
                out.push_back(a);
            }
        }
        return out;
    }

    // The characters of the nodes waiting at positions 1..N.
    std::set<char> pushedCharacters() const {
        std::set<char> out;
        // Position 0 is left out because it holds the roots, which stand for no character.
        for (uint16_t p = 1; p <= search_.frames; ++p) {
            for (const BSStackNode* n : heapNodes(p)) {
                out.insert(characters_[n->character]);
            }
        }
        return out;
    }

    std::string characters_;
    EngineFixture engine_;
    WDSettings settings_{};
    FrameModels models_{};
    WDInstance decoder_{};
    BSSearch search_{};
    std::vector<FrameMapEntry> map_;
    std::vector<FrameMapEntry> detailedMap_;

private:
    std::vector<std::unique_ptr<uint16_t>> variantLists_;
    std::vector<uint16_t*> variantPointers_;
    std::vector<uint16_t> variantCounts_;
    std::vector<uint16_t> frameMin_;
    std::vector<uint16_t> frameMax_;
    std::vector<int32_t> durations_;
    std::deque<std::vector<MixedFrameProb>> records_;
    std::vector<MixedFrameProb*> recordPointers_;
    std::deque<std::vector<int32_t>> caches_;
    std::vector<uint16_t> centres_;
    std::vector<WDDictionary*> dictionaries_;
    bool made_ = false;
};

// GoogleTest makes a new object for each TEST_F, so every test starts with an empty slot and may
// call layout once.
class SearchFixture : public ::testing::Test, public SearchSlot {};

}  // namespace zoq::test
