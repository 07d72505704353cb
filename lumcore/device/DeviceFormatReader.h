#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

#include "lumcore/io/InkInputStream.h"
#include "lumcore/model/Page.h"
#include "lumcore/model/PageSet.h"
#include "lumcore/model/PageSize.h"

namespace Lumora {

class DeviceFormatAttributeHandler;
class HuffmanDeviceCodec;
class IOListener;
class Scribble;

// Reads a whole upload of the oldest device format (format 0) into a page
// set, telling the client's attribute handler about buttons and bookmarks.
// Damaged and unknown events are skipped and their messages reported at the
// end as a FileFormatException that carries the pages read.
class DeviceFormatReader {
public:
    // `prefix` holds the format number's bytes already taken from `source`.
    DeviceFormatReader(std::istream& source, const char* prefix, std::uint32_t prefixLength,
                       IOListener* listener);
    DeviceFormatReader(const DeviceFormatReader&) = delete;
    DeviceFormatReader& operator=(const DeviceFormatReader&) = delete;
    ~DeviceFormatReader();

    // Reads the rest of the stream once. A null handler reads the pages
    // without client calls.
    PageSet readPageSet(DeviceFormatAttributeHandler* handler);

private:
    void handleEvent(unsigned char code);
    void handleStroke();
    void handlePage();
    // Skips the variable bodies of codes 56, 59, 60 and 62.
    void skipListEvent(unsigned char code);

    InkInputStream input_;
    PageSize pageSize_ = PageSize::_letterSize;
    PageSet pageSet_;
    Page currentPage_;
    std::int32_t currentIndex_ = 0;
    std::unique_ptr<HuffmanDeviceCodec> codec_;
    DeviceFormatAttributeHandler* attributeHandler_ = nullptr;
    IOListener* listener_;
    std::string errors_;
};

}  // namespace Lumora
