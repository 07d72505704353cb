#pragma once

#include <cstdint>
#include <iosfwd>

#include "lumcore/io/IOProgress.h"
#include "lumcore/model/PageSet.h"

namespace Lumora {

class AttributeDemarshaller;
class AttributeHandler;
class DeviceFormatAttributeHandler;
class Device20FormatAttributeHandler;
class ScrivoFormatAttributeHandler;
class FileFormatHandler;
class InkInputStream;
class Page;

// Progress of a read, with the pages read so far.
class ReaderProgress : public IOProgress {
public:
    ReaderProgress(int total, int current, const PageSet& pageSet);
    ReaderProgress(const ReaderProgress&) = default;
    ReaderProgress& operator=(const ReaderProgress&) = default;
    ~ReaderProgress() override;
    const PageSet& pageSet() const { return pageSet_; }

private:
    PageSet pageSet_;
};

// Opens ink data of any registered format by the number in its first four
// bytes. The source is not owned.
class Reader {
public:
    using HandlerFactory = FileFormatHandler* (*)();
    using DemarshallerFactory = AttributeDemarshaller* (*)();
    using DeviceHandlerFactory = DeviceFormatAttributeHandler* (*)();
    using Device20HandlerFactory = Device20FormatAttributeHandler* (*)();
    using ScrivoHandlerFactory = ScrivoFormatAttributeHandler* (*)();

    Reader(std::istream& source, IOListener* listener);
    Reader(InkInputStream& source, IOListener* listener);
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    PageSet readPageSet(AttributeDemarshaller* demarshaller);
    PageSet readPageSet(AttributeHandler& handler);
    Page readPage(AttributeDemarshaller* demarshaller);
    // The handler for reading pages one at a time; the caller owns it.
    FileFormatHandler* prepareToReadPageSet(AttributeDemarshaller* demarshaller);
    void readPageSetAttributes(FileFormatHandler& handler, PageSet& pageSet,
                               AttributeDemarshaller* demarshaller);
    void readPageAt(FileFormatHandler& handler, Page& page, std::int32_t offset,
                    AttributeDemarshaller* demarshaller);
    std::int32_t lastReadFormatNumber() const { return lastFormatNumber_; }

    // The first factory registered for a number is kept.
    static void registerHandler(std::int32_t formatNumber, HandlerFactory factory);
    static void unregisterHandler(std::int32_t formatNumber);
    static void setDefaultAttributeDemarshaller(DemarshallerFactory factory);
    // A new object owned by the caller, or null without a factory.
    static AttributeDemarshaller* getDefaultAttributeDemarshaller();
    static void setDefaultDeviceFormatHandler(DeviceHandlerFactory factory);
    static DeviceFormatAttributeHandler* getDefaultDeviceFormatHandler();
    static void setDefaultDevice20FormatHandler(Device20HandlerFactory factory);
    static Device20FormatAttributeHandler* getDefaultDevice20FormatHandler();
    // The "Veda" format's handler; none until its reader installs one.
    static void setDefaultScrivoFormatHandler(ScrivoHandlerFactory factory);
    static ScrivoFormatAttributeHandler* getDefaultScrivoFormatHandler();

protected:
    FileFormatHandler* findHandler();

private:
    std::istream* stream_ = nullptr;
    InkInputStream* inkStream_ = nullptr;
    IOListener* listener_ = nullptr;
    std::int32_t lastFormatNumber_ = -234;
};

}  // namespace Lumora
