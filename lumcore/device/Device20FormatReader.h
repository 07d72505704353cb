#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "lumcore/base/Handle.h"
#include "lumcore/io/InkInputStream.h"
#include "lumcore/model/Page.h"
#include "lumcore/model/PageSet.h"
#include "lumcore/model/PageSize.h"

namespace Lumora {

class Device20FormatAttributeHandler;
class HuffmanDeviceCodec;
class IOListener;
class Scribble;
class UploadPageSetValue;

// Reads a whole format 2 upload (device 2.0 events, 6-byte times) into a page
// set, telling the client's attribute handler about page tables, pages,
// buttons, menus and erasing. Damaged events are skipped; decoding errors are
// reported at the end as a FileFormatException that carries the pages read.
class Device20FormatReader {
public:
    // `prefix` holds the format number's bytes already taken from `source`,
    // handed back so that the first event header starts with them.
    Device20FormatReader(std::istream& source, const char* prefix, std::uint32_t prefixLength,
                         IOListener* listener);
    Device20FormatReader(const Device20FormatReader&) = delete;
    Device20FormatReader& operator=(const Device20FormatReader&) = delete;
    ~Device20FormatReader();

    // Reads the rest of the stream once. A null handler reads the pages
    // without client calls.
    PageSet readPageSet(Device20FormatAttributeHandler* handler);

    // Stands in for a page slot that a page event opened and no stroke has
    // written on yet; compared by identity.
    static const Page& placeholderPage();

private:
    void handleEvent(unsigned char code);
    void handleStroke();
    void handlePage();
    void handleMenuList(bool right);
    void handlePageTable();
    void handleErase();
    Scribble readScribble();
    // The slot's page table entry; 0 for a slot no table covers.
    std::int32_t pageEntry(std::int32_t index) const;
    void createPendingPages();

    InkInputStream input_;
    // Every page table's entries, in the order received.
    std::vector<unsigned char> pageEntries_;
    // The slots page events named.
    std::set<std::int32_t> namedSlots_;
    PageSize pageSize_ = PageSize::_letterSize;
    Handle<UploadPageSetValue> upload_;
    PageSet pageSet_;
    Page currentPage_;
    std::int32_t currentIndex_ = 0;
    std::unique_ptr<HuffmanDeviceCodec> codec_;
    Device20FormatAttributeHandler* attributeHandler_ = nullptr;
    IOListener* listener_;
    std::string errors_;
};

}  // namespace Lumora
