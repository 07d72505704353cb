/*
 * Builds a pad's pages from its index and turns their stored events into ink. readIndexInto parses
 * the index, runs the stored header events through readHeader, and records page size, blocks and
 * damage on the shared information. readPageAt reads one block: it announces a change of page,
 * then a ReaderHandler made for that block puts the scribbles on the page and reports menu choices
 * to the optional attribute handler. interpretPageSet joins both steps and throws for a damaged
 * pad once its pages are read. The index comes first, since block reading uses the time form it
 * sets.
 */
#include "lumcore/pad/IndexedDeviceFileReader.h"

#include <algorithm>
#include <array>
#include <iostream>
#include <limits>
#include <sstream>
#include <vector>

#include "lumcore/base/Exception.h"
#include "lumcore/device/AttributeHandler.h"
#include "lumcore/device/Device20EventHandler.h"
#include "lumcore/device/Device20EventReader.h"
#include "lumcore/device/Device30ReaderHandler.h"
#include "lumcore/device/DeviceEvents.h"
#include "lumcore/device/UploadPageSet.h"
#include "lumcore/io/InkInputStream.h"
#include "lumcore/model/BoundingBox.h"
#include "lumcore/model/Scribble.h"
#include "lumcore/model/Stroke.h"
#include "lumcore/pad/PadLayout.h"
#include "lumcore/pad/PadPage.h"

namespace Lumora {

namespace {

using Information = IndexedDeviceFileInformation;

// The bytes of the stored event at `start`, as long as its code and counts
// say, so that opening a pad reads no block bytes.
Bytes readStoredEvent(const IndexedDeviceFileInformation& info, std::int64_t start,
                      bool longTimes) {
    const std::uint32_t timeLength = longTimes ? 8 : 6;
    // Reaches one byte past the time, where a menu list keeps its item count, so a single read is
    // enough to work out the full length.
    const std::uint32_t head = DeviceEvents::headerLength + timeLength + 1;
    const Bytes first = info.readAt(start, head);
    if (first.length() < DeviceEvents::headerLength) {
        return first;
    }
    const auto code = static_cast<unsigned char>(first[4]);
    std::uint32_t length = head;
    if (code == DeviceEvents::leftMenuList || code == DeviceEvents::rightMenuList) {
        if (first.length() == head) {
            // The count is a signed byte, and a negative one adds no items. With a count of 3 the
            // event is `head` plus three times menuItemLength bytes long.
            const auto count = static_cast<std::int8_t>(first[head - 1]);
            length +=
                DeviceEvents::menuItemLength * static_cast<std::uint32_t>(std::max(0, int{count}));
        }
    } else if (const std::int32_t fixed =
                   DeviceEvents::bodyLength(code, DeviceEvents::Format::device20);
               fixed >= 0) {
        // The fixed body length is that of the 6-byte time, so the long form adds the 2 bytes by
        // which its time is longer. A code without a fixed length keeps `head` as its length.
        length =
            DeviceEvents::headerLength + static_cast<std::uint32_t>(fixed) + (longTimes ? 2 : 0);
    }
    if (length <= first.length()) {
        return Bytes(first.data(), std::min(length, first.length()));
    }
    // Fetches just the part the first read did not bring. Near the end of the file readAt gives
    // less, so the event can come out shorter than `length`.
    return Bytes(first, info.readAt(start + first.length(), length - first.length()));
}

std::string hex(std::int64_t value) {
    std::ostringstream out;
    out << std::hex << value;
    return out.str();
}

// Event bodies start with the time; fixed fields sit two bytes further on in
// the long form.
std::uint32_t longShift(bool longTimes) {
    return longTimes ? 2 : 0;
}

}  // namespace

// Turns the events of one block into scribbles of a page and tells the
// attribute handler about the rest.
class IndexedDeviceFileReader::ReaderHandler : public Device20EventHandlerBase {
public:
    ReaderHandler(Handle<Information> information, Handle<IndexedDeviceFileBlock> block,
                  PageSet* pageSet, const Page& page, std::int32_t pageIndex,
                  PadAttributeHandler* handler, ScribbleLocationNotifier* notifier)
        : information_(std::move(information)),
          block_(std::move(block)),
          pageSet_(pageSet),
          page_(page),
          pageIndex_(pageIndex),
          longTimes_(information_->longTimes()),
          handler_(handler),
          notifier_(notifier) {}

    void handleEventCODE6(const Bytes&, const Bytes& body, std::int32_t) override {
        InkInputStream in(body, longShift(longTimes_));
        // The codec is the information's own, one for the whole file and not one per block, so
        // blocks read through the same information work with the same codec.
        DeviceEvents::readOrientation(in, information_->codec());
    }

    void handleEventSTART3(const Bytes&, const Bytes& body, std::int32_t) override {
        InkInputStream in(body, longShift(longTimes_));
        information_->setPageSize(DeviceEvents::readPageSetup(in, information_->codec()));
    }

    void handleEventSTROKE(const Bytes&, const Bytes& body, std::int32_t offset, std::int32_t,
                           bool hidden) override {
        InkInputStream in(body.data(), body.length(), 0);
        // Not a new empty scribble: a stroke read must cost one value only.
        Scribble scribble = Scribble::nullScribble();
        try {
            scribble = readScribble(in);
        } catch (const IOException& e) {
            // An unreadable stroke is dropped without stopping the block: the handler returns
            // normally, and the message waits in errors_ until handleEndOfFile throws it.
            noteStrokeError(e.getMessage());
            return;
        }
        // The page counts as created by this stroke when it is still empty and its create date
        // equals the stroke's time. The test has to run before the insertion below, which would
        // make the count 1.
        if (page_.scribbleCount() == 0 && page_.getCreateDate() == scribble.getTimestamp() &&
            handler_) {
            handler_->handlePageCreation(tableEntry(), page_, handlerPageSet(), pageIndex_);
        }
        // A hidden stroke may have announced the page above, but it does not go onto the page and
        // is not taken as one of two strokes to be joined.
        if (hidden) {
            return;
        }
        const std::int32_t location = locationOf(offset);
        // After a joining menu choice the first visible stroke is only held back, with its
        // location. The next one finds pending_ filled, joins it and ends the merging, so a third
        // stroke is inserted on its own again.
        if (merging_) {
            if (pending_ == Scribble::nullScribble()) {
                pending_ = scribble;
                pendingLocation_ = location;
                return;
            }
            InkArray<Stroke> strokes = pending_.strokes();
            const InkArray<Stroke> second = scribble.strokes();
            for (std::int32_t i = 0; i < second.size(); ++i) {
                strokes.add(second.at(i));
            }
            // The joined scribble has the first one's strokes followed by the second's, but the
            // time and location of the second. Held at time 100 and joined at time 105, two single
            // strokes become one scribble of two strokes at 105.
            scribble = Scribble(scribble.getTimestamp(), strokes);
            pending_ = Scribble::nullScribble();
            merging_ = false;
        }
        insert(scribble, location);
    }

    void handleEventRIGHT_MENU_ITEM(const Bytes&, const Bytes& body, std::int32_t) override {
        InkInputStream in(body, 0);
        const std::int64_t time = in.readDeviceTime(longTimes_);
        // Sign-extended just as menuList does with its identifiers, so a choice finds its name:
        // byte 200 becomes -56 in both places.
        const std::int32_t item = static_cast<std::int8_t>(in.readByte());
        if (handler_) {
            handler_->handleRightMenuEvent(item, time, handlerPageSet(), pageIndex_);
        }
    }

    void handleEventLEFT_MENU_ITEM(const Bytes&, const Bytes& body, std::int32_t) override {
        InkInputStream in(body, 0);
        const std::int64_t time = in.readDeviceTime(longTimes_);
        const std::int32_t item = static_cast<std::int8_t>(in.readByte());
        in.skipBytes(4);
        if (handler_) {
            handler_->handleLeftMenuEvent(item, time, handlerPageSet(), pageIndex_);
        }
    }

    void handleEventLEFT_MENU_ITEM2(const Bytes& header, const Bytes& body,
                                    std::int32_t offset) override {
        // Set before the choice is reported; the next two visible strokes that can be read will
        // become one scribble.
        merging_ = true;
        handleEventLEFT_MENU_ITEM(header, body, offset);
    }

    void handleEventRIGHT_MENU_LIST(const Bytes&, const Bytes& body, std::int32_t,
                                    std::int32_t) override {
        menuList(body, true);
    }

    void handleEventLEFT_MENU_LIST(const Bytes&, const Bytes& body, std::int32_t,
                                   std::int32_t) override {
        menuList(body, false);
    }

    void handleEventPAGE_TABLE(const Bytes&, const Bytes& body, std::int32_t) override {
        InkInputStream in(body, 0);
        in.readDeviceTime(longTimes_);
        const std::int32_t flag = in.readUnsignedByte();
        // A table cut short by the end of the data reads as "no entry".
        std::array<unsigned char, DeviceEvents::pageTableLength> table{};
        in.read(reinterpret_cast<char*>(table.data()), DeviceEvents::pageTableLength);
        if (handler_) {
            // The pointer leads to a local array, so a handler has to copy whatever it wants to
            // keep after the call.
            handler_->handlePageTable(table.data(), flag);
        }
    }

    void handleEventERASE_PAGE(const Bytes&, const Bytes& body, std::int32_t) override {
        InkInputStream in(body, 0);
        const std::int64_t time = in.readDeviceTime(longTimes_);
        const std::int64_t number = in.readInt();
        if (handler_) {
            // The stored number counts from 1 and the handler's from 0, so 3 is passed on as 2.
            // The subtraction is done in 64 bits and clamped: -2147483648 would otherwise give
            // -2147483649, which does not fit the 32-bit parameter.
            handler_->handlePageErase(time,
                                      static_cast<std::int32_t>(std::max<std::int64_t>(
                                          number - 1, std::numeric_limits<std::int32_t>::min())));
        }
        // From the last to the first, so that a deletion does not shift the scribbles still to go,
        // and each index the notifier hears is the one the scribble had.
        for (std::int32_t i = page_.scribbleCount() - 1; i >= 0; --i) {
            page_.deleteScribbleAt(i);
            if (notifier_) {
                notifier_->notifyDeleted(i);
            }
        }
    }

    bool handleUnknownEvent(const Bytes& header, std::int32_t offset) override {
        throw FileFormatException(std::string("Unhandled DeviceFormat Event: ") + header[4] +
                                      " at offset 0x" + hex(offset),
                                  carriedPageSet());
    }

    bool handleFileFormatException(FileFormatException&, std::int64_t) override { return true; }

    void handleIOException(const IOException& exception, std::int64_t) override {
        throw FileFormatException("IO error: " + exception.getMessage(), carriedPageSet());
    }

    void handleEndOfFile() override {
        // A joining choice whose second stroke never came keeps its first.
        if (pending_ != Scribble::nullScribble()) {
            // Has to come before the errors are thrown below, or a bad stroke elsewhere in the
            // block would cost the held one its place on the page.
            insert(pending_, pendingLocation_);
            pending_ = Scribble::nullScribble();
        }
        // Thrown last and in one exception, so the readable strokes are already on the page and
        // the message has one line for each error noted.
        if (!errors_.empty()) {
            throw FileFormatException(errors_, carriedPageSet());
        }
    }

private:
    Scribble readScribble(InkInputStream& in) {
        bool decodeFailed = false;
        Scribble scribble = Device30ReaderHandler::readStrokeRecord(
            in, longTimes_, information_->codec(), decodeFailed);
        // Unlike a stroke that ends in an IOException, one that failed to decompress is still
        // returned, and goes onto the page with the error noted.
        if (decodeFailed) {
            noteStrokeError("huffman decompression error");
        }
        return scribble;
    }

    void insert(const Scribble& scribble, std::int32_t location) {
        // Taken before the insertion, so it is the end of the page and also the index the new
        // scribble will have, which the notifier is told.
        const std::int32_t index = page_.scribbleCount();
        PadPage(page_).insertScribbleAtLocation(scribble, index, location);
        page_.setModifyDate(scribble.getTimestamp());
        if (notifier_) {
            notifier_->notifyLocation(scribble, index, location);
        }
    }

    void menuList(const Bytes& body, bool right) {
        const DeviceEvents::MenuList list = DeviceEvents::readMenuList(body, longTimes_ ? 8 : 6);
        if (!list.hasCount) {
            // A body without even a count is treated as cut short, while a negative count is a
            // format error; neither adds any names.
            throw IOException("end of file");
        }
        if (list.count < 0) {
            throw FileFormatException("invalid menu list length");
        }
        const std::int32_t count = list.count;
        std::vector<std::int32_t> identifiers;
        std::vector<std::string> shortNames;
        std::vector<std::string> longNames;
        for (const DeviceEvents::MenuItem& item : list.items) {
            // The three vectors are filled in step, so one index gives the identifier, short name
            // and long name of the same item.
            identifiers.push_back(static_cast<std::int8_t>(item.identifier));
            shortNames.push_back(item.shortName);
            longNames.push_back(item.longName);
            if (right) {
                information_->addRightMenuName(identifiers.back(), longNames.back(),
                                               shortNames.back());
            } else {
                information_->addLeftMenuName(identifiers.back(), longNames.back(),
                                              shortNames.back());
            }
        }
        // Names read before the list ended stay known; the handler hears of
        // whole lists only.
        if (!list.allBegun()) {
            throw IOException("end of file");
        }
        if (!handler_) {
            return;
        }
        if (right) {
            // The handler gets the stored count together with arrays that hold just the items
            // read, which is why an incomplete list has to be turned away above. The arrays are
            // local and end with this call.
            handler_->handleRightMenuList(count, identifiers.data(), longNames.data(),
                                          shortNames.data());
        } else {
            handler_->handleLeftMenuList(count, identifiers.data(), longNames.data(),
                                         shortNames.data());
        }
    }

    // Header events are read without a block, and then report 0.
    std::int32_t tableEntry() const { return block_ ? block_->rightMenuID : 0; }

    std::int32_t locationOf(std::int32_t offset) const {
        // Event offsets count from the start of the block's bytes, so an event at 32 in a block at
        // 4096 has location 4128 in the file.
        const std::int64_t base = block_ ? block_->offset : 0;
        return static_cast<std::int32_t>(base + offset);
    }

    // Without a set of its own the handler sees the page at its index in a
    // set of empty pages, made once per block. The pages before it are one
    // shared empty page held sparsely, so that a block costs the same
    // whatever its page number (a set of that many new pages made reading a
    // whole pad quadratic in its pages).
    PageSet& handlerPageSet() {
        if (pageSet_) {
            return *pageSet_;
        }
        if (!temporary_) {
            static const Page emptyPage(PageSize::_letterSize, 0);
            auto value = makeHandle<UploadPageSetValue>(emptyPage);
            // For page index 4 this makes 5 slots, 0 to 4, and the page being read goes into the
            // last one.
            value->openSlots(pageIndex_ + 1, 0);
            value->putPage(pageIndex_, page_);
            temporary_ = std::make_unique<PageSet>(UploadPageSet(value));
        }
        return *temporary_;
    }

    // Lets an exception take along the pages of the caller's set; without a set it carries an
    // empty one.
    PageSet carriedPageSet() const { return pageSet_ ? *pageSet_ : PageSet(); }

    void noteStrokeError(const std::string& message) {
        errors_ += "Stroke " + std::to_string(page_.scribbleCount()) + ", Page " +
                   std::to_string(pageIndex_) + ": " + message + "\n";
    }

    Handle<Information> information_;
    Handle<IndexedDeviceFileBlock> block_;
    PageSet* pageSet_;
    Page page_;
    std::int32_t pageIndex_;
    // Holds a scribble only between the two strokes of a joining choice and is the null scribble
    // otherwise; pendingLocation_ has a meaning only while this is filled.
    Scribble pending_ = Scribble::nullScribble();
    std::int32_t pendingLocation_ = -1;
    bool merging_ = false;
    bool longTimes_;
    PadAttributeHandler* handler_;
    ScribbleLocationNotifier* notifier_;
    std::unique_ptr<PageSet> temporary_;
    std::string errors_;
};

IndexedDeviceFileReader::ScribbleLocationNotifier::~ScribbleLocationNotifier() = default;

IndexedDeviceFileReader::IndexedDeviceFileReader() = default;

IndexedDeviceFileReader::IndexedDeviceFileReader(const std::string& fileName, bool longTimes)
    : information_(makeHandle<Information>(fileName, 0, false)), longTimes_(longTimes) {}

IndexedDeviceFileReader::IndexedDeviceFileReader(Handle<Information> information, bool longTimes)
    : information_(std::move(information)), longTimes_(longTimes) {}

// The copy shares the information through its handle, so blocks and names added by the index read
// of one reader are seen by the other.
IndexedDeviceFileReader::IndexedDeviceFileReader(const IndexedDeviceFileReader& other)
    : FileFormatHandler(),
      information_(other.information_),
      pageSet_(other.pageSet_),
      hasPageSet_(other.hasPageSet_),
      currentPage_(other.currentPage_),
      handler_(other.handler_),
      longTimes_(other.longTimes_) {}

IndexedDeviceFileReader& IndexedDeviceFileReader::operator=(const IndexedDeviceFileReader& other) {
    if (this == &other) {
        return *this;
    }
    information_ = other.information_;
    pageSet_ = other.pageSet_;
    hasPageSet_ = other.hasPageSet_;
    currentPage_ = other.currentPage_;
    handler_ = other.handler_;
    longTimes_ = other.longTimes_;
    return *this;
}

IndexedDeviceFileReader::~IndexedDeviceFileReader() = default;

// The new reader has no information until setup gives it a stream; readIndex called before that
// yields no pages.
FileFormatHandler* IndexedDeviceFileReader::createReader() {
    return new IndexedDeviceFileReader();
}

void IndexedDeviceFileReader::setup(std::istream& stream, Reader&, IOListener*) {
    const char magic[4] = {0x50, 0x61, 0x64, 0x00};
    // The count of 4 says these bytes are already gone from the stream, so file offset 0 is four
    // bytes before its present position. The information keeps a reference to the stream, which
    // must live as long as it does.
    information_ = makeHandle<Information>(stream, magic, 4, 0, false);
}

void IndexedDeviceFileReader::setPageSet(PageSet& pageSet) {
    pageSet_ = pageSet;
    hasPageSet_ = true;
}

void IndexedDeviceFileReader::clearPageSet() {
    pageSet_ = PageSet();
    hasPageSet_ = false;
}

// The result has one page for each number up to the highest in the index. Entries for pages 0 and
// 3 give four pages, with 1 and 2 as blank ones of the pad's page size.
InkArray<PadPage> IndexedDeviceFileReader::readIndex() {
    std::map<std::int32_t, PadPage> present;
    const std::int32_t count = readIndexPages(present);
    InkArray<PadPage> pages(std::max<std::int32_t>(10, count));
    const PageSize size = information_ ? information_->getPageSize() : PageSize::_letterSize;
    for (std::int32_t i = 0; i < count; ++i) {
        const auto found = present.find(i);
        // Each gap gets a page of its own, so that ink added to one stays there.
        pages.add(found != present.end() ? found->second : PadPage(size, 0));
    }
    return pages;
}

std::int32_t IndexedDeviceFileReader::readIndexPages(std::map<std::int32_t, PadPage>& present) {
    present.clear();
    std::int32_t count = 0;
    if (information_) {
        readIndexInto(present, count);
    }
    return count;
}

// Reading keeps what an index read before its damage: the pages made so far,
// and an index offset of -1 that tells the index did not end well. Damage that
// leaves the layout in step is read through.
void IndexedDeviceFileReader::readIndexInto(std::map<std::int32_t, PadPage>& present,
                                            std::int32_t& count) {
    Information& info = *information_;
    const PadIndex index = PadIndex::parse(
        [&info](std::int64_t offset, std::uint32_t count) { return info.readAt(offset, count); },
        info.length());
    // A file that could not be opened has length 0, and what the parse makes of that is not
    // recorded as damage: the pad may simply not have been written yet.
    if (info.opened() && index.damage()) {
        info.setDamage(*index.damage());
    }
    if (index.found() != PadIndex::Found::index) {
        info.setIndex(-1, 0);
        return;
    }
    // Provisional: the length stays 0 while header and entries are read, and the last line of this
    // method sets the final values.
    info.setIndex(index.indexOffset(), 0);
    for (const auto event : {Information::pageSetupEvent, Information::pageTableEvent,
                             Information::leftMenuListEvent, Information::rightMenuListEvent}) {
        // The cast carries the number of one enum over to the other, so both must give their
        // events the same values. readHeader finds its events through these positions, so they are
        // set before it runs.
        info.setHeaderPosition(event,
                               index.storedOffset(static_cast<PadLayout::StoredEvent>(event)));
    }
    if (index.hasStoredOffsets()) {
        // Comes before the geometry, because a stored page setup event sets the page size that a
        // zero width or height below falls back on.
        readHeader();
    }
    try {
        if (index.hasGeometry()) {
            const PageSize known = info.getPageSize();
            // A zero side keeps the known one: with a known size of 600 by 800, an index width of
            // 0 and height of 700 give 600 by 700.
            const float width = index.pageWidth() == 0 ? known.width() : index.pageWidth();
            const float height = index.pageHeight() == 0 ? known.height() : index.pageHeight();
            info.setPageSize(PageSize(width, height));
            info.codec().setOrigin(index.xAdjust(), index.yAdjust());
        }
    } catch (const InkException&) {
        // A page size that is no size ends the index before its first block.
        info.setDamage({std::int64_t{index.indexOffset()} + 20, "no page size"});
        info.setIndex(-1, 0);
        return;
    }
    for (const PadIndex::Entry& entry : index.entries()) {
        const auto block = makeHandle<IndexedDeviceFileBlock>(
            entry.page, entry.rightMenuID, entry.time, entry.offset, entry.length);
        info.addBlock(block);
        // Counts an entry even when no page is made for it: an entry for page 5 raises the count
        // to 6, and readIndex fills the gap with a blank page.
        count = std::max(count, entry.page + 1);
        if (entry.record) {
            const PadIndex::PageRecord& record = *entry.record;
            const Bytes id(reinterpret_cast<const char*>(record.pageID.data()),
                           PadLayout::pageIDLength);
            PadPage page(makeHandle<PadPageValue>(information_, handler_, block, record.time, id,
                                                  id, !info.pageFlag()));
            for (const BoundingBox& region : record.hiddenRegions) {
                page.addHiddenRegion(region);
            }
            // A later record for the same page number replaces the page made before, together with
            // the blocks chained to it.
            present.insert_or_assign(entry.page, page);
        } else if (const auto found = present.find(entry.page); found != present.end()) {
            // An entry without a record continues a page begun earlier. If no page of that number
            // has been made, the block is kept in the information's list but belongs to no page.
            found->second.addBlock(block);
        }
    }
    info.setIndex(index.cut() ? -1 : index.indexOffset(), index.cut() ? 0 : index.indexLength());
}

void IndexedDeviceFileReader::readHeader() {
    Information& info = *information_;
    const std::int32_t setup = info.headerPosition(Information::pageSetupEvent);
    if (setup != -1) {
        // Stored positions point at the event's body, so its header begins headerLength bytes
        // earlier. The time form must be settled here, as the handler built below copies it from
        // the information when it is constructed.
        const Bytes prefix = info.readAt(std::int64_t{setup} - DeviceEvents::headerLength, 4);
        if (prefix.length() == 4) {
            longTimes_ = prefix[3] == 3;
            info.setLongTimes(longTimes_);
        }
    }
    // Header events belong to no page: a stroke among them lands on a page
    // nobody sees.
    ReaderHandler handler(information_, {}, hasPageSet_ ? &pageSet_ : nullptr, Page(), -1, handler_,
                          nullptr);
    Device20EventReader reader(&handler, longTimes_);
    for (const auto event : {Information::pageSetupEvent, Information::pageTableEvent,
                             Information::leftMenuListEvent, Information::rightMenuListEvent}) {
        const std::int32_t position = info.headerPosition(event);
        if (position == -1) {
            continue;
        }
        // Each stored event is read from a stream of its own, so a damaged one does not put the
        // next out of step.
        InkInputStream in(
            readStoredEvent(info, std::int64_t{position} - DeviceEvents::headerLength, longTimes_),
            0);
        try {
            reader.read(in, 1);
        } catch (const FileFormatException&) {
            // A damaged stored event leaves what it would have set unset.
        }
    }
}

void IndexedDeviceFileReader::readPageAt(Page& page, const Handle<IndexedDeviceFileBlock>& block,
                                         ScribbleLocationNotifier* notifier) {
    if (!information_ || !block) {
        return;
    }
    // A length of 0 or less must not reach the unsigned cast. The block then has no bytes, but the
    // steps below still run, so the handler hears of its page all the same.
    const Bytes bytes =
        block->length > 0
            ? information_->readAt(block->offset, static_cast<std::uint32_t>(block->length))
            : Bytes();
    const std::int32_t pageIndex = hasPageSet_ ? pageSet_.indexOf(page) : block->page;
    // currentPage_ outlasts the call, so consecutive blocks of one page are announced once: after
    // some other page, blocks of pages 0, 0, 1, 0 give events for 0, 1 and 0. The event comes
    // before the block's ink.
    if (pageIndex != currentPage_) {
        currentPage_ = pageIndex;
        if (handler_) {
            handler_->handlePageEvent(pageIndex, block->rightMenuID, block->time);
        }
    }
    // Made anew for each block, so a stroke waiting to be joined and the errors noted do not pass
    // from one block to the next.
    ReaderHandler handler(information_, block, hasPageSet_ ? &pageSet_ : nullptr, page,
                          currentPage_, handler_, notifier);
    InkInputStream in(bytes, 0);
    Device20EventReader reader(&handler, information_->longTimes());
    reader.read(in);
}

PageSet IndexedDeviceFileReader::interpretPageSet(AttributeDemarshaller*) {
    const InkArray<PadPage> pages = readIndex();
    PageSet pageSet;
    for (std::int32_t i = 0; i < pages.size(); ++i) {
        PadPage page = pages.at(i);
        page.readFromStorage();
        pageSet.addPage(page);
    }
    // Read as a whole file, a damaged pad is an error, as for a pad page set;
    // the pages before the damage go with it.
    if (information_ && information_->damage()) {
        throw PadDamagedException(*information_->damage(), information_->fileName(), pageSet);
    }
    return pageSet;
}

PageSet IndexedDeviceFileReader::interpretPageSet(AttributeHandler&) {
    // The pages read their own blocks in chain order; without an attribute
    // handler that gives the same ink as a pass in file order, and never
    // reads a block twice into a page that has not been read yet.
    handler_ = nullptr;
    return interpretPageSet(static_cast<AttributeDemarshaller*>(nullptr));
}

Page IndexedDeviceFileReader::interpretPage(AttributeDemarshaller*) {
    throw FileFormatException("IndexedDeviceFileReader only handles PageSet, not Page");
}

}  // namespace Lumora
