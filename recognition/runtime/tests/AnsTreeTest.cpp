/*
 * Checks how answer records grow, how a root takes a stroke's box, how a label's tree is freed,
 * and how the parts of an information block are laid out. The heap tests follow the order a caller
 * uses: append entries to a record, attach the record to a root, append the root to a label, then
 * free everything through the label. Records start as null pointers that the first append fills
 * in, and they are passed by address because growth can replace them. The layout test needs no
 * heap and works on computed offsets alone.
 */
#include <gtest/gtest.h>

#include "recognition/runtime/AnsTree.h"
#include "recognition/runtime/ControllerRecords.h"
#include "recognition/runtime/tests/MemFixture.h"

namespace zoq::rec::test {
namespace {

// Nine entries are one more than the first step of eight, so the last append has to enlarge the
// record from 8 to 16 places while keeping the scores already stored.
TEST(AnsTree, RecordsGrowEightEntriesAtATime) {
    HeapOwner heap(65536);
    AnsUnruled* record = nullptr;
    for (int32_t i = 0; i < 9; ++i) {
        AnsInfo info{};
        info.score = i;
        ASSERT_EQ(AnsAppendInfoToAnsUnruled(heap.get(), &info, &record), REC_SUCCESS);
    }
    ASSERT_EQ(record->infoCount, 9u);
    for (int32_t i = 0; i < 9; ++i) {
        EXPECT_EQ(AnsEntries<AnsInfo>(record)[i].score, i);  // kept across the growth
    }
    EXPECT_EQ(AnsCapacity(8), 8u);
    EXPECT_EQ(AnsCapacity(9), 16u);
    // Subtracting the two sizes cancels the fixed part of the record, leaving exactly eight
    // entries whatever that part measures.
    EXPECT_EQ((AnsRecordSize<AnsInfo, AnsUnruled>(16) - AnsRecordSize<AnsInfo, AnsUnruled>(8)),
              8 * sizeof(AnsInfo));
}

// A fresh root must not behave like a box at the origin: merged with a zero box, the stroke's minY
// of 4 would come out as 0. The address of minX stands for the whole box, and all four bounds are
// updated through it.
TEST(AnsTree, AFreshRootTakesTheStrokesBox) {
    AnsRoot root{};
    ASSERT_EQ(AnsInitAnsRoot(&root), REC_SUCCESS);
    StrokeDatum stroke{};
    stroke.minX = -3;
    stroke.minY = 4;
    stroke.maxX = 10;
    stroke.maxY = 20;
    ASSERT_EQ(AnsUpdateBoundingBox(&root.minX, &stroke), REC_SUCCESS);
    EXPECT_EQ(root.minX, -3);
    EXPECT_EQ(root.minY, 4);
    EXPECT_EQ(root.maxX, 10);
    EXPECT_EQ(root.maxY, 20);
}

// Builds a label with a root of every kind; everything below the label goes
// back to the heap when it is freed, so a bounded heap never runs out.
TEST(AnsTree, FreeingALabelReturnsEverythingBelowIt) {
    // 300 rounds of six roots make 1,800 roots from 65,536 bytes, so losing even 37 bytes per root
    // would exhaust the heap and fail an append.
    HeapOwner heap(65536);
    // Declared outside the rounds on purpose: freeing the tree empties the label but leaves the
    // label itself usable, and the next round appends to it again.
    AnsLabel* label = nullptr;
    for (int round = 0; round < 300; ++round) {
        const uint16_t kinds[] = {ANS_SINGLE_STROKE, ANS_SINGLE_SYM, ANS_BOXED,
                                  ANS_RULED,         ANS_UNRULED,    ANS_CTRL};
        for (const uint16_t kind : kinds) {
            auto* root = static_cast<AnsRoot*>(MemSubAlloc(heap.get(), sizeof(AnsRoot)));
            ASSERT_NE(root, nullptr) << round;
            root->kind = kind;
            for (uint32_t id = 0; id < 9; ++id) {
                ASSERT_EQ(AnsAppendDatumIdToAnsRoot(heap.get(), id, root), REC_SUCCESS);
            }
            // The info sits on the stack, but its symbol and relation arrays come from the heap.
            // Appending it to a record passes those arrays to the tree, so the test must not free
            // them afterwards; the two kinds that take no info free them by hand.
            AnsInfo info{};
            const RecSymbol symbol{SYM_KIND_CHAR, 'a'};
            AnsRelate* relation = nullptr;
            AnsFragment fragment{};
            AnsCreateFragFromStroke(&fragment, 1, 0, -1);
            ASSERT_EQ(AnsAppendFragToRelate(heap.get(), &fragment, &relation), REC_SUCCESS);
            ASSERT_EQ(AnsAppendSymRelateToInfo(heap.get(), &symbol, relation, &info), REC_SUCCESS);
            switch (kind) {
                case ANS_SINGLE_STROKE: {
                    AnsSingleStroke* r = nullptr;
                    ASSERT_EQ(AnsAppendInfoToAnsSingleStroke(heap.get(), &info, &r), REC_SUCCESS);
                    AnsAttachAnsSingleStrokeToAnsRoot(r, root);
                    break;
                }
                case ANS_SINGLE_SYM: {
                    AnsSingleSym* r = nullptr;
                    const AnsSymInfo entry{};
                    ASSERT_EQ(AnsAppendSingleSymInfoToAnsSingleSym(heap.get(), &entry, &r),
                              REC_SUCCESS);
                    AnsAttachAnsSingleSymToAnsRoot(r, root);
                    MemSubFree(heap.get(), relation, 0);  // a single-symbol root holds no info
                    MemSubFree(heap.get(), info.symbols, 0);
                    MemSubFree(heap.get(), info.relations, 0);
                    break;
                }
                case ANS_BOXED: {
                    AnsBoxed* r = nullptr;
                    const AnsBoxInfo box{};
                    ASSERT_EQ(AnsAppendBoxInfoToAnsBoxed(heap.get(), &box, &r), REC_SUCCESS);
                    // Box entries and infos share one record, so either append may replace r.
                    // Attaching it to the root has to wait until both are done.
                    ASSERT_EQ(AnsAppendInfoToAnsBoxed(heap.get(), &info, &r), REC_SUCCESS);
                    AnsAttachAnsBoxedToAnsRoot(r, root);
                    break;
                }
                case ANS_RULED: {
                    AnsRuled* r = nullptr;
                    ASSERT_EQ(AnsAppendInfoToAnsRuled(heap.get(), &info, &r), REC_SUCCESS);
                    AnsAttachAnsRuledToAnsRoot(r, root);
                    break;
                }
                case ANS_UNRULED: {
                    AnsUnruled* r = nullptr;
                    ASSERT_EQ(AnsAppendInfoToAnsUnruled(heap.get(), &info, &r), REC_SUCCESS);
                    AnsAttachBaselineToAnsUnruled(7, r);
                    AnsAttachAnsUnruledToAnsRoot(r, root);
                    break;
                }
                // Reached by ANS_CTRL, whose record takes plain symbols; the relation built above
                // never enters the tree and is released here.
                default: {
                    AnsCtrl* r = nullptr;
                    ASSERT_EQ(AnsAppendSymToAnsCtrl(heap.get(), &symbol, &r), REC_SUCCESS);
                    AnsAttachAnsCtrlToAnsRoot(r, root);
                    MemSubFree(heap.get(), relation, 0);
                    MemSubFree(heap.get(), info.symbols, 0);
                    MemSubFree(heap.get(), info.relations, 0);
                    break;
                }
            }
            // From here the label tree is responsible for the root and its record, and the test
            // frees neither separately.
            ASSERT_EQ(AnsAppendAnsRootToLabel(heap.get(), root, &label), REC_SUCCESS);
        }
        ASSERT_EQ(AnsFreeLabelTree(heap.get(), label), REC_SUCCESS);
        EXPECT_EQ(label->rootCount, 0u);
    }
}

TEST(AnsTree, TheInformationBlockKeepsItsPartsAligned) {
    // The counts 1, 0 and 3 add up to 4 fragments over three relations. The relation without
    // fragments still takes its own AnsRelate, which the size check counts.
    const uint32_t fragments[] = {1, 0, 3};
    for (const uint16_t form : {uint16_t{ANS_RULED}, uint16_t{ANS_UNRULED}}) {
        const REInfoLayout layout = REInfoBlockLayout(form, 5, fragments, 3);
        for (const std::size_t offset : {layout.kindOffset, layout.symbolsOffset,
                                         layout.relationPointersOffset, layout.relationsOffset}) {
            EXPECT_EQ(offset % 8, 0u);
        }
        // A lower bound, since padding may follow the symbols: five 4-byte symbols take 20 bytes,
        // and the next multiple of 8 is 24.
        EXPECT_GE(layout.relationPointersOffset, layout.symbolsOffset + 5 * sizeof(RecSymbol));
        EXPECT_EQ(layout.size,
                  layout.relationsOffset + 3 * sizeof(AnsRelate) + 4 * sizeof(AnsFragment));
    }
}

}  // namespace
}  // namespace zoq::rec::test
