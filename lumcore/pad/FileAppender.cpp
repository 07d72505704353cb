/*
 * Merges an upload into a pad event by event: a handler method checks the body, rewrites menu
 * identifiers where needed and copies the event to the buffer. Page events cut the stream into
 * blocks, strokes and menu items give the open block its content, and the end of the upload closes
 * the last one. The upload's page table must come before right-menu events and before a page the
 * index has no block for; strokes and menu items need an open block. File offsets are baseOffset_
 * plus the buffer's length, so they are taken before the copy that moves it.
 */
#include "lumcore/pad/FileAppender.h"

#include <algorithm>
#include <string>

#include "lumcore/base/Exception.h"
#include "lumcore/device/DeviceEvents.h"
#include "lumcore/io/InkInputStream.h"
#include "lumcore/model/PageID.h"
#include "lumcore/model/PageNumber.h"
#include "lumcore/pad/AppendBuffer.h"

namespace Lumora {

namespace {

constexpr std::int32_t eventHeaderLength = 5;
constexpr std::uint32_t pageTableLength = DeviceEvents::pageTableLength;
constexpr std::uint32_t menuItemLength = DeviceEvents::menuItemLength;

// Cuts the text or fills it with spaces to exactly the width, since list fields have fixed places:
// "ab" at width 4 gets two spaces.
std::string padded(const std::string& text, std::size_t width) {
    std::string out = text.substr(0, width);
    out.resize(width, ' ');
    return out;
}

// The reader hands over what arrived; a body shorter than its layout means the
// upload ended inside the event.
void requireLength(const Bytes& body, std::uint64_t length) {
    if (body.length() < length) {
        throw IOException("Unexpected end of upload");
    }
}

std::int32_t readIntAt(const Bytes& body, std::uint32_t at) {
    InkInputStream in(body, at);
    return in.readInt();
}

}  // namespace

FileAppender::FileAppender(IndexedDeviceFileWriter& writer, AppendBuffer& buffer, bool format3,
                           std::int32_t baseOffset, IndexedDeviceFileWriter::AppendHandler* handler)
    : writer_(writer),
      buffer_(buffer),
      format3_(format3),
      baseOffset_(baseOffset),
      handler_(handler) {
    codec_.setOrigin(writer.xAdjust(), writer.yAdjust());
    // Identifiers the pad already uses map to themselves, which also marks their slots as taken,
    // since 0 means free. Right-menu slots run from 0 to 255 and left-menu slots from 256, so left
    // identifier 5 fills slot 261.
    for (const auto& item : writer.rightMenu().items()) {
        translation_[item.identifier & 0xFF] = static_cast<std::uint8_t>(item.identifier);
    }
    for (const auto& item : writer.leftMenu().items()) {
        translation_[leftHalf + (item.identifier & 0xFF)] =
            static_cast<std::uint8_t>(item.identifier);
    }
}

FileAppender::~FileAppender() = default;

std::int32_t FileAppender::position() const {
    return static_cast<std::int32_t>(buffer_.length());
}

void FileAppender::copy(const Bytes& header, const Bytes& body) {
    buffer_.append(header.data(), header.length());
    buffer_.append(body.data(), body.length());
}

std::int64_t FileAppender::readTime(const Bytes& body) const {
    InkInputStream in(body, 0);
    return in.readDeviceTime(format3_);
}

void FileAppender::noteFirstAndLatest(std::int64_t time) {
    // A time of 0 counts as not set, so the handler hears of a start time at most once, with the
    // first real time.
    if (firstTime_ == 0 && time != 0) {
        firstTime_ = time;
        if (handler_) {
            handler_->handleStartTime(time);
        }
    }
    latestTime_ = std::max(latestTime_, time);
}

void FileAppender::noteTime(std::int64_t time) {
    // The first block of an upload opens with time 0 and takes its time here, from its first
    // stroke or menu item.
    if (currentBlock_ && currentBlock_->time == 0) {
        currentBlock_->time = time;
    }
    noteFirstAndLatest(time);
    blockHasContent_ = true;
}

void FileAppender::endBlock(std::int32_t end) {
    // A block that fails these tests gets no index entry, though its events have already been
    // copied.
    if (!currentBlock_ || !currentPage_ || currentBlock_->time == 0 || !blockHasContent_) {
        return;
    }
    // The block's offset is a file position, while `end` counts the new bytes. With a base of
    // 1000, a block opened at 40 has offset 1040; ended at 100, it is 1000 + 100 - 1040 = 60 bytes
    // long.
    currentBlock_->length = baseOffset_ + end - currentBlock_->offset;
    writer_.blocks_.add(currentBlock_);
    if (currentPage_->lastBlock) {
        currentPage_->lastBlock->next = currentBlock_;
    } else {
        currentPage_->firstBlock = currentBlock_;
    }
    currentPage_->lastBlock = currentBlock_;
}

void FileAppender::reportError(FileFormatException& exception, std::int32_t offset) {
    if (handler_) {
        handler_->handleFormatError(exception, offset);
    }
}

void FileAppender::requireFixedBody(const Bytes& header, const Bytes& body) const {
    const auto code = static_cast<unsigned char>(header[4]);
    const std::int32_t fixed = DeviceEvents::bodyLength(code, DeviceEvents::Format::device20);
    // The length asked for is that of the layout with a 6-byte time; format 3 adds two bytes. A
    // negative result is raised to 0, as the cast would turn it into a huge length.
    requireLength(body, static_cast<std::uint32_t>(std::max(0, fixed)) + (format3_ ? 2u : 0u));
}

void FileAppender::copyFixed(const Bytes& header, const Bytes& body) {
    requireFixedBody(header, body);
    copy(header, body);
}

void FileAppender::handleEventCODE6(const Bytes& header, const Bytes& body, std::int32_t) {
    copyFixed(header, body);
}

void FileAppender::handleEventCODE13(const Bytes& header, const Bytes& body, std::int32_t) {
    copyFixed(header, body);
}

void FileAppender::handleEventCODE14(const Bytes& header, const Bytes& body, std::int32_t) {
    copyFixed(header, body);
}

void FileAppender::handleEventBUTTON(const Bytes& header, const Bytes& body, std::int32_t) {
    copyFixed(header, body);
}

void FileAppender::handleEventCODE53(const Bytes& header, const Bytes& body, std::int32_t) {
    copyFixed(header, body);
}

void FileAppender::handleEventCODE54(const Bytes& header, const Bytes& body, std::int32_t) {
    copyFixed(header, body);
}

void FileAppender::handleEventERASE_PAGE(const Bytes& header, const Bytes& body, std::int32_t) {
    copyFixed(header, body);
}

// Kinds a pad does not keep.
void FileAppender::handleEventCODE5(const Bytes& header, const Bytes& body, std::int32_t) {
    // Checked for a full body, so that an upload cut off here is still noticed, but not copied.
    requireFixedBody(header, body);
}

void FileAppender::handleEventCODE10(const Bytes& header, const Bytes& body, std::int32_t) {
    requireFixedBody(header, body);
}

void FileAppender::handleEventCODE58(const Bytes& header, const Bytes& body, std::int32_t) {
    requireFixedBody(header, body);
}

void FileAppender::handleEventSTART3(const Bytes& header, const Bytes& body, std::int32_t) {
    requireFixedBody(header, body);
    auto& stored = writer_.storedOffsets_[IndexedDeviceFileWriter::start3Event];
    // The value -1 stands for none stored yet. The pad keeps its first event of this kind and
    // drops later ones.
    if (stored != -1) {
        return;
    }
    // Points past the 5-byte header to the body, and must be set before the copy moves the
    // position.
    stored = baseOffset_ + position() + eventHeaderLength;
    copy(header, body);
}

void FileAppender::handleEventPAGE(const Bytes& header, const Bytes& body, std::int32_t offset,
                                   bool) {
    requireFixedBody(header, body);
    const std::int64_t time = readTime(body);
    const std::int32_t number = readIntAt(body, timeLength());
    // A page number outside the one range must not grow the page records.
    if (number < 1 || number > PageNumber::max) {
        FileFormatException e("Invalid page number " + std::to_string(number));
        return reportError(e, offset);
    }
    const std::int32_t page = number - 1;
    Handle<IndexedDeviceFileWriter::PageInfo> record =
        page < writer_.pageRecords_.size() ? writer_.pageRecords_.at(page)
                                           : Handle<IndexedDeviceFileWriter::PageInfo>();
    std::int32_t rightMenuID = 0;
    // The page's last indexed block hands on its right-menu identifier. A page without one looks
    // it up in the upload's table, and a page beyond the end of that table keeps 0.
    if (record && record->lastBlock) {
        rightMenuID = record->lastBlock->rightMenuID;
    } else if (uploadPageTable_.length() == 0) {
        FileFormatException e("Page event before the page table");
        return reportError(e, offset);
    } else if (page < static_cast<std::int32_t>(pageTableLength)) {
        rightMenuID = static_cast<std::int8_t>(uploadPageTable_[static_cast<std::uint32_t>(page)]);
    }
    // Taken before the copy, so that the page event opens the new block and the old block ends
    // just in front of it.
    const std::int32_t at = position();
    copy(header, body);
    // Must be asked before currentBlock_ is replaced below.
    const bool first = !currentBlock_;
    endBlock(at);
    // Fills the gap with empty records, so that a stroke can later set this page's record by
    // index. Page number 5 with two records present adds three.
    while (writer_.pageRecords_.size() < number) {
        writer_.pageRecords_.add(Handle<IndexedDeviceFileWriter::PageInfo>());
    }
    // May be null: a new page gets its record with its first decodable stroke.
    currentPage_ = record;
    const std::int64_t blockTime = first ? 0 : time;
    currentBlock_ =
        makeHandle<IndexedDeviceFileBlock>(page, rightMenuID, blockTime, baseOffset_ + at, 0);
    // The page event itself is not content, so a page that is opened and left again adds no block.
    blockHasContent_ = false;
    if (blockTime != 0) {
        noteFirstAndLatest(blockTime);
    }
}

void FileAppender::handleEventSTROKE(const Bytes& header, const Bytes& body, std::int32_t offset,
                                     std::int32_t length, bool) {
    const std::uint32_t tl = timeLength();
    // `length` counts the stroke data and the 2-byte point count after it. With a 6-byte time and
    // a length of 10, the data fills bytes 8 to 15 and the count bytes 16 and 17, so the body
    // needs 18.
    requireLength(body, tl + 2 + static_cast<std::uint32_t>(length));
    if (!currentBlock_) {
        FileFormatException e("Stroke before the first page event");
        return reportError(e, offset);
    }
    if (length < 2) {
        return;
    }
    const std::int64_t time = readTime(body);
    const Bytes data(body.data() + tl + 2, static_cast<std::uint32_t>(length - 2));
    InkInputStream countField(body, tl + static_cast<std::uint32_t>(length));
    const std::int32_t pointCount = countField.readUnsignedShort();
    codec_.clearDecodeError();
    // A stroke the codec cannot decode is dropped here, before it can create a page record, set a
    // time or reach the buffer.
    if (!codec_.isDecodable(data, pointCount)) {
        return;
    }
    // The page's first decodable stroke creates its record, with a new page ID and the stroke's
    // time. Setting it by index relies on the page event having grown the list.
    if (!currentPage_) {
        currentPage_ = makeHandle<IndexedDeviceFileWriter::PageInfo>();
        currentPage_->time = time;
        generatePageID(currentPage_->pageID.data());
        writer_.pageRecords_.setAt(currentPage_, currentBlock_->page);
    }
    noteTime(time);
    copy(header, body);
}

void FileAppender::menuItem(const Bytes& header, const Bytes& body, std::int32_t offset,
                            bool right) {
    requireFixedBody(header, body);
    if (!currentBlock_) {
        FileFormatException e("Menu item before the first page event");
        return reportError(e, offset);
    }
    if (right && uploadPageTable_.length() == 0) {
        FileFormatException e("Menu item before the page table");
        return reportError(e, offset);
    }
    const std::uint32_t tl = timeLength();
    const std::int64_t time = readTime(body);
    noteTime(time);
    const auto index = static_cast<std::uint8_t>(body[tl]);
    // Left indexes are looked up in the second half, so left index 3 reads slot 259. An index that
    // neither the pad nor a list of this upload has set gives 0.
    const std::uint8_t identifier = translation_[(right ? 0 : leftHalf) + index];
    Bytes patched(body.data(), body.length());
    // Only the identifier byte changes, so the event keeps its length and the offsets after it
    // hold.
    patched[tl] = static_cast<char>(identifier);
    copy(header, patched);
    const std::int32_t page = currentBlock_->page;
    const auto& table = right ? writer_.rightMenu_ : writer_.leftMenu_;
    if (right) {
        currentBlock_->rightMenuID = static_cast<std::int8_t>(identifier);
        // The table has one byte per page, so pages beyond its end keep the identifier in their
        // block alone.
        if (page < static_cast<std::int32_t>(pageTableLength)) {
            uploadPageTable_[static_cast<std::uint32_t>(page)] = static_cast<char>(identifier);
            pageTableChanged_ = true;
        }
    }
    if (!handler_) {
        return;
    }
    // An event whose identifier is not in the table has been copied all the same, but the handler
    // is not told.
    if (const auto* item = table.findIdentifier(identifier)) {
        if (right) {
            handler_->handleRightMenuItem(item->name, page, time);
        } else {
            handler_->handleLeftMenuItem(item->name, page, time);
        }
    }
}

void FileAppender::handleEventRIGHT_MENU_ITEM(const Bytes& header, const Bytes& body,
                                              std::int32_t offset) {
    menuItem(header, body, offset, true);
}

void FileAppender::handleEventLEFT_MENU_ITEM(const Bytes& header, const Bytes& body,
                                             std::int32_t offset) {
    menuItem(header, body, offset, false);
}

void FileAppender::handleEventLEFT_MENU_ITEM2(const Bytes& header, const Bytes& body,
                                              std::int32_t offset) {
    menuItem(header, body, offset, false);
}

// Picks the upload's own index when its slot is free, else the next free one upward, going from
// 255 to 1. With 254 and 255 taken and 1 free, index 254 becomes 1. When no slot is free, the
// index itself comes back.
std::int32_t FileAppender::chooseIdentifier(std::int32_t index, std::int32_t half) const {
    if (translation_[half + index] == 0) {
        return index;
    }
    // At most one lap: an index of 0 is never met again, since the search
    // wraps to 1.
    std::int32_t candidate = index;
    for (int step = 0; step < 255; ++step) {
        candidate = candidate >= 255 ? 1 : candidate + 1;
        if (candidate == index) {
            return index;
        }
        if (translation_[half + candidate] == 0) {
            return candidate;
        }
    }
    return index;
}

// Gives the listed items pad-wide identifiers, stores the list when the pad has none or gained
// items, and for the right menu translates the upload's page table to match.
void FileAppender::menuList(const Bytes& header, const Bytes& body, std::int32_t offset,
                            std::int32_t count, bool right) {
    const std::uint32_t tl = timeLength();
    requireLength(body, tl + 1 + menuItemLength * static_cast<std::uint32_t>(count));
    if (right && uploadPageTable_.length() == 0) {
        FileFormatException e("Menu list before the page table");
        return reportError(e, offset);
    }
    const std::int32_t half = right ? 0 : leftHalf;
    auto& table = right ? writer_.rightMenu_ : writer_.leftMenu_;
    const bool wasEmpty = table.empty();
    bool knownSeen = false;
    bool added = false;
    for (const DeviceEvents::MenuItem& listed : DeviceEvents::readMenuList(body, tl).items) {
        const std::uint8_t index = listed.identifier;
        const std::string& text = listed.shortName;
        const std::string& name = listed.longName;
        // Items are matched by their long name. One that the pad knows as 7 and the upload lists
        // as 3 sets slot 3 to 7, so later menu items with index 3 are rewritten to 7.
        if (const auto* item = table.find(name)) {
            translation_[half + index] = static_cast<std::uint8_t>(item->identifier);
            knownSeen = true;
            continue;
        }
        const std::int32_t identifier = chooseIdentifier(index, half);
        // The index slot serves translation, and the identifier slot is marked as taken. If 3 is
        // in use and 4 is free, a new item listed as 3 gets 4 and both slots hold 4; a new item
        // then listed as 4 moves on to 5, if that is free.
        translation_[half + index] = static_cast<std::uint8_t>(identifier);
        translation_[half + identifier] = static_cast<std::uint8_t>(identifier);
        table.insert(name, identifier, text);
        added = true;
    }
    auto& stored = writer_.storedOffsets_[right ? IndexedDeviceFileWriter::rightMenuListEvent
                                                : IndexedDeviceFileWriter::leftMenuListEvent];
    // A list that brings nothing new is not copied. When items were added, the stored offset moves
    // on to the list written now.
    if (stored == -1 || added) {
        stored = baseOffset_ + position() + eventHeaderLength;
        if (knownSeen || !wasEmpty) {
            // The stored list must name every item under its pad identifier.
            std::string list(body.data(), tl);
            // The count goes into one byte, and 127 is the largest value a signed byte holds. Each
            // item written below takes 1 + 8 + 16 = 25 bytes.
            const auto items = std::min<std::size_t>(table.items().size(), 127);
            list.push_back(static_cast<char>(items));
            for (std::size_t i = 0; i < items; ++i) {
                const auto& item = table.items()[i];
                list.push_back(static_cast<char>(item.identifier));
                list += padded(item.text, 8);
                list += padded(item.name, 16);
            }
            copy(header, Bytes(list.data(), static_cast<std::uint32_t>(list.size())));
        } else {
            copy(header, body);
        }
    }
    if (!right) {
        return;
    }
    // The entries are the upload's own indexes and must become pad identifiers: with slot 3 set to
    // 4, an entry of 3 becomes 4. Entries of 0 are left alone.
    for (std::uint32_t page = 0; page < pageTableLength; ++page) {
        const auto entry = static_cast<std::uint8_t>(uploadPageTable_[page]);
        if (entry != 0) {
            uploadPageTable_[page] = static_cast<char>(translation_[entry]);
            pageTableChanged_ = true;
        }
    }
}

void FileAppender::handleEventRIGHT_MENU_LIST(const Bytes& header, const Bytes& body,
                                              std::int32_t offset, std::int32_t count) {
    menuList(header, body, offset, count, true);
}

void FileAppender::handleEventLEFT_MENU_LIST(const Bytes& header, const Bytes& body,
                                             std::int32_t offset, std::int32_t count) {
    menuList(header, body, offset, count, false);
}

void FileAppender::handleEventPAGE_TABLE(const Bytes& header, const Bytes& body, std::int32_t) {
    const std::uint32_t tl = timeLength();
    requireLength(body, tl + 1 + pageTableLength);
    const auto count = static_cast<std::uint8_t>(body[tl]);
    // Kept even when the pad already has a table, because this upload's page and right-menu events
    // look here and the end of the upload may write it back as a patch.
    uploadPageTable_ = Bytes(body.data() + tl + 1, pageTableLength);
    auto& stored = writer_.storedOffsets_[IndexedDeviceFileWriter::pageTableEvent];
    if (stored == -1) {
        stored = baseOffset_ + position() + eventHeaderLength;
        writer_.pageTable_ = Bytes(body.data() + tl + 1, pageTableLength);
        copy(header, body);
    }
    // Makes room for as many pages as the event counts; the added records stay null until a stroke
    // fills them.
    while (writer_.pageRecords_.size() < count) {
        writer_.pageRecords_.add(Handle<IndexedDeviceFileWriter::PageInfo>());
    }
}

void FileAppender::handleEventCODE83(const Bytes& header, const Bytes& body, std::int32_t) {
    requireFixedBody(header, body);
    // This event is not copied to the pad. With a handler, its time is passed on and may raise
    // latestTime_, but it does not count as the start time.
    if (!handler_) {
        return;
    }
    const std::int64_t time = readTime(body);
    handler_->handleTimeEvent(time);
    latestTime_ = std::max(latestTime_, time);
}

bool FileAppender::handleUnknownEvent(const Bytes& header, std::int32_t offset) {
    // An unknown event is reported and left out of the pad.
    FileFormatException e(std::string("Unhandled DeviceFormat Event: ") + header[4] + "   " +
                          std::to_string(offset));
    reportError(e, offset);
    return true;
}

bool FileAppender::handleFileFormatException(FileFormatException& exception,
                                             std::int64_t position) {
    reportError(exception, static_cast<std::int32_t>(position));
    return true;
}

void FileAppender::handleIOException(const IOException& exception, std::int64_t) {
    // Format errors go to the handler, but an I/O error is thrown on to end the append.
    throw exception;
}

void FileAppender::handleEndOfFile() {
    // No page event follows the last block to close it. This must run before the resets, since
    // endBlock needs both handles.
    endBlock(position());
    currentBlock_.reset();
    currentPage_.reset();
    const std::int32_t stored = writer_.storedOffsets_[IndexedDeviceFileWriter::pageTableEvent];
    // A table first stored by this upload lies in the new events and stays as sent.
    if (!pageTableChanged_ || stored == -1 || stored >= baseOffset_) {
        return;
    }
    // The stored offset points at the event's body, where the time and a count byte come before
    // the entries. With a 6-byte time, a body at 205 has its entries at 205 + 6 + 1 = 212.
    const std::int64_t at = stored + static_cast<std::int32_t>(timeLength()) + 1;
    writer_.pendingPatches_.emplace_back(at, std::string(uploadPageTable_.data(), pageTableLength));
    // Keeps the table in memory equal to what the patch will write.
    writer_.pageTable_ = Bytes(uploadPageTable_.data(), pageTableLength);
}

}  // namespace Lumora
