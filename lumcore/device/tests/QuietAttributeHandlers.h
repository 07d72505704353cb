#pragma once

// Attribute handlers that accept every call and do nothing.
#include <cstdint>
#include <string>

#include "lumcore/device/AttributeHandler.h"

namespace Lumora::test {

// Adds no fields of its own, so nothing carries over from one read to the next, whatever the order
// of the calls.
class QuietDevice20Handler : public Device20FormatAttributeHandler {
public:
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

// Page and menu callbacks are absent here: besides reset and postProcess, this interface is
// overridden for button and bookmark events.
class QuietDevice0Handler : public DeviceFormatAttributeHandler {
public:
    void reset() override {}
    void handleButtonEvent(const Bytes&, PageSet&, std::int32_t) override {}
    void handleBookmarkEvent(const Bytes&, PageSet&, std::int32_t) override {}
    void postProcess(PageSet&) override {}
};

}  // namespace Lumora::test
