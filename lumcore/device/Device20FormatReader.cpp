/*
 * Builds a page set from an uploaded device stream. readPageSet() starts a new set and has
 * readUploadEvents() call handleEvent() with the event codes; the cases there read the bodies from
 * input_ themselves. Page events choose the current slot, strokes fill it and make its page if it
 * has none yet, and createPendingPages() completes the slots left over. Stroke errors collect in
 * errors_ and are thrown at the end together with the finished set, while an optional attribute
 * handler is told of events on the way.
 */
#include "lumcore/device/Device20FormatReader.h"

#include <algorithm>
#include <string>
#include <vector>

#include "lumcore/base/Bytes.h"
#include "lumcore/base/Exception.h"
#include "lumcore/device/AttributeHandler.h"
#include "lumcore/device/DeviceEvents.h"
#include "lumcore/device/HuffmanDeviceCodec.h"
#include "lumcore/device/UploadPageSet.h"
#include "lumcore/io/IOProgress.h"
#include "lumcore/model/Scribble.h"

namespace Lumora {

using namespace DeviceEvents;

namespace {

// Chooses the 6-byte time form, matching the 6 bytes that handlers skip where they don't need the
// time.
constexpr bool shortTimes = false;

}  // namespace

Device20FormatReader::Device20FormatReader(std::istream& source, const char* prefix,
                                           std::uint32_t prefixLength, IOListener* listener)
    : input_(source, prefix, prefixLength),
      codec_(std::make_unique<HuffmanDeviceCodec>()),
      listener_(listener) {
    codec_->setTransform(true);
}

Device20FormatReader::~Device20FormatReader() = default;

// Stands for a slot without a page of its own: comparing a slot's page with it tells whether a
// page must still be made.
const Page& Device20FormatReader::placeholderPage() {
    static const Page placeholder(PageSize::_letterSize, 0);
    return placeholder;
}

PageSet Device20FormatReader::readPageSet(Device20FormatAttributeHandler* handler) {
    attributeHandler_ = handler;
    if (attributeHandler_) {
        attributeHandler_->reset();
    }
    pageEntries_.clear();
    namedSlots_.clear();
    // A new value for each read keeps an earlier returned set apart from this one. pageSet_ is
    // built on upload_, so slots opened through upload_ show up in pageSet_.
    upload_ = makeHandle<UploadPageSetValue>(placeholderPage());
    pageSet_ = UploadPageSet(upload_);
    // Damaged events are skipped without a message.
    readUploadEvents(
        input_, pageSet_, [this](unsigned char code) { handleEvent(code); },
        [](const FileFormatException&) {});
    createPendingPages();
    if (attributeHandler_) {
        attributeHandler_->postProcess(pageSet_);
    }
    if (!errors_.empty()) {
        throw FileFormatException(errors_, pageSet_);
    }
    return pageSet_;
}

// Each case must take its event's whole body from input_, with or without an attribute handler,
// because the next header is expected right behind it.
void Device20FormatReader::handleEvent(unsigned char code) {
    switch (code) {
        case hiddenStroke:
        case stroke:
            return handleStroke();
        case button: {
            const Bytes body = input_.read(11);
            if (attributeHandler_) {
                attributeHandler_->handleButtonEvent(body, pageSet_, currentIndex_);
            }
            return;
        }
        case page:
            return handlePage();
        case code6:
            return readOrientation(input_, *codec_);
        case code13:
            input_.skipBytes(6);
            input_.read(16);
            return;
        case start3:
            pageSize_ = readPageSetup(input_, *codec_);
            return;
        case rightMenuItem:
        case leftMenuItem:
        case leftMenuItem2: {
            const std::int64_t time = input_.readDeviceTime(shortTimes);
            const std::int32_t item = static_cast<std::int8_t>(input_.readByte());
            if (code == rightMenuItem) {
                if (attributeHandler_) {
                    attributeHandler_->handleRightMenuEvent(item, time, pageSet_, currentIndex_);
                }
                return;
            }
            input_.skipBytes(4);
            if (attributeHandler_) {
                attributeHandler_->handleLeftMenuEvent(item, time, pageSet_, currentIndex_);
            }
            return;
        }
        case leftMenuList:
        case rightMenuList:
            return handleMenuList(code == rightMenuList);
        case pageTable:
            return handlePageTable();
        case erasePage:
            return handleErase();
        default:
            break;
    }
    // Other events are stepped over by their known length; a negative one means the code has none,
    // which raises the error below.
    if (const std::int32_t length = bodyLength(code, Format::device20Pull); length >= 0) {
        input_.skipBytes(static_cast<std::uint32_t>(length));
        return;
    }
    throw FileFormatException("Unhandled DeviceFormat Event: " + std::to_string(code) + "   0 " +
                                  std::to_string(input_.available()),
                              pageSet_);
}

// A page that no table covers answers 0, the same as an entry of 0.
std::int32_t Device20FormatReader::pageEntry(std::int32_t index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= pageEntries_.size()) {
        return 0;
    }
    return pageEntries_[static_cast<std::size_t>(index)];
}

Scribble Device20FormatReader::readScribble() {
    const std::int64_t time = input_.readDeviceTime(shortTimes);
    const std::uint16_t length = input_.readUnsignedShort();
    // The length counts the data and the 2-byte point count behind it: 20 means 18 bytes of data.
    // The test must precede the subtraction, since 0 - 2u would wrap to about 4 billion.
    if (length < 4) {
        throw FileFormatException("zero length stroke");
    }
    const Bytes data = input_.read(length - 2u);
    if (data.length() < length - 2u) {
        throw PointDataException("Stroke point data too short");
    }
    const std::uint16_t pointCount = input_.readUnsignedShort();
    const Stroke stroke = codec_->decodeStroke(data, pointCount, time);
    // A decode error does not drop the stroke: it is noted, and whatever was decoded is kept.
    // Clearing it stops the next stroke from being reported too.
    if (codec_->decodeError()) {
        errors_ += "Stroke " + std::to_string(currentPage_.scribbleCount()) + ", Page " +
                   std::to_string(currentIndex_) + ": huffman decompression error\n";
        codec_->clearDecodeError();
    }
    return Scribble(time, stroke);
}

void Device20FormatReader::handleStroke() {
    Scribble scribble = Scribble::nullScribble();
    try {
        // An IOException costs only this stroke: it is noted in errors_, and no page is made for
        // it.
        scribble = readScribble();
    } catch (const IOException& e) {
        errors_ += "Stroke " + std::to_string(currentPage_.scribbleCount()) + ", Page " +
                   std::to_string(currentIndex_) + ": " + e.getMessage() + "\n";
        return;
    }
    // The page is made at the first stroke that could be read, with the page size in force then.
    // It goes into its slot before the handler is called, so the handler finds it in pageSet_.
    if (currentPage_ == placeholderPage()) {
        Page page(pageSize_, scribble.getTimestamp());
        upload_->putPage(currentIndex_, page);
        currentPage_ = page;
        if (attributeHandler_) {
            attributeHandler_->handlePageCreation(pageEntry(currentIndex_), page, pageSet_,
                                                  currentIndex_);
        }
    }
    currentPage_.addScribble(scribble);
    currentPage_.setModifyDate(scribble.getTimestamp());
}

void Device20FormatReader::handlePage() {
    const std::int64_t time = input_.readDeviceTime(shortTimes);
    const std::int32_t number = checkedPageNumber(input_.readInt());
    // Page numbers count from 1 and slots from 0: number 5 selects index 4 and needs 5 slots.
    currentIndex_ = number - 1;
    // Skipped pages are slots too, so indexes stay page numbers; they date
    // from the event that skipped them.
    upload_->openSlots(number, time);
    namedSlots_.insert(currentIndex_);
    currentPage_ = pageSet_.pageAt(currentIndex_);
    if (attributeHandler_) {
        const std::int64_t entry = pageEntry(currentIndex_);
        attributeHandler_->handlePageEvent(currentIndex_, entry, time);
    }
    if (listener_) {
        listener_->progress(IOProgress(0, 0));
    }
}

void Device20FormatReader::handleMenuList(bool right) {
    input_.skipBytes(6);
    const std::int32_t count = static_cast<std::int8_t>(input_.readByte());
    if (count < 0) {
        throw FileFormatException("invalid menu list length");
    }
    std::vector<std::int32_t> identifiers;
    std::vector<std::string> shortNames;
    std::vector<std::string> longNames;
    auto field = [this](std::uint32_t width) {
        const Bytes bytes = input_.read(width);
        return bytes.length() == 0 ? std::string() : std::string(bytes.data(), bytes.length());
    };
    // An item takes 1 + 8 + 16 = 25 bytes, so three items take 75. They are read even without a
    // handler, to bring the stream to the next event.
    for (std::int32_t i = 0; i < count; ++i) {
        identifiers.push_back(static_cast<signed char>(input_.readByte()));
        shortNames.push_back(field(8));
        longNames.push_back(field(16));
    }
    if (!attributeHandler_) {
        return;
    }
    if (right) {
        // The long names go first here, although the stream has the short ones first.
        attributeHandler_->handleRightMenuList(count, identifiers.data(), longNames.data(),
                                               shortNames.data());
    } else {
        attributeHandler_->handleLeftMenuList(count, identifiers.data(), longNames.data(),
                                              shortNames.data());
    }
}

void Device20FormatReader::handlePageTable() {
    input_.skipBytes(6);
    const std::int32_t flag = input_.readUnsignedByte();
    const Bytes table = input_.read(pageTableLength);
    if (table.length() < pageTableLength) {
        throw FileFormatException("page table too short");
    }
    const auto* entries = reinterpret_cast<const unsigned char*>(table.data());
    // Tables add up: the entries of a second one belong to the pages after those of the first.
    pageEntries_.insert(pageEntries_.end(), entries, entries + pageTableLength);
    if (attributeHandler_) {
        attributeHandler_->handlePageTable(entries, flag);
    }
}

void Device20FormatReader::handleErase() {
    const std::int64_t time = input_.readDeviceTime(shortTimes);
    const std::int32_t index = checkedPageNumber(input_.readInt()) - 1;
    // Told before the scribbles go, so the handler can still see them, and also for a page past
    // the end of the set.
    if (attributeHandler_) {
        attributeHandler_->handlePageErase(time, index);
    }
    if (index >= pageSet_.pageCount()) {
        return;
    }
    Page erased = pageSet_.pageAt(index);
    // From the last down, so a deletion does not shift the indexes still to come.
    for (std::int32_t i = erased.scribbleCount() - 1; i >= 0; --i) {
        erased.deleteScribbleAt(i);
    }
}

void Device20FormatReader::createPendingPages() {
    // The handler hears of the slots still pending that the upload names: a
    // page event opened them or a page table covers them. Slots skipped past
    // every table carry nothing of the device's; their pages are made only
    // when asked for, so an upload naming a high page number stays cheap.
    std::vector<std::int32_t> toTell;
    // Without a handler the list stays empty, so the last loop never uses the null pointer.
    if (attributeHandler_) {
        const auto count = static_cast<std::size_t>(pageSet_.pageCount());
        const auto covered = static_cast<std::int32_t>(std::min(pageEntries_.size(), count));
        auto pending = [&](std::int32_t i) {
            if (pageSet_.pageAt(i) == placeholderPage()) {
                toTell.push_back(i);
            }
        };
        for (std::int32_t i = 0; i < covered; ++i) {
            pending(i);
        }
        // Starts behind the covered slots, so none is told twice: with covered 3 and named slots
        // 1, 4 and 7, only 4 and 7 are tested here.
        for (auto i = namedSlots_.lower_bound(covered); i != namedSlots_.end(); ++i) {
            pending(*i);
        }
    }
    upload_->finishReading(pageSize_);
    for (const std::int32_t i : toTell) {
        Page page = pageSet_.pageAt(i);
        attributeHandler_->handlePageCreation(pageEntry(i), page, pageSet_, i);
    }
}

}  // namespace Lumora
