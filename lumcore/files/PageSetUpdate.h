#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "lumcore/base/Handle.h"
#include "lumcore/files/CachedPage.h"
#include "lumcore/files/FileInformationV10.h"

namespace Lumora {

class RandomAccessFilePointers;

// An update in place of a format-10/11 file, in three steps so that the file
// work need not hold up the page set's thread:
//  - made on the page set's thread (see WriterV10::prepareUpdate): the new and
//    changed pages are encoded and laid out, and the file information and the
//    pages describe the new layout from then on, the written pages clean;
//  - write(), on any thread, touches only the file and the storage's output
//    stream: bodies first, then the attribute block, page table and free list,
//    the header offsets last, under a rollback journal for a file, so that a
//    crash at any step leaves the old file or the new one;
//  - finish(), on the page set's thread, takes the result: after a failure
//    the information and the pages describe the old file again (edits made
//    meanwhile kept) and the failure is thrown.
// Between making and finishing, the page set may be read and edited (pages
// are read from places the write leaves alone), but neither written nor given
// another storage. Other storages than files write on the page set's thread.
class PageSetUpdate {
public:
    PageSetUpdate(const Handle<FileInformationV10>& information,
                  const Handle<RandomAccessFilePointers>& pointers);
    // On the page set's thread, once write() is done or was never begun.
    ~PageSetUpdate();
    PageSetUpdate(const PageSetUpdate&) = delete;
    PageSetUpdate& operator=(const PageSetUpdate&) = delete;

    // Never throws: a failure is kept for finish().
    void write() noexcept;
    void finish();

    // What the update writes, set while it is made.
    void addBody(std::int32_t position, std::string bytes) {
        bodies_.emplace_back(position, std::move(bytes));
    }
    void setTrailerPosition(std::int32_t position) { trailer_ = position; }
    void setBlock(std::int32_t position, std::string bytes) {
        blockPosition_ = position;
        block_ = std::move(bytes);
    }
    void setHeader(std::string bytes) { header_ = std::move(bytes); }
    void setPageCount(std::string bytes) { pageCount_ = std::move(bytes); }
    // Before a page's place changes, so that a failure puts it back.
    void keepPlace(const CachedPage& page);
    // Puts the information and the pages back as they were when the update
    // began; pages deleted since stay deleted.
    void restore();

private:
    void writeFile();
    void writeAt(std::int32_t position, const std::string& bytes);
    void checkTrailer();

    Handle<FileInformationV10> information_;
    Handle<RandomAccessFilePointers> pointers_;
    std::int32_t tableOffset_;
    std::int32_t attributeOffset_;
    std::int32_t endOfData_;
    // Read here once: the file work never looks at the information, which
    // the page set's thread may be changing.
    const std::int32_t headerPosition_;
    const std::int32_t pageCountPosition_;
    const std::int32_t baseOffset_;
    std::vector<FileInformationV10::FreeBlock> freeSpace_;
    InkArray<Page> deleted_;
    struct Kept {
        CachedPage page;
        CachedPageValue::Place place;
    };
    std::vector<Kept> places_;

    std::vector<std::pair<std::int32_t, std::string>> bodies_;
    std::int32_t trailer_ = -1;
    std::int32_t blockPosition_ = -1;
    std::string block_;
    std::string header_;
    std::string pageCount_;
    std::exception_ptr failure_;
    bool written_ = false;
    bool finished_ = false;
};

}  // namespace Lumora
