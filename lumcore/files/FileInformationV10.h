#pragma once

#include <cstdint>
#include <vector>

#include "lumcore/base/Bytes.h"
#include "lumcore/base/Handle.h"
#include "lumcore/model/PageSize.h"

namespace Lumora {

// What a version-10/11 file says about itself: where its header, page table and
// attribute block are, its pages and its free space. Offsets are -1 until known.
class FileInformationV10 : public TakesHandle {
public:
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

    FileInformationV10() = default;
    ~FileInformationV10() override;

    // Drops table entries and free blocks that do not fit a file of fileSize
    // bytes, or that overlap page bodies or each other: trusting them would let
    // the next save overwrite live pages. Returns how many were dropped.
    std::int32_t validate(std::int64_t fileSize);

    // Marks [offset, offset + size) free, merging it with the blocks it
    // touches. Ranges past the attribute block are not kept.
    void addFreeSpace(std::int32_t offset, std::int32_t size);
    // Where to write size bytes: the tail of the smallest block that fits,
    // else the end of the data, which then moves.
    std::int32_t allocateSpace(std::int32_t size);
    // Takes [offset, offset + size) back out of the free space; false when
    // the range does not lie inside one free block.
    bool reclaimFreeSpace(std::int32_t offset, std::int32_t size);

    std::int32_t headerPosition = -1;
    std::int32_t pageCountPosition = -1;
    std::int32_t tableOffset = -1;
    std::int32_t attributeOffset = -1;
    std::int32_t endOfData = -1;
    Bytes attributeTag;
    std::vector<PageEntry> pages;
    // In ascending offset.
    std::vector<FreeBlock> freeSpace;

private:
    void entered(FreeBlock& block) { block.entered = ++entries_; }
    std::uint64_t entries_ = 0;
};

}  // namespace Lumora
