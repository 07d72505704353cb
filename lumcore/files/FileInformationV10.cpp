/*
 * Keeps the account of a paged ink file: which pages it has, in what order, where their bodies
 * lie, and which byte ranges can be reused. Table entries pass through validate first and then
 * become pages through addCachedPage. Deleting a page only moves it to a second list, from which
 * adding it again takes it back; its bytes become free when takeDeletedPages runs with release.
 * Free blocks are kept in ascending offset, which the merging, splitting and searching rely on.
 * Each block gets a rising stamp whenever it is made or resized, and allocateSpace uses that stamp
 * to choose between blocks of equal length.
 */
#include "lumcore/files/FileInformationV10.h"

#include <algorithm>
#include <cstddef>
#include <map>
#include <string>
#include <utility>

#include "lumcore/base/ArrayIndex.h"
#include "lumcore/base/Exception.h"
#include "lumcore/files/CachedPage.h"

namespace Lumora {

namespace {

// Failures inside the page list reach callers as ink failures of this class.
template <class Operation>
auto guarded(Operation&& operation) {
    try {
        return operation();
    } catch (const InkException&) {
        // Caught ahead of the general case so that an ink failure passes through with its own
        // message and gets no second prefix.
        throw;
    } catch (const Exception& e) {
        throw InkException("FileInformationV10:: " + e.getMessage());
    }
}

// Ranges of a file that do not overlap, ordered by offset.
class RangeSetOfFile {
public:
    // Whether [offset, offset + length) shares a byte with a range held.
    bool overlaps(std::int64_t offset, std::int64_t length) const {
        const std::int64_t end = offset + length;
        // Held ranges never overlap, so only two can share a byte with this one: the first that
        // starts at or after offset, and the one just before it. With [10, 20) held, a range from
        // 15 is caught because 20 > 15, while one from 20 merely touches and does not count.
        auto next = ranges_.lower_bound(offset);
        if (next != ranges_.end() && next->first < end) {
            return true;
        }
        if (next == ranges_.begin()) {
            return false;
        }
        --next;
        return next->second > offset;
    }
    // Holds the range unless it overlaps one held; false when it does.
    bool addUnlessOverlapping(std::int64_t offset, std::int64_t length) {
        if (overlaps(offset, length)) {
            return false;
        }
        ranges_.emplace(offset, offset + length);
        return true;
    }

private:
    std::map<std::int64_t, std::int64_t> ranges_;  // offset to end
};

}  // namespace

FileInformationV10::FileInformationV10() = default;

FileInformationV10::~FileInformationV10() = default;

std::int32_t FileInformationV10::validate(std::int64_t fileSize, std::vector<PageEntry>& entries) {
    // Bodies and free blocks must end at or before the attribute block and the end of the file.
    // While attributeOffset is still -1 the limit is 0, so nothing with a length above zero fits.
    const auto dataEnd =
        std::min<std::int64_t>(attributeOffset >= 0 ? attributeOffset : 0, fileSize);
    // The parameters are 64-bit, so adding a large 32-bit offset and length from the file cannot
    // wrap round and pass the test.
    const auto inside = [&](std::int64_t offset, std::int64_t length) {
        return offset >= 0 && length >= 0 && offset + length <= dataEnd;
    };
    const std::size_t before = entries.size() + freeSpace.size();
    std::erase_if(entries, [&](const PageEntry& e) { return !inside(e.offset, e.size); });
    // Two pages on the same bytes would both free them when rewritten, and
    // the space would then be handed out twice. An entry is dropped when it
    // overlaps one kept before it; the kept ranges never overlap, so only the
    // neighbours by offset need looking at.
    RangeSetOfFile taken;
    std::erase_if(entries, [&](const PageEntry& e) {
        return e.size != 0 && !taken.addUnlessOverlapping(e.offset, e.size);
    });
    // An empty page body lying strictly inside a free block clashes with it.
    std::vector<std::int64_t> emptyBodies;
    for (const PageEntry& e : entries) {
        if (e.size == 0) {
            emptyBodies.push_back(e.offset);
        }
    }
    std::sort(emptyBodies.begin(), emptyBodies.end());
    // Looks for the first empty body after the block's start. For a block [100, 150), a body at
    // 120 clashes, while one at 100 or 150 does not.
    const auto holdsEmptyBody = [&](std::int64_t offset, std::int64_t end) {
        const auto next = std::upper_bound(emptyBodies.begin(), emptyBodies.end(), offset);
        return next != emptyBodies.end() && *next < end;
    };

    RangeSetOfFile keptSpace;
    std::vector<FreeBlock> kept;
    for (const FreeBlock& block : freeSpace) {
        if (block.length <= 0 || !inside(block.offset, block.length)) {
            continue;
        }
        const std::int64_t end = std::int64_t{block.offset} + block.length;
        // addUnlessOverlapping has to come last because it records the range. A block refused by
        // the earlier tests must not take up room in keptSpace and push out a later, good block.
        if (taken.overlaps(block.offset, block.length) || holdsEmptyBody(block.offset, end) ||
            !keptSpace.addUnlessOverlapping(block.offset, block.length)) {
            continue;
        }
        kept.push_back(block);
    }
    freeSpace = std::move(kept);
    // Stamps are given in list order, so among blocks of equal length the one furthest down the
    // list is used first.
    for (FreeBlock& block : freeSpace) {
        entered(block);
    }
    return static_cast<std::int32_t>(before - entries.size() - freeSpace.size());
}

void FileInformationV10::addCachedPage(FileFormatHandler* handler,
                                       AttributeDemarshaller* demarshaller,
                                       const Handle<TakesHandle>& owner, const PageEntry& entry) {
    // The entry's offset and size are taken as they are, with no range check here, so entries need
    // to have gone through validate before.
    pages_.add(CachedPage(handler, demarshaller, owner, entry.offset, entry.size, entry.pageSize,
                          entry.created, entry.modified, entry.originID, entry.pageID));
}

Page FileInformationV10::adopt(const Page& page) {
    for (std::int32_t i = 0; i < deletedPages_.size(); ++i) {
        // Held in a local, because the page is still returned after its slot in the list is
        // removed.
        Page deleted = deletedPages_.at(i);
        if (deleted == page) {
            deletedPages_.removeAt(i);
            return deleted;
        }
    }
    return CachedPage(page, true);
}

void FileInformationV10::addPage(const Page& page) {
    guarded([&] { pages_.add(adopt(page)); });
}

void FileInformationV10::insertPageAt(const Page& page, std::int32_t index) {
    guarded([&] {
        // Checked before a deleted page is taken back, so a bad index
        // changes nothing.
        detail::checkArrayIndex("InkArray<>", index, pages_.size());
        pages_.insertAt(adopt(page), index);
    });
}

void FileInformationV10::deletePageAt(std::int32_t index) {
    guarded([&] {
        if (index < 0 || index >= pages_.size()) {
            return;
        }
        // Added at the end, which is why takeDeletedPages, working from the end, gives the last
        // deleted page first. The page's file space is not freed here.
        deletedPages_.add(pages_.at(index));
        pages_.removeAt(index);
    });
}

void FileInformationV10::movePageAt(std::int32_t from, std::int32_t to) {
    guarded([&] {
        const std::int32_t count = pages_.size();
        if (from < 0 || from >= count || to < 0 || to >= count || from == to) {
            return;
        }
        const Page page = pages_.at(from);
        pages_.removeAt(from);
        // The target index counts in the list after the removal, so the page ends up exactly at
        // it: moving 0 to 2 in A B C D gives B C A D. Moving to the last index inserts at the
        // list's end.
        pages_.insertAt(page, to);
    });
}

std::int32_t FileInformationV10::indexOf(const Bytes& pageID) const {
    for (std::int32_t i = 0; i < pages_.size(); ++i) {
        if (pages_.at(i).getPageID() == pageID) {
            return i;
        }
    }
    return pages_.size();
}

CachedPage FileInformationV10::cachedPageAt(std::int32_t index) const {
    return CachedPage(pages_.at(index), false);
}

InkArray<Page> FileInformationV10::takeDeletedPages(bool release) {
    return guarded([&] {
        InkArray<Page> taken(std::max(deletedPages_.size(), 1));
        while (deletedPages_.size() > 0) {
            const std::int32_t last = deletedPages_.size() - 1;
            CachedPage page(deletedPages_.at(last), false);
            deletedPages_.removeAt(last);
            // Someone still holds it: its body must be in memory before the
            // space it lies in can be written over.
            if (page.isUnread() && page.isReferenced()) {
                // Has to happen before releasePageSpace, which replaces the page's offset and size
                // with -1 and 0.
                page.readFromStorage();
            }
            if (release) {
                releasePageSpace(page);
            }
            taken.add(page);
        }
        return taken;
    });
}

void FileInformationV10::releasePageSpace(CachedPage& page) {
    // The place is read before the next line clears it. A page without a place in the file adds
    // nothing, since addFreeSpace ignores a negative offset or an empty size.
    addFreeSpace(page.getFileOffset(), page.getFileSize());
    page.setOffsetAndSize(-1, 0, true);
}

void FileInformationV10::freeSpaceAt(std::int32_t i, std::int32_t& offset,
                                     std::int32_t& size) const {
    if (i < 0 || static_cast<std::size_t>(i) >= freeSpace.size()) {
        offset = -1;
        size = 0;
        return;
    }
    offset = freeSpace[static_cast<std::size_t>(i)].offset;
    size = freeSpace[static_cast<std::size_t>(i)].length;
}

void FileInformationV10::addFreeSpace(std::int32_t offset, std::int32_t size) {
    // While attributeOffset is -1, every offset is past it and nothing is kept.
    if (size <= 0 || offset < 0 || offset > attributeOffset) {
        return;
    }
    for (std::size_t i = 0; i < freeSpace.size(); ++i) {
        FreeBlock& block = freeSpace[i];
        if (block.offset == offset) {
            return;
        }
        if (block.offset > offset) {
            // Blocks before this one were already checked for ending at offset, so only a merge
            // with the following block is left to try. Otherwise the new block goes in front of
            // it, which keeps the order.
            if (std::int64_t{offset} + size == block.offset) {
                block.offset = offset;
                block.length += size;
                entered(block);
            } else {
                FreeBlock added(offset, size);
                entered(added);
                freeSpace.insert(freeSpace.begin() + static_cast<std::ptrdiff_t>(i), added);
            }
            return;
        }
        if (std::int64_t{block.offset} + block.length == offset) {
            block.length += size;
            const std::size_t next = i + 1;
            // The freed range may close the gap to the next block. With {100, 20} and {150, 10},
            // freeing 30 bytes at 120 grows the first to {100, 50}, which now reaches 150, and the
            // two become {100, 60}.
            if (next < freeSpace.size() &&
                std::int64_t{block.offset} + block.length == freeSpace[next].offset) {
                block.length += freeSpace[next].length;
                freeSpace.erase(freeSpace.begin() + static_cast<std::ptrdiff_t>(next));
            }
            entered(freeSpace[i]);
            return;
        }
    }
    FreeBlock added(offset, size);
    entered(added);
    freeSpace.push_back(added);
}

std::int32_t FileInformationV10::allocateSpace(std::int32_t size) {
    auto best = freeSpace.end();
    for (auto it = freeSpace.begin(); it != freeSpace.end(); ++it) {
        if (it->length < size) {
            continue;
        }
        // Best fit: the shortest block that is long enough wins, and the higher stamp decides a
        // tie.
        if (best == freeSpace.end() || it->length < best->length ||
            (it->length == best->length && it->entered > best->entered)) {
            best = it;
        }
    }
    if (best == freeSpace.end()) {
        const std::int32_t at = endOfData;
        endOfData += size;
        return at;
    }
    const std::int32_t remainder = best->length - size;
    // Cutting from the tail leaves the block's offset alone, so the list stays sorted. Taking 20
    // bytes from {100, 50} returns 130 and leaves {100, 30}.
    const std::int32_t at = best->offset + remainder;
    if (remainder == 0) {
        freeSpace.erase(best);
    } else {
        best->length = remainder;
        entered(*best);
    }
    return at;
}

bool FileInformationV10::reclaimFreeSpace(std::int32_t offset, std::int32_t size) {
    // Finds the first block that starts after offset; the one before it is the only block that can
    // contain the range. This binary search needs freeSpace to be in ascending offset.
    auto it = std::upper_bound(freeSpace.begin(), freeSpace.end(), offset,
                               [](std::int32_t at, const FreeBlock& b) { return at < b.offset; });
    if (it == freeSpace.begin()) {
        return false;
    }
    --it;
    const std::int64_t blockEnd = std::int64_t{it->offset} + it->length;
    const std::int64_t rangeEnd = std::int64_t{offset} + size;
    if (blockEnd < rangeEnd) {
        return false;
    }
    // What is left before and after the range stays free. Taking 20 bytes at 110 out of {100, 50}
    // gives a head of 10 and a tail of 20, so {100, 10} and {130, 20} remain.
    const std::int32_t head = offset - it->offset;
    const auto tail = static_cast<std::int32_t>(blockEnd - rangeEnd);
    if (head > 0) {
        it->length = head;
        entered(*it);
        if (tail > 0) {
            FreeBlock rest(static_cast<std::int32_t>(rangeEnd), tail);
            entered(rest);
            // Placed right after the head to keep the order. The head is changed and stamped
            // first, because the insertion can invalidate the iterator.
            freeSpace.insert(it + 1, rest);
        }
    } else if (tail > 0) {
        it->offset = static_cast<std::int32_t>(rangeEnd);
        it->length = tail;
        entered(*it);
    } else {
        freeSpace.erase(it);
    }
    return true;
}

}  // namespace Lumora
