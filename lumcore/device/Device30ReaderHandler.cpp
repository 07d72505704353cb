#include "lumcore/device/Device30ReaderHandler.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <vector>

#include "lumcore/base/Bytes.h"
#include "lumcore/base/Exception.h"
#include "lumcore/device/AttributeHandler.h"
#include "lumcore/device/DeviceEvents.h"
#include "lumcore/device/HuffmanDeviceCodec.h"
#include "lumcore/io/InkInputStream.h"
#include "lumcore/model/Scribble.h"
#include "platform/log/Log.h"

namespace Lumora {

namespace {

constexpr zoq::platform::log::Category kLog{"zoq.lumcore.reader"};

using DeviceEvents::menuItemLength;
using DeviceEvents::pageTableLength;

std::string hex(std::int64_t value) {
    std::ostringstream out;
    out << std::hex << value;
    return out.str();
}

// The device's smaller page, in the height the START3 event gives.
bool isKwHeight(std::int32_t height, std::int32_t resolution) {
    if (resolution <= 0) {
        return false;
    }
    const double cm = static_cast<double>(height) / resolution * 2.54;
    return std::fabs(cm - PageSize::_kwSize.height()) <= 0.01;
}

}  // namespace

Device30ReaderHandler::Device30ReaderHandler(Device20FormatAttributeHandler* attributeHandler)
    : codec_(std::make_shared<HuffmanDeviceCodec>()), attributeHandler_(attributeHandler) {}

Device30ReaderHandler::Device30ReaderHandler(const Device30ReaderHandler& other) = default;
Device30ReaderHandler& Device30ReaderHandler::operator=(const Device30ReaderHandler& other) =
    default;
Device30ReaderHandler::~Device30ReaderHandler() = default;

const Page& Device30ReaderHandler::placeholderPage() {
    // One page for every handler: the shared empty pad page once pad pages exist.
    static const Page placeholder(PageSize::_letterSize, 0);
    return placeholder;
}

Scribble Device30ReaderHandler::readScribble(InkInputStream& input) {
    bool decodeFailed = false;
    Scribble scribble = readStrokeRecord(input, longTimes_, *codec_, decodeFailed);
    if (decodeFailed) {
        noteStrokeError("huffman decompression error");
    }
    return scribble;
}

Scribble Device30ReaderHandler::readStrokeRecord(InkInputStream& input, bool longTimes,
                                                 HuffmanDeviceCodec& codec, bool& decodeFailed) {
    const std::int64_t time = input.readDeviceTime(longTimes);
    const std::uint16_t length = input.readUnsignedShort();
    if (length <= 3) {
        zoq::platform::log::warning(kLog, "bad scribble length from offset 0x", std::hex,
                                    input.tell());
        throw FileFormatException("zero length stroke");
    }
    const Bytes data = input.read(length - 2u);
    if (data.length() < length - 2u) {
        throw PointDataException("Stroke point data too short");
    }
    const std::uint16_t pointCount = input.readUnsignedShort();
    const Stroke stroke = codec.decodeStroke(data, pointCount, time);
    decodeFailed = codec.decodeError();
    if (decodeFailed) {
        codec.clearDecodeError();
    }
    return Scribble(time, stroke);
}

void Device30ReaderHandler::noteStrokeError(const std::string& message) {
    errors_ += "Stroke " + std::to_string(currentPage_.scribbleCount()) + ", Page " +
               std::to_string(currentIndex_) + ": " + message + "\n";
}

void Device30ReaderHandler::handleEventSTART3(const Bytes&, const Bytes& body, std::int32_t) {
    InkInputStream in(body, 0);
    in.skipBytes(14);
    in.readInt();  // width
    const std::int32_t height = in.readInt();
    const std::int32_t resolution = in.readInt();
    // Orientation and margins follow; format 3 points need no mapping.
    pageSize_ = isKwHeight(height, resolution) ? PageSize::_kwSize : PageSize::_letterSize;
}

std::int64_t Device30ReaderHandler::pageTableEntry() const {
    if (!hasPageTable_ || currentIndex_ < 0 ||
        currentIndex_ >= static_cast<std::int32_t>(pageTable_.size())) {
        return 0;
    }
    return static_cast<signed char>(pageTable_[currentIndex_]);
}

void Device30ReaderHandler::handleEventPAGE(const Bytes&, const Bytes& body, std::int32_t, bool) {
    InkInputStream in(body, 0);
    const std::int64_t time = in.readDeviceTime(longTimes_);
    const std::int32_t number = DeviceEvents::checkedPageNumber(in.readInt());
    currentIndex_ = number - 1;
    if (pageSet_.pageCount() < number) {
        // Skipped pages get placeholders too, so indexes stay page numbers.
        while (pageSet_.pageCount() < number) {
            pageSet_.addPage(placeholderPage());
        }
        currentPage_ = placeholderPage();
    } else {
        currentPage_ = pageSet_.pageAt(currentIndex_);
    }
    if (attributeHandler_) {
        attributeHandler_->handlePageEvent(currentIndex_, pageTableEntry(), time);
    }
}

void Device30ReaderHandler::handleEventSTROKE(const Bytes&, const Bytes& body, std::int32_t,
                                              std::int32_t, bool) {
    InkInputStream in(body.data(), body.length(), 0);
    Scribble scribble = Scribble::nullScribble();
    try {
        scribble = readScribble(in);
    } catch (const IOException& e) {
        noteStrokeError(e.getMessage());
        return;
    }
    if (currentPage_ == placeholderPage()) {
        Page page(pageSize_, scribble.getTimestamp());
        pageSet_.deletePageAt(currentIndex_);
        pageSet_.insertPageAt(page, currentIndex_);
        currentPage_ = page;
        if (attributeHandler_) {
            attributeHandler_->handlePageCreation(0, page, pageSet_, currentIndex_);
        }
    }
    currentPage_.addScribble(scribble);
    currentPage_.setModifyDate(scribble.getTimestamp());
}

void Device30ReaderHandler::handleEventRIGHT_MENU_ITEM(const Bytes&, const Bytes& body,
                                                       std::int32_t) {
    InkInputStream in(body, 0);
    const std::int64_t time = in.readDeviceTime(longTimes_);
    const std::int32_t item = static_cast<std::int8_t>(in.readByte());
    if (attributeHandler_) {
        attributeHandler_->handleRightMenuEvent(item, time, pageSet_, currentIndex_);
    }
}

void Device30ReaderHandler::handleEventLEFT_MENU_ITEM(const Bytes&, const Bytes& body,
                                                      std::int32_t) {
    InkInputStream in(body, 0);
    const std::int64_t time = in.readDeviceTime(longTimes_);
    const std::int32_t item = static_cast<std::int8_t>(in.readByte());
    in.skipBytes(4);
    if (attributeHandler_) {
        attributeHandler_->handleLeftMenuEvent(item, time, pageSet_, currentIndex_);
    }
}

void Device30ReaderHandler::handleEventLEFT_MENU_ITEM2(const Bytes& header, const Bytes& body,
                                                       std::int32_t offset) {
    leftMenuItem2Seen_ = true;
    handleEventLEFT_MENU_ITEM(header, body, offset);
}

void Device30ReaderHandler::handleMenuList(const Bytes& body, bool right) {
    const DeviceEvents::MenuList list = DeviceEvents::readMenuList(body, 8);
    if (list.hasCount && list.count < 0) {
        throw FileFormatException("invalid menu list length");
    }
    if (!list.allBegun()) {
        throw IOException("end of file");
    }
    const std::int32_t count = list.count;
    std::vector<std::int32_t> identifiers;
    std::vector<std::string> shortNames;
    std::vector<std::string> longNames;
    for (const DeviceEvents::MenuItem& item : list.items) {
        identifiers.push_back(static_cast<signed char>(item.identifier));
        shortNames.push_back(item.shortName);
        longNames.push_back(item.longName);
    }
    if (!attributeHandler_) {
        return;
    }
    if (right) {
        attributeHandler_->handleRightMenuList(count, identifiers.data(), longNames.data(),
                                               shortNames.data());
    } else {
        attributeHandler_->handleLeftMenuList(count, identifiers.data(), longNames.data(),
                                              shortNames.data());
    }
}

void Device30ReaderHandler::handleEventRIGHT_MENU_LIST(const Bytes&, const Bytes& body,
                                                       std::int32_t, std::int32_t) {
    handleMenuList(body, true);
}

void Device30ReaderHandler::handleEventLEFT_MENU_LIST(const Bytes&, const Bytes& body, std::int32_t,
                                                      std::int32_t) {
    handleMenuList(body, false);
}

void Device30ReaderHandler::handleEventPAGE_TABLE(const Bytes&, const Bytes& body, std::int32_t) {
    InkInputStream in(body, 0);
    in.skipBytes(8);
    const std::int32_t flag = in.readUnsignedByte();
    const Bytes table = in.read(pageTableLength);
    if (table.length() < pageTableLength) {
        throw FileFormatException("page table too short");
    }
    std::copy_n(reinterpret_cast<const unsigned char*>(table.data()), pageTableLength,
                pageTable_.begin());
    hasPageTable_ = true;
    if (attributeHandler_) {
        attributeHandler_->handlePageTable(pageTable_.data(), flag);
    }
}

void Device30ReaderHandler::handleEventERASE_PAGE(const Bytes&, const Bytes& body, std::int32_t) {
    InkInputStream in(body, 0);
    const std::int64_t time = in.readDeviceTime(longTimes_);
    const std::int32_t number = DeviceEvents::checkedPageNumber(in.readInt());
    if (attributeHandler_) {
        attributeHandler_->handlePageErase(time, number - 1);
    }
    for (std::int32_t i = currentPage_.scribbleCount() - 1; i >= 0; --i) {
        currentPage_.deleteScribbleAt(i);
    }
}

bool Device30ReaderHandler::handleUnknownEvent(const Bytes& header, std::int32_t offset) {
    throw FileFormatException(
        std::string("Unhandled DeviceFormat Event: ") + header[4] + " at offset 0x" + hex(offset),
        pageSet_);
}

bool Device30ReaderHandler::handleFileFormatException(FileFormatException&, std::int64_t) {
    return true;
}

void Device30ReaderHandler::handleIOException(const IOException& exception, std::int64_t) {
    throw FileFormatException("IO error: " + exception.getMessage(), pageSet_);
}

void Device30ReaderHandler::handleEndOfFile() {
    if (!errors_.empty()) {
        throw FileFormatException(errors_, pageSet_);
    }
}

}  // namespace Lumora
