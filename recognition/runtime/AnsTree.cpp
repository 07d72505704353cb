/*
 * Builds, grows and frees the tree of recognition answers in a MemHeap: a label holds roots, a
 * root points to one record for its kind, and most records hold infos with symbols, relations and
 * stroke fragments. Appends make the container on first use and enlarge it in steps of eight. No
 * capacity is stored, so both growing and freeing work it out from the entry counts, and the two
 * must agree. Fresh blocks are not cleared here, so the counts depend on MemSubAlloc returning
 * zeroed memory. The last function computes offsets for an answer laid out in one single block.
 */
#include "recognition/runtime/AnsTree.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "recognition/runtime/ControllerRecords.h"

namespace {

// Narrows to the heap's 32-bit size without a check, so the value must already fit.
uint32_t bytes(std::size_t size) {
    return static_cast<uint32_t>(size);
}

// Arrays of pointers (roots, relations) are arrays like any other here.
// NOLINTBEGIN(bugprone-sizeof-expression)

// Makes room for entry `count` of an array of `Entry` held at *array: a fresh
// array of eight entries for count 0, eight more when count is a whole step.
template <typename Entry>
int32_t reserveArray(MemHeap* heap, Entry** array, uint32_t count) {
    // A count of 0 gets a new array whatever *array holds, so callers raise their count as soon as
    // an entry is stored.
    if (count == 0 || *array == nullptr) {
        auto* fresh =
            static_cast<Entry*>(MemSubAlloc(heap, bytes(ANS_GROWTH_STEP * sizeof(Entry))));
        if (fresh == nullptr) {
            return REC_OUT_OF_MEMORY;
        }
        *array = fresh;
        return REC_SUCCESS;
    }
    // Room is a multiple of eight, so only a full array needs work: counts 1 to 7 fit the first
    // block, 8 grows it to 16, and 9 to 15 fit again.
    if (count % ANS_GROWTH_STEP != 0) {
        return REC_SUCCESS;
    }
    // Keeps the enlarged byte size within 32 bits. For 8-byte entries the limit is 536870911 - 8 =
    // 536870903, and a larger count is refused before the multiplication could wrap.
    if (count > UINT32_MAX / sizeof(Entry) - ANS_GROWTH_STEP) {
        return REC_OUT_OF_MEMORY;
    }
    void* grown = MemSubRealloc(heap, *array, bytes(count * sizeof(Entry)),
                                bytes((count + ANS_GROWTH_STEP) * sizeof(Entry)));
    // The caller's pointer is replaced only after success, so a failure changes neither the
    // pointer nor the count.
    if (grown == nullptr) {
        return REC_OUT_OF_MEMORY;
    }
    *array = static_cast<Entry*>(grown);
    return REC_SUCCESS;
}

// NOLINTEND(bugprone-sizeof-expression)

// The same for a kind record with inline entries; *record null makes one
// with room for eight. `countOf` reads the record's entry count.
template <typename Entry, typename Header, typename Count>
int32_t reserveRecord(MemHeap* heap, Header** record, Count countOf) {
    if (*record == nullptr) {
        auto* fresh = static_cast<Header*>(
            MemSubAlloc(heap, bytes(AnsRecordSize<Entry, Header>(ANS_GROWTH_STEP))));
        if (fresh == nullptr) {
            return REC_OUT_OF_MEMORY;
        }
        *record = fresh;
        return REC_SUCCESS;
    }
    const uint32_t count = countOf(**record);
    // Unlike a bare array, an existing record with count 0 already has room for eight entries.
    // This happens when AnsAppendBoxInfoToAnsBoxed created the record before any info was added.
    if (count == 0 || count % ANS_GROWTH_STEP != 0) {
        return REC_SUCCESS;
    }
    // Header and entries share one block, so growing may move the whole record. Pointers to it
    // taken earlier, including a root's answer, must then be set again.
    void* grown = MemSubRealloc(heap, *record, bytes(AnsRecordSize<Entry, Header>(count)),
                                bytes(AnsRecordSize<Entry, Header>(count + ANS_GROWTH_STEP)));
    if (grown == nullptr) {
        return REC_OUT_OF_MEMORY;
    }
    *record = static_cast<Header*>(grown);
    return REC_SUCCESS;
}

// Shared by the four record types that keep their infos inline after the header. They differ only
// in header size, which the template supplies.
template <typename Header>
int32_t appendInfo(MemHeap* heap, const AnsInfo* info, Header** record) {
    if (heap == nullptr || info == nullptr || record == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    const auto countOf = [](const Header& h) { return h.infoCount; };
    if (int32_t status = reserveRecord<AnsInfo>(heap, record, countOf); status != REC_SUCCESS) {
        return status;
    }
    // A shallow copy: the record now shares the info's symbol and relation arrays and frees them
    // with the tree. Complete the info before appending it, and do not free or extend the original
    // afterwards.
    AnsEntries<AnsInfo>(*record)[(*record)->infoCount++] = *info;
    return REC_SUCCESS;
}

// Stores the pointer only. It does not set root->kind, which the caller must make match the record
// because freeRoot casts by it. An earlier answer is not freed, and a null record is accepted.
template <typename Header>
int32_t attach(Header* record, AnsRoot* root) {
    if (root == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    root->answer = record;
    return REC_SUCCESS;
}

// Recomputes each block's size from its count, so AnsCapacity has to give the room the appends
// reserved: 9 fragments sit in a block for 16, but 8 still in a block for 8. Null relations are
// skipped, as a symbol may have none.
void freeInfo(MemHeap* heap, AnsInfo& info) {
    for (uint32_t i = 0; info.relations != nullptr && i < info.symbolCount; ++i) {
        if (AnsRelate* relation = info.relations[i]; relation != nullptr) {
            MemSubFree(heap, relation,
                       bytes(sizeof(AnsRelate) +
                             AnsCapacity(relation->fragmentCount) * sizeof(AnsFragment)));
        }
    }
    const uint32_t room = AnsCapacity(info.symbolCount);
    // The pointer array goes only after the relations it refers to.
    MemSubFree(heap, info.relations, bytes(room * sizeof(void*)));
    MemSubFree(heap, info.symbols, bytes(room * sizeof(RecSymbol)));
}

template <typename Header>
void freeInfoRecord(MemHeap* heap, Header* record) {
    if (record == nullptr) {
        return;
    }
    AnsInfo* infos = AnsEntries<AnsInfo>(record);
    for (uint32_t i = 0; i < record->infoCount; ++i) {
        freeInfo(heap, infos[i]);
    }
    // A record without infos was still allocated with room for eight, and its size here has to
    // reflect that.
    MemSubFree(heap, record, bytes(AnsRecordSize<AnsInfo, Header>(AnsCapacity(record->infoCount))));
}

// The kind decides both the type of the answer and the size to give back. The root itself is freed
// too, so it must come from the same heap as a block of exactly sizeof(AnsRoot).
void freeRoot(MemHeap* heap, AnsRoot* root) {
    switch (root->kind) {
        case ANS_SINGLE_STROKE:
            freeInfoRecord(heap, static_cast<AnsSingleStroke*>(root->answer));
            break;
        case ANS_BOXED:
            if (auto* boxed = static_cast<AnsBoxed*>(root->answer); boxed != nullptr) {
                // The box array is separate from the record and reachable only through it, so it
                // must be freed first.
                MemSubFree(heap, boxed->boxInfos,
                           bytes(AnsCapacity(boxed->boxCount) * sizeof(AnsBoxInfo)));
                freeInfoRecord(heap, boxed);
            }
            break;
        case ANS_RULED:
            freeInfoRecord(heap, static_cast<AnsRuled*>(root->answer));
            break;
        case ANS_UNRULED:
            freeInfoRecord(heap, static_cast<AnsUnruled*>(root->answer));
            break;
        case ANS_SINGLE_SYM:
            if (auto* sym = static_cast<AnsSingleSym*>(root->answer); sym != nullptr) {
                MemSubFree(
                    heap, sym,
                    bytes(AnsRecordSize<AnsSymInfo, AnsSingleSym>(AnsCapacity(sym->entryCount))));
            }
            break;
        case ANS_CTRL:
            if (auto* ctrl = static_cast<AnsCtrl*>(root->answer); ctrl != nullptr) {
                MemSubFree(heap, ctrl->symbols,
                           bytes(AnsCapacity(ctrl->symbolCount) * sizeof(RecSymbol)));
                MemSubFree(heap, ctrl, sizeof(AnsCtrl));
            }
            break;
        default:
            break;
    }
    root->answer = nullptr;
    MemSubFree(heap, root->datumIds, bytes(AnsCapacity(root->datumCount) * sizeof(uint32_t)));
    MemSubFree(heap, root, sizeof(AnsRoot));
}

// Rounds up to a multiple of 8: 40 stays 40 and 41 becomes 48.
std::size_t align8(std::size_t offset) {
    return (offset + 7) / 8 * 8;
}

}  // namespace

// Starts with an inverted, empty box, so the first stroke's limits replace all four values when
// merged with min and max. The other fields of the root are left alone.
int32_t AnsInitAnsRoot(AnsRoot* root) {
    if (root == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    root->minX = INT32_MAX;
    root->minY = INT32_MAX;
    root->maxX = INT32_MIN;
    root->maxY = INT32_MIN;
    return REC_SUCCESS;
}

// The label takes over the root, which AnsFreeLabelTree later frees. A null root is stored as
// well, and freeing skips it. If the root array cannot be allocated, a label made here stays in
// *label with no roots and is still the caller's.
int32_t AnsAppendAnsRootToLabel(MemHeap* heap, AnsRoot* root, AnsLabel** label) {
    if (heap == nullptr || label == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    if (*label == nullptr) {
        *label = static_cast<AnsLabel*>(MemSubAlloc(heap, sizeof(AnsLabel)));
        if (*label == nullptr) {
            return REC_OUT_OF_MEMORY;
        }
    }
    AnsLabel& l = **label;
    if (l.rootCount >= UINT16_MAX) {
        return REC_OUT_OF_MEMORY;  // its free walks the roots with a 16-bit counter
    }
    if (int32_t status = reserveArray(heap, &l.roots, l.rootCount); status != REC_SUCCESS) {
        return status;
    }
    l.roots[l.rootCount++] = root;
    return REC_SUCCESS;
}

int32_t AnsAppendDatumIdToAnsRoot(MemHeap* heap, uint32_t datumId, AnsRoot* root) {
    if (heap == nullptr || root == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    if (int32_t status = reserveArray(heap, &root->datumIds, root->datumCount);
        status != REC_SUCCESS) {
        return status;
    }
    // Ids are kept in the order given, without a check for duplicates.
    root->datumIds[root->datumCount++] = datumId;
    return REC_SUCCESS;
}

// The typed attach functions restrict which record types callers can pass, but none compares the
// type with root->kind. Attach after the last append, or again after it, for records with inline
// entries.
int32_t AnsAttachAnsSingleStrokeToAnsRoot(AnsSingleStroke* record, AnsRoot* root) {
    return attach(record, root);
}
int32_t AnsAttachAnsSingleSymToAnsRoot(AnsSingleSym* record, AnsRoot* root) {
    return attach(record, root);
}
int32_t AnsAttachAnsBoxedToAnsRoot(AnsBoxed* record, AnsRoot* root) {
    return attach(record, root);
}
int32_t AnsAttachAnsRuledToAnsRoot(AnsRuled* record, AnsRoot* root) {
    return attach(record, root);
}
int32_t AnsAttachAnsUnruledToAnsRoot(AnsUnruled* record, AnsRoot* root) {
    return attach(record, root);
}
int32_t AnsAttachAnsCtrlToAnsRoot(AnsCtrl* record, AnsRoot* root) {
    return attach(record, root);
}

// The four info appends create *record on first use and may change it later, so callers must go on
// with the pointer they get back.
int32_t AnsAppendInfoToAnsSingleStroke(MemHeap* heap, const AnsInfo* info,
                                       AnsSingleStroke** record) {
    return appendInfo(heap, info, record);
}
int32_t AnsAppendInfoToAnsBoxed(MemHeap* heap, const AnsInfo* info, AnsBoxed** record) {
    return appendInfo(heap, info, record);
}
int32_t AnsAppendInfoToAnsRuled(MemHeap* heap, const AnsInfo* info, AnsRuled** record) {
    return appendInfo(heap, info, record);
}
int32_t AnsAppendInfoToAnsUnruled(MemHeap* heap, const AnsInfo* info, AnsUnruled** record) {
    return appendInfo(heap, info, record);
}

int32_t AnsAppendBoxInfoToAnsBoxed(MemHeap* heap, const AnsBoxInfo* box, AnsBoxed** record) {
    if (heap == nullptr || box == nullptr || record == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    // Boxes may arrive before infos, so the record is created here with its usual room for eight
    // infos. An existing record is left as it is, because boxes do not use that inline room.
    if (*record == nullptr) {
        const auto countOf = [](const AnsBoxed& b) { return b.infoCount; };
        if (int32_t status = reserveRecord<AnsInfo>(heap, record, countOf); status != REC_SUCCESS) {
            return status;
        }
    }
    // The reference stays valid while the boxes grow, since they live in their own array and the
    // record does not move.
    AnsBoxed& b = **record;
    if (int32_t status = reserveArray(heap, &b.boxInfos, b.boxCount); status != REC_SUCCESS) {
        return status;
    }
    b.boxInfos[b.boxCount++] = *box;
    return REC_SUCCESS;
}

int32_t AnsAppendSingleSymInfoToAnsSingleSym(MemHeap* heap, const AnsSymInfo* entry,
                                             AnsSingleSym** record) {
    if (heap == nullptr || entry == nullptr || record == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    const auto countOf = [](const AnsSingleSym& s) { return s.entryCount; };
    // The entries are inline, so this call may move the record, and the store below has to go
    // through the updated *record.
    if (int32_t status = reserveRecord<AnsSymInfo>(heap, record, countOf); status != REC_SUCCESS) {
        return status;
    }
    AnsEntries<AnsSymInfo>(*record)[(*record)->entryCount++] = *entry;
    return REC_SUCCESS;
}

int32_t AnsAppendSymToAnsCtrl(MemHeap* heap, const RecSymbol* symbol, AnsCtrl** record) {
    if (heap == nullptr || symbol == nullptr || record == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    if (*record == nullptr) {
        *record = static_cast<AnsCtrl*>(MemSubAlloc(heap, sizeof(AnsCtrl)));
        if (*record == nullptr) {
            return REC_OUT_OF_MEMORY;
        }
    }
    // Symbols have their own array here, so the control record keeps its address once created,
    // however many symbols follow.
    AnsCtrl& c = **record;
    if (int32_t status = reserveArray(heap, &c.symbols, c.symbolCount); status != REC_SUCCESS) {
        return status;
    }
    c.symbols[c.symbolCount++] = *symbol;
    return REC_SUCCESS;
}

// Adds a symbol and its relation at the same index. The relation may be null; otherwise the info
// takes over the pointer, so add all its fragments first, because AnsAppendFragToRelate may move
// it.
int32_t AnsAppendSymRelateToInfo(MemHeap* heap, const RecSymbol* symbol, AnsRelate* relation,
                                 AnsInfo* info) {
    if (heap == nullptr || symbol == nullptr || info == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    if (int32_t status = reserveArray(heap, &info->symbols, info->symbolCount);
        status != REC_SUCCESS) {
        return status;
    }
    // Both arrays are sized by the one symbolCount, so both must have room before either is
    // written. The count rises only at the end, and a failure therefore never leaves a symbol
    // counted without its relation slot.
    if (int32_t status = reserveArray(heap, &info->relations, info->symbolCount);
        status != REC_SUCCESS) {
        return status;
    }
    info->symbols[info->symbolCount] = *symbol;
    info->relations[info->symbolCount] = relation;
    ++info->symbolCount;
    return REC_SUCCESS;
}

int32_t AnsCreateFragFromStroke(AnsFragment* fragment, int32_t stroke, int32_t firstPoint,
                                int32_t lastPoint) {
    if (fragment == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    *fragment = AnsFragment{stroke, firstPoint, lastPoint};
    return REC_SUCCESS;
}

int32_t AnsAppendFragToRelate(MemHeap* heap, const AnsFragment* fragment, AnsRelate** relation) {
    if (heap == nullptr || fragment == nullptr || relation == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    // The fragments follow the relation header in the same block, so the size is the header plus
    // the room. At count 8 the block grows from size(8) to size(16).
    const auto size = [](uint32_t room) {
        return bytes(sizeof(AnsRelate) + std::size_t{room} * sizeof(AnsFragment));
    };
    if (*relation == nullptr) {
        *relation = static_cast<AnsRelate*>(MemSubAlloc(heap, size(ANS_GROWTH_STEP)));
        if (*relation == nullptr) {
            return REC_OUT_OF_MEMORY;
        }
    } else if (const uint32_t count = (*relation)->fragmentCount;
               count != 0 && count % ANS_GROWTH_STEP == 0) {
        void* grown = MemSubRealloc(heap, *relation, size(count), size(count + ANS_GROWTH_STEP));
        if (grown == nullptr) {
            return REC_OUT_OF_MEMORY;
        }
        *relation = static_cast<AnsRelate*>(grown);
    }
    AnsRelateFragments(*relation)[(*relation)->fragmentCount++] = *fragment;
    return REC_SUCCESS;
}

int32_t AnsAttachScoreToInfo(int32_t score, AnsInfo* info) {
    if (info == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    info->score = score;
    return REC_SUCCESS;
}

int32_t AnsAttachBaselineToAnsUnruled(int32_t baseline, AnsUnruled* record) {
    if (record == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    record->baseline = baseline;
    return REC_SUCCESS;
}

// The box is ordered minX, minY, maxX, maxY and only ever widens. A box of 5, 7, 20, 30 merged
// with a stroke of 0, 10, 12, 40 becomes 0, 7, 20, 40.
int32_t AnsUpdateBoundingBox(int32_t* box, const StrokeDatum* stroke) {
    if (box == nullptr || stroke == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    box[0] = std::min(box[0], stroke->minX);
    box[1] = std::min(box[1], stroke->minY);
    box[2] = std::max(box[2], stroke->maxX);
    box[3] = std::max(box[3], stroke->maxY);
    return REC_SUCCESS;
}

int32_t AnsAppendSymScoreToBoxInfo(...) {
    return REC_SUCCESS;
}

// Frees everything below the label but not the label itself, which stays with the caller. Roots
// and count are reset, so the label can be filled again and a second call finds no roots to free.
int32_t AnsFreeLabelTree(MemHeap* heap, AnsLabel* label) {
    if (heap == nullptr || label == nullptr) {
        return REC_INVALID_ARGUMENT;
    }
    for (uint32_t i = 0; label->roots != nullptr && i < label->rootCount; ++i) {
        if (label->roots[i] != nullptr) {
            freeRoot(heap, label->roots[i]);
        }
    }
    MemSubFree(heap, label->roots, bytes(AnsCapacity(label->rootCount) * sizeof(void*)));
    label->roots = nullptr;
    label->rootCount = 0;
    return REC_SUCCESS;
}

// Computes where the parts of a one-info answer go when they share one block: root, kind record,
// symbols, relation pointers, then relations. Each section start is rounded to 8 so that it is
// aligned relative to the start of the block.
REInfoLayout REInfoBlockLayout(uint16_t form, uint32_t symbolCount,
                               const uint32_t* relationFragments, uint32_t relationCount) {
    REInfoLayout layout{};
    layout.kindOffset = align8(sizeof(AnsRoot));
    // Any form other than ANS_RULED is sized as an unruled record.
    const std::size_t kindSize = form == ANS_RULED ? AnsRecordSize<AnsInfo, AnsRuled>(1)
                                                   : AnsRecordSize<AnsInfo, AnsUnruled>(1);
    layout.symbolsOffset = align8(layout.kindOffset + kindSize);
    layout.relationPointersOffset = align8(layout.symbolsOffset + symbolCount * sizeof(RecSymbol));
    layout.relationsOffset = align8(layout.relationPointersOffset + symbolCount * sizeof(void*));
    std::size_t size = layout.relationsOffset;
    // Relations are packed back to back at their exact size: one with 3 fragments adds the header
    // and 3 fragments, not room for 8. They have no spare room for the append functions. A null
    // relationFragments adds nothing, whatever relationCount says.
    for (uint32_t i = 0; relationFragments != nullptr && i < relationCount; ++i) {
        size += sizeof(AnsRelate) + std::size_t{relationFragments[i]} * sizeof(AnsFragment);
    }
    layout.size = size;
    return layout;
}
