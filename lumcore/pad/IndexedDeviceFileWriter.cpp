/*
 * Appends uploaded device events to a pad file, and hides or restores ink already stored in it,
 * rewriting the index after each change. The constructor loads the index into a block list and
 * per-page records, whose blocks are chained in index order. Appending and hiding both end in
 * appendData, which serialises that state and writes it, through a rollback journal when the pad
 * has a path and straight into the stream otherwise. New bytes start where the old index starts,
 * and the header's index offset is switched last. Hiding removes no events: it queues one-byte
 * patches in pendingPatches_ that travel with the next index write.
 */
#include "lumcore/pad/IndexedDeviceFileWriter.h"

#include <algorithm>
#include <climits>
#include <istream>
#include <optional>
#include <system_error>

#include "lumcore/base/Exception.h"
#include "lumcore/base/InkArray.h"
#include "lumcore/device/Device20EventReader.h"
#include "lumcore/device/DeviceEvents.h"
#include "lumcore/io/BytesStream.h"
#include "lumcore/io/InkInputStream.h"
#include "lumcore/io/InkOutputStream.h"
#include "lumcore/model/Page.h"
#include "lumcore/model/Scribble.h"
#include "lumcore/pad/AppendBuffer.h"
#include "lumcore/pad/FileAppender.h"
#include "lumcore/pad/PadLayout.h"
#include "lumcore/pad/ScribbleFinder.h"
#include "lumcore/pad/ScribbleHider.h"
#include "platform/fs/RollbackJournal.h"

namespace Lumora {

namespace {

using PadLayout::headerLength;

}  // namespace

IndexedDeviceFileWriter::AppendHandler::~AppendHandler() = default;
IndexedDeviceFileWriter::PageInfo::~PageInfo() = default;

// The result points into the table itself, so it must not be kept across an insert. Null means
// that no item has the name.
const IndexedDeviceFileWriter::MenuItem* IndexedDeviceFileWriter::MenuTable::find(
    const std::string& name) const {
    const auto it = std::find_if(items_.begin(), items_.end(),
                                 [&](const MenuItem& item) { return item.name == name; });
    return it == items_.end() ? nullptr : &*it;
}

// Insert keeps names unique but not identifiers; when several items share one, the earliest in the
// table is found.
const IndexedDeviceFileWriter::MenuItem* IndexedDeviceFileWriter::MenuTable::findIdentifier(
    std::int32_t identifier) const {
    const auto it = std::find_if(items_.begin(), items_.end(), [&](const MenuItem& item) {
        return item.identifier == identifier;
    });
    return it == items_.end() ? nullptr : &*it;
}

// Adds an item, or updates the one that already has the name without moving it. Inserting "Send"
// with 3 and later "Send" with 7 leaves a single item whose identifier is 7.
void IndexedDeviceFileWriter::MenuTable::insert(const std::string& name, std::int32_t identifier,
                                                const std::string& text) {
    for (MenuItem& item : items_) {
        if (item.name == name) {
            item.identifier = identifier;
            item.text = text;
            return;
        }
    }
    items_.push_back({name, identifier, text});
}

// Opens a pad or starts a new one in an empty, unnamed stream. An empty path means that the stream
// has no file a journal could work on. The geometry passed in is only a default: an index that
// stores its own replaces it.
IndexedDeviceFileWriter::IndexedDeviceFileWriter(std::iostream& stream, float pageWidth,
                                                 float pageHeight, std::int32_t xAdjust,
                                                 std::int32_t yAdjust,
                                                 std::filesystem::path padPath)
    : stream_(stream),
      padPath_(std::move(padPath)),
      pageWidth_(pageWidth),
      pageHeight_(pageHeight),
      xAdjust_(xAdjust),
      yAdjust_(yAdjust),
      pageTable_(99) {
    // Recovery has to come before the first look at the stream, because it may change the file,
    // and with it both the size and the index read below.
    if (!padPath_.empty()) {
        try {
            zoq::platform::RollbackJournal::recover(padPath_);
        } catch (const std::exception& e) {
            throw IOException(std::string("Cannot recover the pad: ") + e.what());
        }
    }
    stream_.clear();
    stream_.seekg(0, std::ios::end);
    const std::streamoff size = stream_.tellg();
    if (size == 0) {
        // A pad file is made whole, its header written before it takes its
        // name, so a named one that is empty lost its bytes: filling it
        // anew would bury what a repair could bring back.
        if (!padPath_.empty()) {
            throw PadDamagedException(PadIndex::Damage{0, "the file is empty"});
        }
        // A new pad: the header alone, with no index yet.
        stream_.clear();
        // With no index in place yet, the index offset is set right behind the header, so the
        // first events appended land there.
        const auto& header = PadLayout::newPadHeader;
        if (!writeAt(0, header.data(), header.size())) {
            throw IOException("Cannot write the pad header");
        }
        indexOffset_ = headerLength;
        return;
    }
    readIndex();
    processHeader();
}

IndexedDeviceFileWriter::~IndexedDeviceFileWriter() = default;

namespace {

// Reads up to n bytes and shortens the result to what was really there, so a read past the end
// gives fewer bytes, not an error. Callers that need the full length must compare it. The final
// clear drops the end-of-file state, which would otherwise make the next operation on the shared
// stream fail.
Bytes readAt(std::iostream& stream, std::int64_t offset, std::uint32_t n) {
    stream.clear();
    stream.seekg(offset);
    Bytes bytes(n);
    stream.read(bytes.data(), n);
    bytes.setLength(static_cast<std::uint32_t>(std::max<std::streamsize>(0, stream.gcount())));
    stream.clear();
    return bytes;
}

}  // namespace

// Rebuilds the in-memory state from the stored index: offsets, geometry, the block list and one
// record for each page that has blocks. Anything less than a complete index throws, except a pad
// that has none yet, which keeps the constructor's geometry.
void IndexedDeviceFileWriter::readIndex() {
    stream_.clear();
    stream_.seekg(0, std::ios::end);
    const std::int64_t size = stream_.tellg();
    const PadIndex index = PadIndex::parse(
        [this](std::int64_t offset, std::uint32_t count) { return readAt(stream_, offset, count); },
        size);
    // This test comes first because a file that is no pad also carries damage, and would otherwise
    // be reported as a damaged index.
    if (index.found() == PadIndex::Found::notAPad) {
        throw PadDamagedException("Not an IndexedDeviceFile", *index.damage());
    }
    // A partial index must never be taken for the whole one: its rewrite
    // would drop the missing blocks.
    if (index.damage()) {
        throw PadDamagedException("Damaged IndexedDeviceFile index", *index.damage());
    }
    if (index.found() == PadIndex::Found::noIndex) {
        indexOffset_ = headerLength;
        return;
    }
    indexOffset_ = index.indexOffset();
    for (std::size_t i = 0; i < storedOffsets_.size(); ++i) {
        storedOffsets_[i] = index.storedOffset(static_cast<PadLayout::StoredEvent>(i));
    }
    if (index.hasGeometry()) {
        pageWidth_ = index.pageWidth();
        pageHeight_ = index.pageHeight();
        xAdjust_ = index.xAdjust();
        yAdjust_ = index.yAdjust();
    }
    for (const PadIndex::Entry& entry : index.entries()) {
        auto block = makeHandle<IndexedDeviceFileBlock>(entry.page, entry.rightMenuID, entry.time,
                                                        entry.offset, entry.length);
        blocks_.add(block);
        // Page numbers may skip, so the gaps are filled with empty handles. With two records
        // present, an entry for page 4 adds slots 2, 3 and 4, and only slot 4 gets a record below.
        // Code that goes through pageRecords_ must expect the empty ones.
        while (pageRecords_.size() <= entry.page) {
            pageRecords_.add(Handle<PageInfo>());
        }
        Handle<PageInfo> record = pageRecords_.at(entry.page);
        if (!record) {
            // Only the first entry of a page has to bring the page's record; later entries just
            // join the chain. writeIndex keeps the same rule when it writes.
            if (!entry.record) {
                throw PadDamagedException("Damaged IndexedDeviceFile index",
                                          {entry.offset, "a page without its record"});
            }
            record = makeHandle<PageInfo>();
            record->time = entry.record->time;
            record->pageID = entry.record->pageID;
            record->hiddenRegions = entry.record->hiddenRegions;
            pageRecords_.setAt(record, entry.page);
        }
        // Blocks are chained in the order of the index entries. The scribble searches and the
        // hiding walks follow this chain, and scribble indexes are counted along it.
        if (record->lastBlock) {
            record->lastBlock->next = block;
        } else {
            record->firstBlock = block;
        }
        record->lastBlock = block;
    }
    indexLength_ = index.indexLength();
}

// Picks up what the index only points at: the event format, both menus and the page table. The
// format must be settled first, since it decides whether the times in the other events take 8 or 6
// bytes.
void IndexedDeviceFileWriter::processHeader() {
    if (storedOffsets_[start3Event] != -1) {
        // A stored offset points at an event's payload, behind four lead bytes and the type byte.
        // Going back 5 reaches the lead, whose last byte is 3 for format 3. For a payload at 205
        // the lead is read at 200 to 203 and the type sits at 204.
        const Bytes prefix = readAt(stream_, storedOffsets_[start3Event] - 5, 4);
        format3_ = prefix.length() == 4 && prefix[3] == 3;
    }
    readMenuList(storedOffsets_[rightMenuListEvent], rightMenu_);
    readMenuList(storedOffsets_[leftMenuListEvent], leftMenu_);
    if (storedOffsets_[pageTableEvent] != -1) {
        // The table follows the time and one more byte: 9 bytes into the payload in format 3, 7
        // otherwise. A short read leaves the pageTable_ made by the constructor in place.
        const std::uint32_t skip = (format3_ ? 8 : 6) + 1;
        const Bytes table = readAt(stream_, storedOffsets_[pageTableEvent] + skip, 99);
        if (table.length() == 99) {
            pageTable_ = table;
        }
    }
}

// Loads one menu list; an offset of -1 means that the pad has stored none. Items cut off by the
// end of the data are left out, and a repeated long name overwrites the earlier item.
void IndexedDeviceFileWriter::readMenuList(std::int32_t offset, MenuTable& table) {
    if (offset == -1) {
        return;
    }
    const std::uint32_t timeLength = format3_ ? 8 : 6;
    // The longest list a count byte allows; the parse stops at the count.
    const std::uint32_t longest = timeLength + 1 + 127 * DeviceEvents::menuItemLength;
    const DeviceEvents::MenuList list =
        DeviceEvents::readMenuList(readAt(stream_, offset, longest), timeLength);
    for (const DeviceEvents::MenuItem& item : list.items) {
        if (item.whole) {
            table.insert(item.longName, item.identifier, item.shortName);
        }
    }
}

// Parses an upload, places its events behind those already stored and finishes with a new index.
// An upload of zero bytes is accepted and still rewrites the index, while one of 1 to 3 bytes is
// refused before anything is written. Returns the latest time the appender has seen.
std::int64_t IndexedDeviceFileWriter::append(std::istream& upload, AppendHandler* handler) {
    char lead[4] = {};
    upload.read(lead, 4);
    const std::streamsize got = upload.gcount();
    if (got != 0 && got != 4) {
        throw IOException("Unexpected end of upload");
    }
    // The fourth byte selects the format: 3 means format 3, and any other value is handled as
    // format 2.
    const bool format3 = got == 4 && lead[3] == 3;
    if (got == 4) {
        format3_ = format3;
    }
    // Those four bytes are already consumed, so the event reader's input is given this prefix in
    // their place: zeros and the format just chosen.
    const char prefix[4] = {0, 0, 0, static_cast<char>(format3 ? 3 : 2)};
    // Declared first, so that an upload that fails rolls back what its chunks
    // wrote once everything else is gone.
    Journal journal;
    // Only the journal can take back what was written before an upload turns
    // out truncated; into an unnamed stream the whole upload is collected.
    const std::size_t chunkSize = padPath_.empty() ? AppendBuffer::unlimited : chunkSize_;
    // File offsets are ints.
    const auto limit = static_cast<std::uint64_t>(INT_MAX - indexOffset_);
    // Positions in the buffer count from the old index offset. The first indexLength_ bytes would
    // land on the old index, so they are held back until the end; bytes behind them can be written
    // in chunks while the upload is still being parsed.
    AppendBuffer buffer(static_cast<std::uint32_t>(indexLength_), chunkSize, limit,
                        [&](std::uint64_t position, std::string_view bytes) {
                            writeEvents(journal, position, bytes);
                        });
    FileAppender appender(*this, buffer, format3, indexOffset_, handler);
    if (got == 4) {
        InkInputStream input(upload, prefix, 4);
        Device20EventReader reader(&appender, format3);
        try {
            reader.read(input);
        } catch (const std::system_error& e) {
            throw IOException(std::string("Cannot write the pad: ") + e.what());
        }
    }
    if (!appendData(buffer, journal)) {
        throwIndexWriteError();
    }
    return appender.latestTime();
}

// Serialises the current in-memory state as a complete index. Nothing is carried over from the old
// index bytes, so whatever is missing from the members is missing from the pad afterwards.
void IndexedDeviceFileWriter::writeIndex(BytesStream& buffer) const {
    PadIndex index;
    for (std::size_t i = 0; i < storedOffsets_.size(); ++i) {
        index.setStoredOffset(static_cast<PadLayout::StoredEvent>(i), storedOffsets_[i]);
    }
    index.setGeometry(pageWidth_, pageHeight_, xAdjust_, yAdjust_);
    for (std::int32_t i = 0; i < blocks_.size(); ++i) {
        const Handle<IndexedDeviceFileBlock> block = blocks_.at(i);
        PadIndex::Entry entry{block->page,   block->rightMenuID, block->time,
                              block->offset, block->length,      std::nullopt};
        const Handle<PageInfo> record =
            block->page < pageRecords_.size() ? pageRecords_.at(block->page) : Handle<PageInfo>();
        // The page's record goes with its first block alone, compared by identity. readIndex
        // refuses a page whose first entry has no record, so a page's firstBlock must also be its
        // earliest block in blocks_.
        if (record && record->firstBlock.get() == block.get()) {
            entry.record =
                PadIndex::PageRecord{record->time, record->pageID, record->hiddenRegions};
        }
        index.addEntry(std::move(entry));
    }
    InkOutputStream out(buffer);
    index.write(out);
}

// Reports failure as false whether the stream sets its state bits or is configured to throw, so
// callers have one path to handle. The flush makes buffered write errors show up here and not at a
// later call.
bool IndexedDeviceFileWriter::writeAt(std::int64_t offset, const char* data, std::size_t size) {
    try {
        stream_.clear();
        stream_.seekp(offset);
        stream_.write(data, static_cast<std::streamsize>(size));
        stream_.flush();
        return !stream_.fail();
    } catch (const std::ios_base::failure&) {
        return false;
    }
}

void IndexedDeviceFileWriter::throwIndexWriteError() const {
    if (writeFailure_.empty()) {
        throw IOException("Cannot write the pad index");
    }
    throw IOException("Cannot write the pad index: " + writeFailure_);
}

// Opens the journal once per update; later calls return at once, so the first caller must preserve
// enough for the whole update. The flush comes first because the journal works on the file by path
// and would not see bytes still buffered in the stream.
void IndexedDeviceFileWriter::beginUpdate(Journal& journal, std::uint32_t preserved) {
    if (journal) {
        return;
    }
    stream_.flush();
    journal.emplace(padPath_);
    // The new bytes start at the old index offset: the old index is saved
    // before the first of them is written.
    journal->preserve(static_cast<std::uint64_t>(indexOffset_), preserved);
}

void IndexedDeviceFileWriter::writeEvents(Journal& journal, std::uint64_t position,
                                          std::string_view bytes) {
    // The final index size is unknown while chunks are written, so the entire old index is
    // preserved now, not just the part the last step turns out to overwrite.
    beginUpdate(journal, static_cast<std::uint32_t>(indexLength_));
    journal->write(static_cast<std::uint64_t>(indexOffset_) + position, bytes);
}

// Rewrites the index and applies the pending patches without adding events. The buffer starts
// empty, so the new index goes to the same offset as the old one. Its sink does nothing because an
// unlimited buffer has no chunks to hand out.
bool IndexedDeviceFileWriter::appendData() {
    Journal journal;
    AppendBuffer none(static_cast<std::uint32_t>(indexLength_), AppendBuffer::unlimited, INT_MAX,
                      [](std::uint64_t, std::string_view) {});
    return appendData(none, journal);
}

// Writes the buffered events, the patches and the new index as one update. Returns false on
// failure, with the reason in writeFailure_ when an exception gave one. Offsets and lengths change
// only after success; on failure pendingPatches_ keeps its entries, and the hiding methods clear
// them.
bool IndexedDeviceFileWriter::appendData(AppendBuffer& buffer, Journal& journal) {
    writeFailure_.clear();
    // Taken before the index joins the buffer, since the length of the events alone decides where
    // the new index begins.
    const std::uint64_t dataLength = buffer.length();
    BytesStream index;
    writeIndex(index);
    const Bytes indexBytes = index.getBytes();
    // The sum is made in 64 bits so that it cannot wrap. An index offset of 2000000000 with
    // 100000000 bytes of events and a 60000000 byte index gives 2160000000, above INT_MAX, and is
    // refused. Resetting the journal takes back chunks already written.
    if (static_cast<std::uint64_t>(indexOffset_) + dataLength + indexBytes.length() > INT_MAX) {
        journal.reset();
        return false;
    }
    // With the old index at 1000, 200 bytes long, 500 bytes of events and a new index of 260
    // bytes, the new index starts at 1500. Bytes 1000 to 1199 are the held head and 1200 to 1759
    // go out before it.
    const std::int32_t newOffset = indexOffset_ + static_cast<std::int32_t>(dataLength);
    try {
        buffer.append(indexBytes.data(), indexBytes.length());
        if (padPath_.empty()) {
            if (!writeInPlace(buffer, newOffset)) {
                return false;
            }
        } else {
            writeJournalled(buffer, newOffset, journal);
        }
    } catch (const std::exception& e) {
        writeFailure_ = e.what();
        journal.reset();
        return false;
    }
    pendingPatches_.clear();
    indexOffset_ = newOffset;
    indexLength_ = static_cast<std::int32_t>(indexBytes.length());
    return true;
}

namespace {

// Most significant byte first, as the header stores its index offset: 1500 becomes 00 00 05 DC.
std::array<char, 4> intBytes(std::int32_t value) {
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
            static_cast<char>(value >> 8), static_cast<char>(value)};
}

}  // namespace

// The new events and the part of the new index past the old end go first;
// the old index stays valid until its own bytes are overwritten, and the
// header points at the new index last. The journal takes back every step.
void IndexedDeviceFileWriter::writeJournalled(const AppendBuffer& buffer, std::int32_t newOffset,
                                              Journal& journal) {
    const std::string& head = buffer.held();
    // Does nothing if a chunk already opened the journal. Otherwise only as much of the old index
    // is preserved as the head will overwrite.
    beginUpdate(journal, static_cast<std::uint32_t>(head.size()));
    const auto base = static_cast<std::uint64_t>(indexOffset_);
    if (!buffer.pending().empty()) {
        journal->write(base + buffer.pendingPosition(), buffer.pending());
    }
    for (const auto& [at, bytes] : pendingPatches_) {
        journal->write(static_cast<std::uint64_t>(at), bytes);
    }
    if (!head.empty()) {
        journal->write(base, head);
    }
    const auto offsetBytes = intBytes(newOffset);
    journal->write(4, offsetBytes.data(), offsetBytes.size());
    // Until this commit the update can still be rolled back. A failure in a step above throws to
    // appendData, which resets the journal.
    journal->commit();
}

// The same order on a stream that nothing journals; the overwritten bytes are
// kept so that a failed write can put them back: until the offset moves, the
// header points at the overwritten index.
bool IndexedDeviceFileWriter::writeInPlace(const AppendBuffer& buffer, std::int32_t newOffset) {
    const std::string& head = buffer.held();
    const std::string& tail = buffer.pending();
    // The tail lies behind the end of the old index, where the header leads no reader, so a
    // failure here leaves nothing to put back.
    if (!tail.empty() &&
        !writeAt(indexOffset_ + static_cast<std::int64_t>(buffer.pendingPosition()), tail.data(),
                 tail.size())) {
        return false;
    }
    std::vector<std::pair<std::int64_t, Bytes>> saved;
    const auto restore = [&] {
        // Newest first matters when one byte was patched twice. The second save already holds the
        // patched value, so restoring it before the first save lets the original value win.
        for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
            writeAt(it->first, it->second.data(), it->second.length());
        }
        return false;
    };
    for (const auto& [at, bytes] : pendingPatches_) {
        saved.emplace_back(at, readAt(stream_, at, static_cast<std::uint32_t>(bytes.size())));
        // A byte that could not be read back could not be restored either, so the update stops
        // before overwriting it.
        if (saved.back().second.length() != bytes.size() ||
            !writeAt(at, bytes.data(), bytes.size())) {
            return restore();
        }
    }
    const auto headLength = static_cast<std::uint32_t>(head.size());
    saved.emplace_back(indexOffset_, readAt(stream_, indexOffset_, headLength));
    if (saved.back().second.length() != headLength) {
        return restore();
    }
    const auto offsetBytes = intBytes(newOffset);
    if (!writeAt(indexOffset_, head.data(), head.size()) ||
        !writeAt(4, offsetBytes.data(), offsetBytes.size())) {
        return restore();
    }
    return true;
}

// Matches pages by their 16-byte page ID, not by page number. An ID of another length, or one
// without a record, gives an empty handle, which the callers treat as nothing to do.
Handle<IndexedDeviceFileWriter::PageInfo> IndexedDeviceFileWriter::findPage(
    const Page& page) const {
    const Bytes id = page.getPageID();
    if (id.length() != 16) {
        return {};
    }
    for (std::int32_t i = 0; i < pageRecords_.size(); ++i) {
        Handle<PageInfo> record = pageRecords_.at(i);
        if (record && std::equal(record->pageID.begin(), record->pageID.end(),
                                 reinterpret_cast<const std::uint8_t*>(id.data()))) {
            return record;
        }
    }
    return {};
}

// The stored payload, or empty bytes when the pad has none or it is cut short. The hiding methods
// change nothing without it. The two lengths differ by 2, just as the time fields do: 8 bytes
// against 6.
Bytes IndexedDeviceFileWriter::storedStart3() const {
    const std::int32_t offset = storedOffsets_[start3Event];
    if (offset == -1) {
        return {};
    }
    const std::uint32_t length = format3_ ? 45 : 43;
    Bytes payload = readAt(stream_, offset, length);
    return payload.length() == length ? payload : Bytes();
}

// Feeds the page's blocks to the hider one after another. The done test runs between blocks, so a
// block once begun is read to its end. A block that cannot be read in full throws before any patch
// is queued by commitHiding.
void IndexedDeviceFileWriter::walk(const PageInfo& record, ScribbleHiderBase& hider,
                                   bool (*done)(const ScribbleHiderBase&)) {
    for (Handle<IndexedDeviceFileBlock> block = record.firstBlock; block && !done(hider);
         block = block->next) {
        const Bytes bytes =
            readAt(stream_, block->offset, static_cast<std::uint32_t>(block->length));
        if (bytes.length() != static_cast<std::uint32_t>(block->length)) {
            throw IOException("Cannot read the pad");
        }
        // Must be set before the block is read: commitHiding uses the hider's type byte offsets as
        // file positions, while the reader sees only the block's own bytes.
        hider.setBlockOffset(block->offset);
        InkInputStream input(bytes, 0);
        Device20EventReader reader(&hider, format3_);
        reader.read(input);
    }
}

// Queues the hider's type bytes and writes them together with the index. The caller has already
// changed record.hiddenRegions and passes the earlier list, which is put back if the write fails,
// so that memory and file still agree.
void IndexedDeviceFileWriter::commitHiding(PageInfo& record, const ScribbleHiderBase& hider,
                                           const std::vector<BoundingBox>& oldRegions) {
    for (const auto& typeByte : hider.typeBytes()) {
        pendingPatches_.emplace_back(typeByte.offset, std::string(1, typeByte.value));
    }
    if (!appendData()) {
        pendingPatches_.clear();
        record.hiddenRegions = oldRegions;
        throwIndexWriteError();
    }
}

// Runs one finder through the page's blocks until it has the scribble, and returns the block that
// holds it, or an empty handle. The finder's positions are relative to that block, so callers add
// the block's offset.
Handle<IndexedDeviceFileBlock> IndexedDeviceFileWriter::locate(const PageInfo& record,
                                                               ScribbleFinder& finder) {
    for (Handle<IndexedDeviceFileBlock> block = record.firstBlock; block; block = block->next) {
        const Bytes bytes =
            readAt(stream_, block->offset, static_cast<std::uint32_t>(block->length));
        if (bytes.length() != static_cast<std::uint32_t>(block->length)) {
            throw IOException("Cannot read the pad");
        }
        finder.startBlock();
        InkInputStream input(bytes, 0);
        Device20EventReader reader(&finder, format3_);
        reader.read(input);
        if (finder.found()) {
            return block;
        }
    }
    return {};
}

// Finds the stored strokes of a scribble through its position on the page. Both numbers are -1
// when the scribble is not on the page, the page has no record or no block holds it; record and
// block are then not to be relied on.
std::pair<std::int32_t, std::int32_t> IndexedDeviceFileWriter::findScribble(
    const Page& page, const Scribble& scribble, Handle<PageInfo>& record,
    Handle<IndexedDeviceFileBlock>& block) {
    const std::int32_t index = page.indexOf(scribble);
    if (index >= page.scribbleCount()) {
        return {-1, -1};
    }
    record = findPage(page);
    if (!record) {
        return {-1, -1};
    }
    ScribbleFinder finder(index, format3_);
    block = locate(*record, finder);
    return block ? std::pair{finder.first(), finder.second()} : std::pair{-1, -1};
}

// The same search by page number and scribble index, for callers without a Page. It also gives the
// scribble's time, which is set only when the scribble is found.
std::pair<std::int32_t, std::int32_t> IndexedDeviceFileWriter::findScribble(
    std::int32_t page, std::int32_t scribbleIndex, Handle<PageInfo>& record,
    Handle<IndexedDeviceFileBlock>& block, std::int64_t& time) {
    if (page < 0 || page >= pageRecords_.size() || !(record = pageRecords_.at(page))) {
        return {-1, -1};
    }
    ScribbleFinder finder(scribbleIndex, format3_);
    block = locate(*record, finder);
    if (!block) {
        return {-1, -1};
    }
    time = finder.time();
    return {finder.first(), finder.second()};
}

// Hides the given scribbles and returns the union of their bounds, which is also stored as one
// hidden region. Scribbles that are not on the page or not in the file are skipped; if none is
// left, the pad is not written.
BoundingBox IndexedDeviceFileWriter::hideInk(const Page& page,
                                             const InkArray<Scribble>& scribbles) {
    const Handle<PageInfo> record = findPage(page);
    if (!record || storedStart3().length() == 0) {
        return {};
    }
    BoundingBox result;
    for (std::int32_t i = 0; i < scribbles.size(); ++i) {
        const Scribble scribble = scribbles.at(i);
        const std::int32_t index = page.indexOf(scribble);
        if (index >= page.scribbleCount()) {
            continue;
        }
        ScribbleFinder finder(index, format3_);
        const Handle<IndexedDeviceFileBlock> block = locate(*record, finder);
        if (!block) {
            continue;
        }
        // The type byte is the fifth byte of an event, hence the 4. A block at 5000 with its
        // stroke at 120 is patched at 5124. A second stroke of -1 means that there is just one to
        // patch.
        pendingPatches_.emplace_back(block->offset + finder.firstStroke() + 4,
                                     std::string(1, DeviceEvents::hiddenStroke));
        if (finder.second() != -1) {
            pendingPatches_.emplace_back(block->offset + finder.second() + 4,
                                         std::string(1, DeviceEvents::hiddenStroke));
        }
        const BoundingBox bounds = scribble.bound();
        // A scribble without bounds is still hidden but adds nothing to the region.
        if (!!bounds) {
            result = !result ? bounds : unionOf(result, bounds);
        }
    }
    if (pendingPatches_.empty()) {
        return {};
    }
    const std::vector<BoundingBox> oldRegions = record->hiddenRegions;
    if (!!result) {
        record->hiddenRegions.push_back(result);
    }
    if (!appendData()) {
        pendingPatches_.clear();
        record->hiddenRegions = oldRegions;
        throwIndexWriteError();
    }
    return result;
}

// Hides scribbles by their index on the page. The indexes are sorted in a copy, so the caller may
// pass them in any order. The walk ends early once the hider reports that it is done.
BoundingBox IndexedDeviceFileWriter::hideInk(std::int32_t page,
                                             const std::vector<std::int32_t>& scribbleIndexes) {
    const Handle<PageInfo> record = pageRecords_.at(page);
    const Bytes start3 = storedStart3();
    if (!record || start3.length() == 0 || scribbleIndexes.empty()) {
        return {};
    }
    std::vector<std::int32_t> indexes = scribbleIndexes;
    std::sort(indexes.begin(), indexes.end());
    IndexScribbleHider hider(start3, std::move(indexes), xAdjust_, yAdjust_, format3_);
    walk(*record, hider, [](const ScribbleHiderBase& h) {
        // The cast holds because walk passes the predicate the very hider it was given.
        return static_cast<const IndexScribbleHider&>(h).done();
    });
    if (hider.typeBytes().empty()) {
        return {};
    }
    const std::vector<BoundingBox> oldRegions = record->hiddenRegions;
    if (!!hider.region()) {
        record->hiddenRegions.push_back(hider.region());
    }
    commitHiding(*record, hider, oldRegions);
    return hider.region();
}

// Hides what the hider selects with the box. The box itself becomes the stored region, while the
// return value is the area the hider reports. Later unhiding by box must therefore use the box,
// not the returned area.
BoundingBox IndexedDeviceFileWriter::hideInk(const Page& page, const BoundingBox& box) {
    const Handle<PageInfo> record = findPage(page);
    const Bytes start3 = storedStart3();
    if (!record || start3.length() == 0 || !box) {
        return {};
    }
    BoundingBox result;
    ScribbleHider hider(start3, box, xAdjust_, yAdjust_, format3_, result);
    // No early end here: unlike a list of indexes, a box gives no point after which no more
    // strokes can match.
    walk(*record, hider, [](const ScribbleHiderBase&) { return false; });
    if (!result) {
        return {};
    }
    const std::vector<BoundingBox> oldRegions = record->hiddenRegions;
    record->hiddenRegions.push_back(box);
    commitHiding(*record, hider, oldRegions);
    return result;
}

// Drops one region and lets the unhider restore ink. The kept regions are those overlapping the
// cleared one, handed over so that ink they still cover can be told apart. The index is rewritten
// even when no type byte changes, since the region list has.
BoundingBox IndexedDeviceFileWriter::unhideRegion(PageInfo& record, std::int32_t regionIndex,
                                                  std::vector<BoundingBox> kept) {
    const Bytes start3 = storedStart3();
    if (start3.length() == 0) {
        return {};
    }
    const std::vector<BoundingBox> oldRegions = record.hiddenRegions;
    // Refers to the saved copy, not to the record's list, so the erase below does not invalidate
    // it.
    const BoundingBox& cleared = oldRegions[static_cast<std::size_t>(regionIndex)];
    record.hiddenRegions.erase(record.hiddenRegions.begin() + regionIndex);
    ScribbleUnhider hider(start3, cleared, std::move(kept), xAdjust_, yAdjust_, format3_);
    walk(record, hider, [](const ScribbleHiderBase&) { return false; });
    commitHiding(record, hider, oldRegions);
    return cleared;
}

BoundingBox IndexedDeviceFileWriter::unhideInk(const Page& page, std::int32_t regionIndex) {
    const Handle<PageInfo> record = findPage(page);
    if (!record || regionIndex < 0 ||
        regionIndex >= static_cast<std::int32_t>(record->hiddenRegions.size())) {
        return {};
    }
    const BoundingBox cleared = record->hiddenRegions[static_cast<std::size_t>(regionIndex)];
    std::vector<BoundingBox> kept;
    for (std::size_t i = 0; i < record->hiddenRegions.size(); ++i) {
        if (static_cast<std::int32_t>(i) != regionIndex &&
            intersect(record->hiddenRegions[i], cleared)) {
            kept.push_back(record->hiddenRegions[i]);
        }
    }
    return unhideRegion(*record, regionIndex, std::move(kept));
}

namespace {

// Two separate boxes count as the same when all four edges are exactly equal; there is no
// tolerance, so 1.5 and 1.5001 differ.
bool sameBox(const BoundingBox& a, const BoundingBox& b) {
    return a == b || (!!a && !!b && a.lx() == b.lx() && a.ly() == b.ly() && a.ux() == b.ux() &&
                      a.uy() == b.uy());
}

}  // namespace

// Unhides the first stored region that equals the box; a box that merely overlaps a region matches
// nothing.
BoundingBox IndexedDeviceFileWriter::unhideInk(const Page& page, const BoundingBox& box) {
    const Handle<PageInfo> record = findPage(page);
    if (!record || !box) {
        return {};
    }
    const auto& regions = record->hiddenRegions;
    const auto equal = std::find_if(regions.begin(), regions.end(),
                                    [&](const BoundingBox& r) { return sameBox(r, box); });
    if (equal == regions.end()) {
        return {};
    }
    std::vector<BoundingBox> kept;
    for (auto it = regions.begin(); it != regions.end(); ++it) {
        // Compares positions, not values, so a second stored region with the same edges is still
        // considered for the kept list.
        if (it != equal && intersect(*it, box)) {
            kept.push_back(*it);
        }
    }
    unhideRegion(*record, static_cast<std::int32_t>(equal - regions.begin()), std::move(kept));
    return box;
}

}  // namespace Lumora
