/*
 * Declares the file format handlers for device uploads, together with two event handlers whose
 * callbacks do nothing. Each reader is used in two steps: setup() gives it the stream, then
 * interpretPageSet() produces the page set. ReaderV0 and ReaderV2 build and own a device reader in
 * setup(), while ReaderV3 only remembers the stream and does its work in read().
 */
#pragma once

#include <iosfwd>
#include <memory>

#include "lumcore/device/AttributeHandler.h"
#include "lumcore/files/FileFormatHandler.h"

namespace Lumora {

// Forward declarations are enough for the unique_ptr members below as long as the constructors and
// destructors of ReaderV0 and ReaderV2 are defined in the source file, where the types are
// complete.
class DeviceFormatReader;
class Device20FormatReader;

// Ignores every device event.
class TrivialDeviceFormatAttributeHandler : public DeviceFormatAttributeHandler {
public:
    ~TrivialDeviceFormatAttributeHandler() override;
    // The empty bodies override the callbacks so that the class can be instantiated; a subclass
    // can override just the events it needs.
    void reset() override {}
    void handleButtonEvent(const Bytes&, PageSet&, std::int32_t) override {}
    void handleBookmarkEvent(const Bytes&, PageSet&, std::int32_t) override {}
    void postProcess(PageSet&) override {}
};

// Ignores every device 2.0 event.
class TrivialDevice20FormatAttributeHandler : public Device20FormatAttributeHandler {
public:
    ~TrivialDevice20FormatAttributeHandler() override;
    void reset() override {}
    void handlePageTable(const unsigned char*, std::int32_t) override {}
    void handlePageCreation(std::int32_t, Page&, PageSet&, std::int32_t) override {}
    void handlePageEvent(std::int32_t, const std::int64_t&, std::int64_t) override {}
    void handleButtonEvent(const Bytes&, PageSet&, std::int32_t) override {}
    void handleRightMenuList(std::int32_t, const std::int32_t*, const std::string*,
                             const std::string*) override {}
    void handleLeftMenuList(std::int32_t, const std::int32_t*, const std::string*,
                            const std::string*) override {}
    void handleRightMenuEvent(std::int32_t, const std::int64_t&, PageSet&, std::int32_t) override {}
    void handleLeftMenuEvent(std::int32_t, const std::int64_t&, PageSet&, std::int32_t) override {}
    void handlePageErase(const std::int64_t&, std::int32_t) override {}
    void postProcess(PageSet&) override {}
};

// Device upload of format 0, read from its first byte.
class ReaderV0 : public FileFormatHandler {
public:
    ReaderV0();
    ~ReaderV0() override;
    void setup(std::istream& stream, Reader& reader, IOListener* listener) override;
    // The demarshaller is ignored: the device data goes through the default device handler
    // instead.
    PageSet interpretPageSet(AttributeDemarshaller* demarshaller) override;
    PageSet interpretPageSet(AttributeHandler& handler) override;
    // Throws FileFormatException whatever the state, even after setup().
    Page interpretPage(AttributeDemarshaller* demarshaller) override;

private:
    // Null until setup(), which is how interpretPageSet() notices a missing call.
    std::unique_ptr<DeviceFormatReader> reader_;
};

// Device upload of format 2.0.
class ReaderV2 : public FileFormatHandler {
public:
    ReaderV2();
    ~ReaderV2() override;
    void setup(std::istream& stream, Reader& reader, IOListener* listener) override;
    PageSet interpretPageSet(AttributeDemarshaller* demarshaller) override;
    PageSet interpretPageSet(AttributeHandler& handler) override;
    Page interpretPage(AttributeDemarshaller* demarshaller) override;

private:
    // Null until setup(); a later setup() replaces and deletes it.
    std::unique_ptr<Device20FormatReader> reader_;
};

// Device upload of format 3.0: the 2.0 events built into pages the 3.0 way.
class ReaderV3 : public FileFormatHandler {
public:
    ReaderV3() = default;
    ~ReaderV3() override;
    void setup(std::istream& stream, Reader& reader, IOListener* listener) override;
    PageSet interpretPageSet(AttributeDemarshaller* demarshaller) override;
    PageSet interpretPageSet(AttributeHandler& handler) override;
    Page interpretPage(AttributeDemarshaller* demarshaller) override;

private:
    // Shared by both interpretPageSet() overloads; handler may be null, which is what the
    // demarshaller overload passes.
    PageSet read(Device20FormatAttributeHandler* handler);
    // Borrowed from the caller of setup(), never deleted here, and null until then.
    std::istream* stream_ = nullptr;
};

}  // namespace Lumora
