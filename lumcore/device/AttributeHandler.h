#pragma once

#include <cstdint>
#include <string>

namespace Lumora {

class AttributeDemarshaller;
class Bytes;
class DeviceFormatAttributeHandler;
class Device20FormatAttributeHandler;
class Page;
class PadPage;
class PageSet;
class ScrivoFormatAttributeHandler;

// The client's side of reading ink: hands out one handler per kind of input.
// A getter may answer null; the reader then works without a client handler.
class AttributeHandler {
public:
    AttributeHandler() = default;
    AttributeHandler(const AttributeHandler&) {}
    AttributeHandler& operator=(const AttributeHandler&) { return *this; }
    virtual ~AttributeHandler();

    virtual AttributeDemarshaller* getDemarshaller() = 0;
    virtual DeviceFormatAttributeHandler* getDeviceFormatHandler() = 0;
    virtual Device20FormatAttributeHandler* getDevice20FormatHandler() = 0;
    virtual ScrivoFormatAttributeHandler* getScrivoFormatHandler() = 0;
};

// Told about the events of the oldest device format while its pages are read.
class DeviceFormatAttributeHandler {
public:
    DeviceFormatAttributeHandler() = default;
    DeviceFormatAttributeHandler(const DeviceFormatAttributeHandler&) {}
    DeviceFormatAttributeHandler& operator=(const DeviceFormatAttributeHandler&) { return *this; }
    virtual ~DeviceFormatAttributeHandler();

    virtual void reset() = 0;
    virtual void handleButtonEvent(const Bytes& body, PageSet& pageSet, std::int32_t pageIndex) = 0;
    virtual void handleBookmarkEvent(const Bytes& body, PageSet& pageSet,
                                     std::int32_t pageIndex) = 0;
    virtual void postProcess(PageSet& pageSet) = 0;
};

// Told about page tables, pages, buttons, menus and erasing of a device 2.0
// stream while its pages are built, so it can attach labels. The page set and
// pages passed are valid only during the call; the name arrays belong to the
// reader.
class Device20FormatAttributeHandler {
public:
    Device20FormatAttributeHandler() = default;
    Device20FormatAttributeHandler(const Device20FormatAttributeHandler&) {}
    Device20FormatAttributeHandler& operator=(const Device20FormatAttributeHandler&) {
        return *this;
    }
    virtual ~Device20FormatAttributeHandler();

    virtual void reset() = 0;
    // `table` holds 99 bytes, one per device page.
    virtual void handlePageTable(const unsigned char* table, std::int32_t flag) = 0;
    virtual void handlePageCreation(std::int32_t entry, Page& page, PageSet& pageSet,
                                    std::int32_t pageIndex) = 0;
    virtual void handlePageEvent(std::int32_t pageIndex, const std::int64_t& entry,
                                 std::int64_t time) = 0;
    virtual void handleButtonEvent(const Bytes& body, PageSet& pageSet, std::int32_t pageIndex) = 0;
    virtual void handleRightMenuList(std::int32_t count, const std::int32_t* identifiers,
                                     const std::string* longNames,
                                     const std::string* shortNames) = 0;
    virtual void handleLeftMenuList(std::int32_t count, const std::int32_t* identifiers,
                                    const std::string* longNames,
                                    const std::string* shortNames) = 0;
    virtual void handleRightMenuEvent(std::int32_t item, const std::int64_t& time, PageSet& pageSet,
                                      std::int32_t pageIndex) = 0;
    virtual void handleLeftMenuEvent(std::int32_t item, const std::int64_t& time, PageSet& pageSet,
                                     std::int32_t pageIndex) = 0;
    virtual void handlePageErase(const std::int64_t& time, std::int32_t pageIndex) = 0;
    virtual void postProcess(PageSet& pageSet) = 0;
};

// The same for pad files, with a step after each page the pad reader has read.
class PadAttributeHandler : public Device20FormatAttributeHandler {
public:
    PadAttributeHandler() = default;
    PadAttributeHandler(const PadAttributeHandler& other) = default;
    PadAttributeHandler& operator=(const PadAttributeHandler&) = default;
    ~PadAttributeHandler() override;

    using Device20FormatAttributeHandler::postProcess;
    virtual void postProcess(PadPage& page, std::int32_t pageIndex) = 0;
    // Whether events of this code can change what the handler keeps or does
    // to a page: a page holding none of them reads the same without it, so
    // the pad need not read that page for its sake.
    virtual bool takesEvent(unsigned char /*code*/) const { return true; }
};

}  // namespace Lumora
