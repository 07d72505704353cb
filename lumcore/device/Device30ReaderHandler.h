#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "lumcore/device/Device20EventHandler.h"
#include "lumcore/model/Page.h"
#include "lumcore/model/PageSet.h"
#include "lumcore/model/PageSize.h"

namespace Lumora {

class Device20FormatAttributeHandler;
class HuffmanDeviceCodec;
class InkInputStream;
class Scribble;

// Builds the pages of a format 3 upload (8-byte times) from its events and
// tells the client's attribute handler about tables, pages, menus and erasing.
// Damaged events are skipped; decoding errors are collected and reported at
// the end as a FileFormatException that carries the pages read.
class Device30ReaderHandler : public Device20EventHandlerBase {
public:
    // The attribute handler may be null and is not owned.
    explicit Device30ReaderHandler(Device20FormatAttributeHandler* attributeHandler);
    // Copies share the codec, the page set and the current page.
    Device30ReaderHandler(const Device30ReaderHandler& other);
    Device30ReaderHandler& operator=(const Device30ReaderHandler& other);
    ~Device30ReaderHandler() override;

    PageSet getPageSet() const { return pageSet_; }

    // Reads one stroke body.
    Scribble readScribble(InkInputStream& input);
    // Reads one stroke body as stored by the device (pad files keep the same
    // record); sets decodeFailed when the points could not all be decoded.
    static Scribble readStrokeRecord(InkInputStream& input, bool longTimes,
                                     HuffmanDeviceCodec& codec, bool& decodeFailed);

    // Stands in for a page slot that a page event opened and no stroke has
    // written on yet; compared by identity.
    static const Page& placeholderPage();

    void handleEventSTART3(const Bytes& header, const Bytes& body, std::int32_t offset) override;
    void handleEventPAGE(const Bytes& header, const Bytes& body, std::int32_t offset,
                         bool longForm) override;
    void handleEventSTROKE(const Bytes& header, const Bytes& body, std::int32_t offset,
                           std::int32_t length, bool hidden) override;
    void handleEventRIGHT_MENU_ITEM(const Bytes& header, const Bytes& body,
                                    std::int32_t offset) override;
    void handleEventLEFT_MENU_ITEM(const Bytes& header, const Bytes& body,
                                   std::int32_t offset) override;
    void handleEventLEFT_MENU_ITEM2(const Bytes& header, const Bytes& body,
                                    std::int32_t offset) override;
    void handleEventRIGHT_MENU_LIST(const Bytes& header, const Bytes& body, std::int32_t offset,
                                    std::int32_t count) override;
    void handleEventLEFT_MENU_LIST(const Bytes& header, const Bytes& body, std::int32_t offset,
                                   std::int32_t count) override;
    void handleEventPAGE_TABLE(const Bytes& header, const Bytes& body,
                               std::int32_t offset) override;
    void handleEventERASE_PAGE(const Bytes& header, const Bytes& body,
                               std::int32_t offset) override;
    bool handleUnknownEvent(const Bytes& header, std::int32_t offset) override;
    bool handleFileFormatException(FileFormatException& exception, std::int64_t position) override;
    void handleIOException(const IOException& exception, std::int64_t position) override;
    void handleEndOfFile() override;

private:
    void handleMenuList(const Bytes& body, bool right);
    // The table entry of the current page, sign-extended; 0 where there is none.
    std::int64_t pageTableEntry() const;
    void noteStrokeError(const std::string& message);

    std::shared_ptr<HuffmanDeviceCodec> codec_;
    PageSet pageSet_;
    PageSize pageSize_ = PageSize::_letterSize;
    std::array<unsigned char, 99> pageTable_{};
    bool hasPageTable_ = false;
    Page currentPage_;
    std::int32_t currentIndex_ = -1;
    bool leftMenuItem2Seen_ = false;
    Device20FormatAttributeHandler* attributeHandler_;
    bool longTimes_ = true;
    std::string errors_;
};

}  // namespace Lumora
