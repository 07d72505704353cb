// The page-event edits of IndexedDeviceFileWriter: they move ink between
// pages by editing the index alone; the copied events stay where they are.

#include <algorithm>
#include <vector>

#include "lumcore/model/Page.h"
#include "lumcore/model/PageID.h"
#include "lumcore/model/PageNumber.h"
#include "lumcore/model/Scribble.h"
#include "lumcore/pad/BlockClassifier.h"
#include "lumcore/pad/IndexedDeviceFileWriter.h"
#include "lumcore/pad/MovedPage.h"

namespace Lumora {

using Block = IndexedDeviceFileBlock;

// The in-memory index as it was before an edit, so that an edit whose index
// cannot be written leaves the writer matching the file.
struct IndexedDeviceFileWriter::IndexSnapshot {
    // Pairs the live block with a copy of its fields. The edits change blocks in place, so the
    // handles in `blocks` alone could not bring the old values back.
    struct BlockState {
        Handle<Block> block;
        Block fields;
    };
    // Page ID and hidden regions are not saved, because these edits leave them alone on a record
    // that already exists.
    struct RecordState {
        Handle<PageInfo> record;
        std::int64_t time;
        Handle<Block> firstBlock;
        Handle<Block> lastBlock;
    };

    // Must run before the first change of an edit. An empty page slot gets no record state; the
    // copied `records` list is enough to restore it.
    explicit IndexSnapshot(const IndexedDeviceFileWriter& writer)
        : blocks(writer.blocks_), records(writer.pageRecords_) {
        for (std::int32_t i = 0; i < blocks.size(); ++i) {
            const Handle<Block> block = blocks.at(i);
            blockStates.push_back({block, Block(block->page, block->rightMenuID, block->time,
                                                block->offset, block->length)});
            blockStates.back().fields.next = block->next;
        }
        for (std::int32_t i = 0; i < records.size(); ++i) {
            if (const Handle<PageInfo> record = records.at(i)) {
                recordStates.push_back(
                    {record, record->time, record->firstBlock, record->lastBlock});
            }
        }
    }

    // Putting the two lists back drops blocks and records the edit created. The old fields then go
    // into the same objects, so the restored chain links point at the live blocks again.
    void restore(IndexedDeviceFileWriter& writer) const {
        writer.blocks_ = blocks;
        writer.pageRecords_ = records;
        for (const BlockState& state : blockStates) {
            Block& block = *state.block;
            block.page = state.fields.page;
            block.rightMenuID = state.fields.rightMenuID;
            block.time = state.fields.time;
            block.offset = state.fields.offset;
            block.length = state.fields.length;
            block.next = state.fields.next;
        }
        for (const RecordState& state : recordStates) {
            state.record->time = state.time;
            state.record->firstBlock = state.firstBlock;
            state.record->lastBlock = state.lastBlock;
        }
    }

    HandleVector<Block> blocks;
    HandleVector<PageInfo> records;
    std::vector<BlockState> blockStates;
    std::vector<RecordState> recordStates;
};

// `block` must not be in a chain already, since its `next` is overwritten. With offsets 100 and
// 300 in the chain, a block at 200 stops the walk at 300, goes in after 100, and 100 is the
// answer.
Handle<Block> IndexedDeviceFileWriter::PageInfo::insertInOrder(const Handle<Block>& block) {
    Handle<Block> previous;
    for (Handle<Block> at = firstBlock; at && at->offset < block->offset; at = at->next) {
        previous = at;
    }
    if (previous) {
        block->next = previous->next;
        previous->next = block;
    } else {
        block->next = firstBlock;
        firstBlock = block;
    }
    // Nothing follows the block, so it is the new end; this also covers a chain that was empty.
    if (!block->next) {
        lastBlock = block;
    }
    return previous;
}

Handle<Block> IndexedDeviceFileWriter::PageInfo::predecessorOf(const Block& block) const {
    for (Handle<Block> at = firstBlock; at; at = at->next) {
        if (at->next.get() == &block) {
            return at;
        }
    }
    return {};
}

// A null predecessor means either first or absent, so the head is compared as well; an absent
// block leaves the chain and its own link unchanged.
void IndexedDeviceFileWriter::PageInfo::detach(const Handle<Block>& block) {
    const Handle<Block> previous = predecessorOf(*block);
    if (previous) {
        previous->next = block->next;
    } else if (firstBlock.get() == block.get()) {
        firstBlock = block->next;
    } else {
        return;
    }
    // When the only block goes, `previous` is null and both ends of the chain become null.
    if (lastBlock.get() == block.get()) {
        lastBlock = previous;
    }
    block->next.reset();
}

// Pages without a record are null slots: with 3 slots, asking for page 5 adds three, for pages 3,
// 4 and 5.
void IndexedDeviceFileWriter::growPageRecords(std::int32_t page) {
    while (pageRecords_.size() <= page) {
        pageRecords_.add(Handle<PageInfo>());
    }
}

// `time` counts only for a record made here; an existing one keeps its own.
Handle<IndexedDeviceFileWriter::PageInfo> IndexedDeviceFileWriter::recordFor(std::int32_t page,
                                                                             std::int64_t time) {
    growPageRecords(page);
    Handle<PageInfo> record = pageRecords_.at(page);
    if (!record) {
        record = makeHandle<PageInfo>();
        record->time = time;
        generatePageID(record->pageID.data());
        pageRecords_.setAt(record, page);
    }
    return record;
}

// Looks first at the block before it in the page's chain, then at the one before it in the pad's
// block list, whatever its page. It relies on `block.page` and the chain links, so call it before
// detaching. `identifier` is left as it was when the answer is false.
bool IndexedDeviceFileWriter::identifierInForce(const Block& block,
                                                std::int32_t& identifier) const {
    if (block.page >= 0 && block.page < pageRecords_.size()) {
        if (const Handle<PageInfo> record = pageRecords_.at(block.page)) {
            if (const Handle<Block> previous = record->predecessorOf(block)) {
                identifier = previous->rightMenuID;
                return true;
            }
        }
    }
    const std::int32_t at = blocks_.indexOf(&block);
    if (at <= 0 || at >= blocks_.size()) {
        return false;
    }
    identifier = blocks_.at(at - 1)->rightMenuID;
    return true;
}

// `rightMenuID` is the type in force at a block's end, so a block without a right menu item of its
// own simply inherits it.
void IndexedDeviceFileWriter::propagatePageMenuID(const Handle<Block>& block,
                                                  bool throughMenuItems) {
    std::int32_t identifier = block->rightMenuID;
    for (Handle<Block> at = block->next; at; at = at->next) {
        const BlockClassifier kind(stream_, *at, format3_);
        if (!kind.holdsRightMenuItem()) {
            at->rightMenuID = identifier;
            continue;
        }
        if (!throughMenuItems) {
            return;
        }
        // This block's own value stays; the blocks behind it inherit the last type it sets.
        identifier = kind.lastRightMenuID();
    }
}

// `length` must be cut before the call, so that the classifier sees only the events that remain.
// If no item remains and nothing precedes the block, it keeps its type.
void IndexedDeviceFileWriter::settleShortenedBlock(const Handle<Block>& block) {
    const BlockClassifier kind(stream_, *block, format3_);
    std::int32_t identifier = block->rightMenuID;
    if (kind.holdsRightMenuItem()) {
        identifier = kind.lastRightMenuID();
    } else {
        identifierInForce(*block, identifier);
    }
    if (identifier != block->rightMenuID) {
        block->rightMenuID = identifier;
        propagatePageMenuID(block, false);
    }
}

// Call after all in-memory changes, with a snapshot taken before them.
bool IndexedDeviceFileWriter::commitEdit(const IndexSnapshot& before) {
    if (appendData()) {
        return true;
    }
    before.restore(*this);
    return false;
}

bool IndexedDeviceFileWriter::insertPageEvent(std::int32_t page, std::int32_t scribbleIndex,
                                              std::int32_t targetPage, bool propagate) {
    // The target comes from another program; the index keeps pages as shorts
    // and the page records must not grow to an arbitrary size.
    if (targetPage < 0 || targetPage > PageNumber::maxIndex) {
        return false;
    }
    Handle<PageInfo> record;
    Handle<Block> block;
    std::int64_t time = 0;
    const std::int32_t offset = findScribble(page, scribbleIndex, record, block, time).first;
    if (offset == -1) {
        return false;
    }
    // The scribble already opens a block of the target page, so this succeeds without writing the
    // index.
    if (offset == 0 && page == targetPage) {
        return true;
    }
    const std::int32_t at = blocks_.indexOf(block.get());
    const std::int32_t delta = targetPage - page;
    std::vector<Handle<Block>> shifted;
    if (propagate) {
        // The run is gathered and checked before the snapshot, so a refusal here has nothing to
        // undo. For page 3 sent to 5, delta is 2 and a later block on page 4 would go to 6. A
        // block with a flagged page event ends the run.
        for (std::int32_t i = at + 1; i < blocks_.size(); ++i) {
            const Handle<Block> later = blocks_.at(i);
            if (BlockClassifier(stream_, *later, format3_).holdsFlaggedPageEvent()) {
                break;
            }
            // Shifting must keep every page a page the index can hold.
            const std::int32_t shiftedPage = later->page + delta;
            if (shiftedPage < 0 || shiftedPage > PageNumber::maxIndex) {
                return false;
            }
            shifted.push_back(later);
        }
    }
    const IndexSnapshot before(*this);
    growPageRecords(targetPage);

    Handle<Block> moved;
    // The ink starts at the block's first byte, so the whole block changes page and no new one is
    // needed.
    if (offset == 0) {
        const BlockClassifier kind(stream_, *block, format3_);
        std::int32_t inForce = 0;
        // Read while the block is still linked to its old page; after the detach its predecessor
        // could not be found.
        const bool hasInForce = identifierInForce(*block, inForce);
        if (!kind.holdsRightMenuItem()) {
            if (hasInForce) {
                block->rightMenuID = inForce;
            }
        } else if (hasInForce && block->next &&
                   !BlockClassifier(stream_, *block->next, format3_).holdsRightMenuItem()) {
            // The page type this block set no longer applies to the rest of
            // its old page.
            block->next->rightMenuID = inForce;
            propagatePageMenuID(block->next, false);
        }
        record->detach(block);
        block->page = targetPage;
        moved = block;
    } else {
        // Built before the old block is cut, as it needs the full length. A block at 1000 of
        // length 600, split at 250, keeps 1000 to 1249; the new one starts at 1250 with length
        // 350.
        moved = makeHandle<Block>(targetPage, block->rightMenuID, time, block->offset + offset,
                                  block->length - offset);
        block->length = offset;
        // Directly behind its front part, which keeps the block list in file order.
        blocks_.insertAt(moved, at + 1);
        settleShortenedBlock(block);
    }

    if (!propagate) {
        const Handle<PageInfo> target = recordFor(targetPage, moved->time);
        // Without a menu item of its own, the ink takes the page type in force where it lands.
        const Handle<Block> previous = target->insertInOrder(moved);
        if (previous && !BlockClassifier(stream_, *moved, format3_).holdsRightMenuItem()) {
            moved->rightMenuID = previous->rightMenuID;
        }
        return commitEdit(before);
    }

    // Pages left without blocks take their records (page IDs, hidden regions)
    // to their new numbers.
    std::vector<Handle<MovedPage>> movedPages;
    // All shifted blocks are detached before any is linked again. Otherwise a block arriving on a
    // page whose own blocks are still to move would keep that page from becoming empty. The
    // insertion keeps `movedPages` in ascending order of old page.
    for (const Handle<Block>& later : shifted) {
        const Handle<PageInfo> owner =
            later->page < pageRecords_.size() ? pageRecords_.at(later->page) : Handle<PageInfo>();
        if (owner) {
            owner->detach(later);
            if (!owner->firstBlock) {
                auto place = std::find_if(
                    movedPages.begin(), movedPages.end(),
                    [&](const Handle<MovedPage>& m) { return m->oldPage > later->page; });
                movedPages.insert(place,
                                  makeHandle<MovedPage>(later->page, later->page + delta, owner));
            }
        }
        later->page += delta;
    }
    // Shifting down frees the lower numbers first, shifting up the higher ones.
    if (delta > 0) {
        std::reverse(movedPages.begin(), movedPages.end());
    }
    // With delta 1 and pages 3 and 4 emptied, 4 goes to 5 first and then 3 finds slot 4 free.
    // Clearing the old slot first also lets a record return to its own place when delta is 0. A
    // record already at the new number stays.
    for (const Handle<MovedPage>& movedPage : movedPages) {
        growPageRecords(movedPage->newPage);
        pageRecords_.setAt(Handle<PageInfo>(), movedPage->oldPage);
        if (!pageRecords_.at(movedPage->newPage)) {
            pageRecords_.setAt(movedPage->record, movedPage->newPage);
        }
    }
    // The moved ink precedes the shifted blocks in the file, so going in this order gives each
    // block a predecessor whose page type is already settled.
    shifted.insert(shifted.begin(), moved);
    for (const Handle<Block>& later : shifted) {
        const Handle<PageInfo> owner = recordFor(later->page, later->time);
        const Handle<Block> previous = owner->insertInOrder(later);
        if (BlockClassifier(stream_, *later, format3_).holdsRightMenuItem()) {
            propagatePageMenuID(later, false);
        } else if (previous) {
            later->rightMenuID = previous->rightMenuID;
        }
    }
    return commitEdit(before);
}

bool IndexedDeviceFileWriter::movePageEvent(const Page& page, const Scribble& scribble) {
    Handle<PageInfo> record;
    Handle<Block> block;
    const std::int32_t offset = findScribble(page, scribble, record, block).first;
    if (offset == -1) {
        return false;
    }
    return movePageEvent(block, offset, scribble.getTimestamp());
}

bool IndexedDeviceFileWriter::movePageEvent(std::int32_t page, std::int32_t scribbleIndex) {
    Handle<PageInfo> record;
    Handle<Block> block;
    std::int64_t time = 0;
    const std::int32_t offset = findScribble(page, scribbleIndex, record, block, time).first;
    if (offset == -1) {
        return false;
    }
    return movePageEvent(block, offset, time);
}

// Takes the tail of `block` and the later blocks of its page to the page of the first block that
// lies elsewhere. For blocks on pages 2, 2, 3, a split in the first sends its tail and the second
// block to page 3.
bool IndexedDeviceFileWriter::movePageEvent(const Handle<Block>& block, std::int32_t offset,
                                            std::int64_t time) {
    const std::int32_t tail = block->length - offset;
    if (tail <= 0) {
        return false;
    }
    // The rest of this page up to the next page in the file goes along.
    const std::int32_t at = blocks_.indexOf(block.get());
    std::vector<Handle<Block>> between;
    Handle<Block> next;
    for (std::int32_t i = at + 1; i < blocks_.size() && !next; ++i) {
        const Handle<Block> later = blocks_.at(i);
        if (later->page != block->page) {
            // A flagged page event among the blocks that would go along refuses the edit; nothing
            // has changed yet.
            next = later;
        } else if (BlockClassifier(stream_, *later, format3_).holdsFlaggedPageEvent()) {
            return false;
        } else {
            between.push_back(later);
        }
    }
    if (!next) {
        return false;
    }
    const Handle<PageInfo> source = pageRecords_.at(block->page);
    const Handle<PageInfo> target = pageRecords_.at(next->page);
    if (!source || !target) {
        return false;
    }
    const IndexSnapshot before(*this);
    // The target now starts with older ink, so its time moves back; 0 counts as not set.
    if (target->time == 0 || target->time > time) {
        target->time = time;
    }
    block->length -= tail;
    // The tail ends where the old block ended, so the type in force there is right for it if it
    // holds a menu item.
    const auto moved =
        makeHandle<Block>(next->page, block->rightMenuID, time, block->offset + offset, tail);
    for (const Handle<Block>& later : between) {
        source->detach(later);
        later->page = next->page;
        target->insertInOrder(later);
    }
    blocks_.insertAt(moved, at + 1);
    const Handle<Block> previous = target->insertInOrder(moved);
    // If the item went with the tail, the front part must find its type anew. If not, the front
    // keeps its type and the tail takes that of its new predecessor.
    if (BlockClassifier(stream_, *moved, format3_).holdsRightMenuItem()) {
        settleShortenedBlock(block);
    } else if (previous) {
        moved->rightMenuID = previous->rightMenuID;
    }
    // Goes past blocks that set a type themselves, because blocks brought along may hold items
    // that now govern the target page's later blocks.
    propagatePageMenuID(moved, true);
    return commitEdit(before);
}

}  // namespace Lumora
