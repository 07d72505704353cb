#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lumcore/base/Bytes.h"
#include "lumcore/base/Handle.h"
#include "lumcore/base/InkArray.h"
#include "lumcore/model/Page.h"
#include "lumcore/model/PageSize.h"

namespace Lumora {

class AttributeDemarshaller;
class CachedPage;
class FileFormatHandler;

// What a version-10/11 file says about itself: where its header, page table and
// attribute block are, its pages (each a cached page that knows where its body
// lies) and its free space. Offsets are -1 until known.
class FileInformationV10 : public TakesHandle {
public:
    // One page table entry as read, before it becomes a page.
    struct PageEntry {
        std::int32_t offset = -1;
        std::int32_t size = 0;
        PageSize pageSize;
        std::int64_t created = 0;
        std::int64_t modified = 0;
        Bytes originID;
        Bytes pageID;
    };
    struct FreeBlock {
        FreeBlock(std::int32_t offset, std::int32_t length) : offset(offset), length(length) {}
        std::int32_t offset;
        std::int32_t length;
        // Among blocks of one size, the one entered last is used first.
        std::uint64_t entered = 0;
    };

    FileInformationV10();
    ~FileInformationV10() override;

    // Complete information allows an update in place.
    bool isComplete() const {
        return headerPosition >= 0 && pageCountPosition >= 0 && tableOffset >= 0 &&
               attributeOffset >= 0;
    }

    // Drops table entries and free blocks that do not fit a file of fileSize
    // bytes, or that overlap page bodies or each other: trusting them would let
    // the next save overwrite live pages. Returns how many were dropped.
    std::int32_t validate(std::int64_t fileSize, std::vector<PageEntry>& entries);

    // Appends an unread page whose body handler reads on first use; owner
    // keeps handler and demarshaller alive for as long as the page is unread.
    void addCachedPage(FileFormatHandler* handler, AttributeDemarshaller* demarshaller,
                       const Handle<TakesHandle>& owner, const PageEntry& entry);

    // A page deleted since the last write comes back with its file place;
    // any other page is stored as a new, dirty page.
    void addPage(const Page& page);
    void insertPageAt(const Page& page, std::int32_t index);
    // Bad indexes are ignored.
    void deletePageAt(std::int32_t index);
    void movePageAt(std::int32_t from, std::int32_t to);
    // The page count when no page has this ID.
    std::int32_t indexOf(const Bytes& pageID) const;
    CachedPage cachedPageAt(std::int32_t index) const;
    const InkArray<Page>& pages() const { return pages_; }
    std::int32_t pageCount() const { return pages_.size(); }
    const InkArray<Page>& deletedPages() const { return deletedPages_; }

    // Empties the deleted list, last deleted first. A page still used
    // elsewhere is read before its space can be reused; with release, the
    // space of each page becomes free.
    InkArray<Page> takeDeletedPages(bool release);
    // Puts back the deleted list of before a failed write.
    void restoreDeletedPages(const InkArray<Page>& pages) { deletedPages_ = pages; }
    void releasePageSpace(CachedPage& page);

    // Marks [offset, offset + size) free, merging it with the blocks it
    // touches. Ranges past the attribute block are not kept.
    void addFreeSpace(std::int32_t offset, std::int32_t size);
    // Where to write size bytes: the tail of the smallest block that fits,
    // else the end of the data, which then moves.
    std::int32_t allocateSpace(std::int32_t size);
    // Takes [offset, offset + size) back out of the free space; false when
    // the range does not lie inside one free block.
    bool reclaimFreeSpace(std::int32_t offset, std::int32_t size);
    // The i-th free block in offset order; -1 and 0 when there is none.
    void freeSpaceAt(std::int32_t i, std::int32_t& offset, std::int32_t& size) const;
    Bytes getHeaderAttributes() const { return attributeTag; }

    std::int32_t baseOffset = 0;
    std::int32_t headerPosition = -1;
    std::int32_t pageCountPosition = -1;
    std::int32_t tableOffset = -1;
    std::int32_t attributeOffset = -1;
    std::int32_t endOfData = -1;
    // The header attributes: the attribute tag the file was written with.
    Bytes attributeTag;
    // Why the file must not be written back; empty for a sound file.
    std::string damage;
    // In ascending offset.
    std::vector<FreeBlock> freeSpace;

private:
    void entered(FreeBlock& block) { block.entered = ++entries_; }
    // The page to keep for page: a deleted one taken back, or a new copy.
    Page adopt(const Page& page);

    InkArray<Page> pages_;
    InkArray<Page> deletedPages_;
    std::uint64_t entries_ = 0;
};

}  // namespace Lumora
