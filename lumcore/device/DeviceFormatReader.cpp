#include "lumcore/device/DeviceFormatReader.h"

#include <algorithm>
#include <limits>
#include <string>

#include "lumcore/base/Bytes.h"
#include "lumcore/base/Exception.h"
#include "lumcore/device/AttributeHandler.h"
#include "lumcore/device/DeviceEvents.h"
#include "lumcore/device/HuffmanDeviceCodec.h"
#include "lumcore/io/IOProgress.h"
#include "lumcore/model/Scribble.h"

namespace Lumora {

using namespace DeviceEvents;

namespace {

constexpr bool shortTimes = false;
constexpr std::uint32_t timeLength = 6;

// A count read from the stream; a negative one is damage.
std::int32_t checkedCount(std::int32_t count) {
    if (count < 0) {
        throw FileFormatException("invalid count " + std::to_string(count));
    }
    return count;
}

// Skips n items of the given size; the input ends a skip that is too long.
void skipItems(InkInputStream& input, std::int64_t n, std::int64_t size, std::int64_t extra = 0) {
    const std::int64_t total = n * size + extra;
    input.skipBytes(static_cast<std::uint32_t>(
        std::min<std::int64_t>(total, std::numeric_limits<std::uint32_t>::max())));
}

}  // namespace

DeviceFormatReader::DeviceFormatReader(std::istream& source, const char* prefix,
                                       std::uint32_t prefixLength, IOListener* listener)
    : input_(source, prefix, prefixLength),
      codec_(std::make_unique<HuffmanDeviceCodec>()),
      listener_(listener) {
    codec_->setTransform(true);
}

DeviceFormatReader::~DeviceFormatReader() = default;

PageSet DeviceFormatReader::readPageSet(DeviceFormatAttributeHandler* handler) {
    attributeHandler_ = handler;
    if (attributeHandler_) {
        attributeHandler_->reset();
    }
    pageSet_ = PageSet();
    readUploadEvents(
        input_, pageSet_, [this](unsigned char code) { handleEvent(code); },
        [this](const FileFormatException& e) { errors_ += e.getMessage() + "\n"; });
    if (attributeHandler_) {
        attributeHandler_->postProcess(pageSet_);
    }
    if (!errors_.empty()) {
        throw FileFormatException(errors_, pageSet_);
    }
    return pageSet_;
}

void DeviceFormatReader::handleEvent(unsigned char code) {
    switch (code) {
        case hiddenStroke:
        case stroke:
            return handleStroke();
        case button:
        case bookmark: {
            const Bytes body =
                input_.read(static_cast<std::uint32_t>(bodyLength(code, Format::device0)));
            if (!attributeHandler_) {
                return;
            }
            if (code == button) {
                attributeHandler_->handleButtonEvent(body, pageSet_, currentIndex_);
            } else {
                attributeHandler_->handleBookmarkEvent(body, pageSet_, currentIndex_);
            }
            return;
        }
        case page:
            return handlePage();
        case code6:
            return readOrientation(input_, *codec_);
        case start3:
            pageSize_ = readPageSetup(input_, *codec_);
            return;
        case code56:
        case code59:
        case code60:
        case code62:
            return skipListEvent(code);
        case code63:
            input_.skipBytes(timeLength + 2);
            if (input_.readUnsignedShort() != 0) {
                throw FileFormatException("subfield present");
            }
            return;
        default:
            break;
    }
    if (const std::int32_t length = bodyLength(code, Format::device0); length >= 0) {
        input_.skipBytes(static_cast<std::uint32_t>(length));
        return;
    }
    throw FileFormatException("Unhandled DeviceFormat Event: " + std::to_string(code) + "   0 " +
                                  std::to_string(input_.available()),
                              pageSet_);
}

void DeviceFormatReader::skipListEvent(unsigned char code) {
    input_.skipBytes(timeLength);
    switch (code) {
        case code56:
            return skipItems(input_, checkedCount(input_.readInt()), 16);
        case code59:
            return skipItems(input_, input_.readUnsignedShort(), 1);
        case code60:
            input_.skipBytes(4);
            return skipItems(input_, checkedCount(input_.readInt()), 20, 4);
        default: {
            // Each item reads a count, so the end of the input ends the loop.
            const std::int32_t count = checkedCount(input_.readInt());
            for (std::int32_t i = 0; i < count; ++i) {
                input_.skipBytes(3);
                skipItems(input_, checkedCount(input_.readInt()), 4);
            }
            return;
        }
    }
}

void DeviceFormatReader::handleStroke() {
    const std::int64_t time = input_.readDeviceTime(shortTimes);
    const std::uint16_t length = input_.readUnsignedShort();
    if (length < 4) {
        throw FileFormatException("zero length stroke");
    }
    const Bytes data = input_.read(length - 2u);
    if (data.length() < length - 2u) {
        throw FileFormatException("Stroke point data too short");
    }
    const std::uint16_t pointCount = input_.readUnsignedShort();
    const Stroke stroke = codec_->decodeStroke(data, pointCount, time);
    // This format keeps undecodable points without a report.
    codec_->clearDecodeError();
    const Scribble scribble(time, stroke);
    if (currentPage_.scribbleCount() == 0) {
        // The page is dated by its first stroke, not by its page event.
        Page page(pageSize_, time);
        const std::int32_t at = std::min(currentIndex_, pageSet_.pageCount());
        pageSet_.deletePageAt(at);
        pageSet_.insertPageAt(page, at);
        currentPage_ = page;
    }
    currentPage_.addScribble(scribble);
    currentPage_.setModifyDate(time);
}

void DeviceFormatReader::handlePage() {
    const std::int64_t time = input_.readDeviceTime(shortTimes);
    const std::int32_t number = checkedPageNumber(input_.readInt());
    if (pageSet_.pageCount() < number) {
        // Skipped pages are filled too, so indexes stay page numbers.
        while (pageSet_.pageCount() < number) {
            currentPage_ = Page(pageSize_, time);
            pageSet_.addPage(currentPage_);
        }
    } else {
        currentPage_ = pageSet_.pageAt(number - 1);
    }
    currentIndex_ = number - 1;
    if (listener_) {
        listener_->progress(IOProgress(0, 0));
    }
}

}  // namespace Lumora
