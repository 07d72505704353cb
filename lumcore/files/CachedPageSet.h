#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

#include "lumcore/base/Handle.h"
#include "lumcore/model/PageSet.h"
#include "lumcore/model/PageSetValue.h"

namespace Lumora {

class FileInformationV10;
class IOListener;
class PageSetUpdate;
class RandomAccessFilePointers;
class Storage;

// The value of a page set kept in an ink file: its page list is the file
// information's, and its pages are read from the file when first used.
class CachedPageSetValue : public PageSetValue {
public:
    explicit CachedPageSetValue(const Handle<RandomAccessFilePointers>& pointers);
    ~CachedPageSetValue() override;

    // Reads header, page table and page-set attributes of a format-10/11
    // file into set; see CachedPageSet for the other cases.
    void load(PageSet& set);

    void replace(PageSetValue& other) override;
    void addPage(const Page& page) override;
    void deletePageAt(std::int32_t index) override;
    void movePageAt(std::int32_t from, std::int32_t to) override;
    const InkArray<Page>& pages() override;
    std::int32_t indexOf(const Bytes& pageID) override;
    std::int32_t indexOf(const Page& page) override;
    void insertPageAt(const Page& page, std::int32_t index) override;
    Page pageAt(std::int32_t index) override;
    std::int32_t pageCount() override;
    void statusOfPages(const char* prefix, std::ostream& os) override;

    const Handle<RandomAccessFilePointers>& pointers() const { return pointers_; }
    const Handle<FileInformationV10>& fileInformation() const { return information_; }

private:
    void setPointers(const Handle<RandomAccessFilePointers>& pointers);
    FileInformationV10& information();

    Handle<RandomAccessFilePointers> pointers_;
    Handle<FileInformationV10> information_;
};

// A page set bound to a storage. A format-10/11 file opens without reading
// page bodies and is written back in place: only new and changed pages and
// the trailer. Files of other formats are read whole and written back whole
// as format 11.
class CachedPageSet : public PageSet {
public:
    // An in-memory page set without storage.
    CachedPageSet();
    // Opens the file. A missing or empty file opens as an empty page set; the
    // listener hears progress only when the file has to be read whole.
    CachedPageSet(Storage& storage, IOListener* listener);
    // The pages of pageSet as new pages, bound to storage; nothing is read.
    CachedPageSet(Storage& storage, const PageSet& pageSet);
    CachedPageSet(const CachedPageSet& other);
    CachedPageSet& operator=(const CachedPageSet& other);
    ~CachedPageSet();

    // Saves to the page set's own storage: in place when the storage allows
    // it and the file was opened as format 10/11, else whole. A read-only
    // page set throws IOException with readOnlyReason.
    void writeToStorage(IOListener* listener);
    // The save to the page set's own file in place, in the steps of
    // PageSetUpdate, so that its file work can run on another thread; null,
    // changing nothing, when the file is not updated in place (then
    // writeToStorage writes it whole). Failures name the file.
    std::unique_ptr<PageSetUpdate> prepareUpdate(IOListener* listener);
    void finishUpdate(PageSetUpdate& update);
    // Writes the whole page set as a new format-11 file to another storage;
    // this page set stays bound to its own.
    void writeToStorage(Storage& storage, IOListener* listener);
    // Rebinds to a storage holding the same file (a renamed or copied
    // notebook); false, changing nothing, for any other file.
    bool replaceStorage(Storage& storage);

    // Why the page set cannot be saved to its own file (a damaged page table
    // whose entries were left out); empty when it can.
    std::string readOnlyReason() const;

    // The value when the page set is bound to a storage, else null.
    CachedPageSetValue* cachedValue() const;
};

}  // namespace Lumora
