/*
 * Opens a pad together with its page information, a record file holding an end time, filed marks
 * and label index entries by page ID. On first use getPadPageSet() loads that file, reads the pad,
 * drops records of pages that are gone and takes in pages newer than the recorded end time. Later
 * edits only mark records; save() asks the index for the marked pages' bytes and writes them. The
 * page information and the handler that holds the index live in one Reading. Unloading must
 * therefore save first, then drop the page information, then close the page set.
 */
#include "scrivo/notebook/ScrivelloPad.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <unordered_map>

#include "lumcore/base/Exception.h"
#include "lumcore/index/ScribbleAttributeIndex.h"
#include "lumcore/pad/IndexedDeviceFileBlock.h"
#include "lumcore/pad/PadLayout.h"
#include "lumcore/pad/PadPage.h"
#include "platform/log/Log.h"
#include "platform/resources/MessageFormat.h"
#include "platform/resources/Prompter.h"
#include "platform/resources/ResourceLibrary.h"
#include "profile/QVFileSystem.h"
#include "scrivo/notebook/MarrinManager.h"
#include "scrivo/notebook/ScrivelloPadCreator.h"
#include "scrivo/undo/CommandHistory.h"

using Lumora::Bytes;
using Lumora::Handle;

namespace {

constexpr zoq::platform::log::Category kLog{"zoq.scrivo.pads"};

// Message shown by recover(); an English text stands in when the resource is empty.
constexpr unsigned kPageInfoRecoveredString = 2595;
constexpr std::size_t kHeaderKeyLength = 16;
// Text of the exception that PageInfo::write() throws whatever went wrong; the cause itself is
// kept in writeError_, which the callers put into the user's message.
constexpr const char* kWriteError =
    "*****ScrivelloPad::PageInfo::write() Got Exception writing to stream!";

// The end time as milliseconds, big-endian, as the ink library stores times.
Bytes sdkTimeBytes(std::int64_t seconds) {
    // Seconds in, milliseconds out: 5 becomes 5000, which is 0x1388, so the last two bytes are
    // 0x13 and 0x88 and the first six are zero.
    const auto value = static_cast<std::uint64_t>(seconds * 1000);
    Bytes bytes(8);
    for (std::uint32_t i = 0; i < 8; ++i) {
        bytes[i] = static_cast<char>(value >> (56 - 8 * i));
    }
    return bytes;
}

// The bytes of a record after its fixed part. A record no longer than that part gives an empty
// result, so a short record needs no check by the caller.
Bytes tail(const Bytes& record, std::uint32_t from) {
    if (record.length() <= from) {
        return {};
    }
    return Bytes(record.data() + from, record.length() - from);
}

// The pad's page numbers by page ID, as PageSet::indexOf answers them (the
// first page with the ID, else the page count), listed at the first question:
// asking the set for each record made the first opening after an upload
// grow with the square of the pages.
class PageNumbers {
public:
    // Keeps a reference, so the page set must outlive this object; pages added after the first
    // question are not seen. write() makes a new one for each run.
    explicit PageNumbers(const Lumora::PadPageSet& pageSet) : pageSet_(pageSet) {}

    std::int32_t of(const Bytes& pageID) {
        if (!listed_) {
            const Lumora::InkArray<Lumora::Page>& pages = pageSet_.pages();
            numbers_.reserve(static_cast<std::size_t>(pages.size()));
            for (std::int32_t i = 0; i < pages.size(); ++i) {
                // emplace keeps the number already there when an ID comes twice. With pages A, B,
                // A the answer for A is 0, and an ID not in the pad answers 3, the page count.
                numbers_.emplace(keyOf(pages.at(i).getPageID()), i);
            }
            listed_ = true;
        }
        const auto found = numbers_.find(keyOf(pageID));
        return found == numbers_.end() ? pageSet_.pageCount() : found->second;
    }

private:
    static std::string keyOf(const Bytes& id) { return std::string(id.data(), id.length()); }

    const Lumora::PadPageSet& pageSet_;
    std::unordered_map<std::string, std::int32_t> numbers_;
    bool listed_ = false;
};

// The one record under headerKey(). Its bytes are eight of end time followed by the index's own
// header, which is kept as it came and not interpreted here.
class PadPageInfoHeader : public ArrayFileItem {
public:
    using ArrayFileItem::ArrayFileItem;

    std::string getTypeName() const override { return ScrivelloPad::PageInfo::kItemTypeName; }
    void readFrom(const Bytes& record) override {
        std::uint64_t value = 0;
        for (std::uint32_t i = 0; i < 8 && i < record.length(); ++i) {
            value = (value << 8) | static_cast<unsigned char>(record[i]);
        }
        // A record shorter than eight bytes holds no whole time and counts as 0, which makes the
        // pad look unread. Otherwise milliseconds go back to seconds: 5000 gives 5.
        endTime_ = record.length() < 8 ? 0 : static_cast<std::int64_t>(value) / 1000;
        typeMap_ = tail(record, 8);
    }
    Bytes writeTo() override { return Bytes(sdkTimeBytes(endTime_), typeMap_); }

    std::int64_t getEndTime() const { return endTime_; }
    void setEndTime(std::int64_t endTime) {
        // Setting the same time again does not mark the header, so a write without newer ink does
        // not rewrite it for the time alone.
        if (endTime != endTime_) {
            endTime_ = endTime;
            setMustWrite();
        }
    }
    const Bytes& getTypeMap() const { return typeMap_; }
    void setTypeMap(const Bytes& typeMap) {
        typeMap_ = typeMap;
        setMustWrite();
    }

private:
    std::int64_t endTime_ = 0;
    Bytes typeMap_;
};

// The record of one page, under the page's ID: one byte that is 1 for a filed page, then the
// page's index entries as the index delivers them. A filed page with 20 bytes of entries makes a
// record of 21 bytes.
class PadPageInfoItem : public ArrayFileItem {
public:
    using ArrayFileItem::ArrayFileItem;

    std::string getTypeName() const override { return ScrivelloPad::PageInfo::kItemTypeName; }
    void readFrom(const Bytes& record) override {
        // Any value but zero reads as filed; an empty record is an unfiled page without entries.
        filed_ = record.length() > 0 && record[0] != 0;
        entries_ = tail(record, 1);
    }
    Bytes writeTo() override {
        Bytes flag(1);
        flag[0] = filed_ ? 1 : 0;
        return Bytes(flag, entries_);
    }

    bool isFiled() const { return filed_; }
    void setFiled(bool filed) {
        if (filed != filed_) {
            filed_ = filed;
            setMustWrite();
        }
    }
    const Bytes& getEntries() const { return entries_; }
    void setEntries(const Bytes& entries) {
        entries_ = entries;
        setMustWrite();
    }

private:
    bool filed_ = false;
    Bytes entries_;
};

class PageInfoFactory : public ArrayFileItemFactory {
public:
    std::string getTypeName() const override { return ScrivelloPad::PageInfo::kItemTypeName; }
    // Both record classes answer the same type name, so the key alone decides which one is made.
    // asHeader() and asPage() later tell them apart by class.
    Handle<ArrayFileItem> createItem(const Bytes& key) override {
        if (key == ScrivelloPad::PageInfo::headerKey()) {
            return Lumora::makeHandle<PadPageInfoHeader>(key);
        }
        return Lumora::makeHandle<PadPageInfoItem>(key);
    }
};

// One factory serves the files of all pads; it is built at the first call and stays until the
// program ends, so the reference handed to an ArrayFile does not dangle.
PageInfoFactory& pageInfoFactory() {
    static PageInfoFactory factory;
    return factory;
}

PadPageInfoHeader* asHeader(const Handle<ArrayFileItem>& item) {
    return dynamic_cast<PadPageInfoHeader*>(item.get());
}

PadPageInfoItem* asPage(const Handle<ArrayFileItem>& item) {
    return dynamic_cast<PadPageInfoItem*>(item.get());
}

// A page-information file that could not be opened at all: unlike a damaged
// one, it is not moved aside, and the pad is not loaded.
class PageInfoUnopenedException : public Lumora::IOException {
public:
    using Lumora::IOException::IOException;
};

// Whether the user was told of a write that failed since the last that
// worked: a search over every pad of a failing disk asks one click, not one
// a pad. Pads live on the user-interface thread.
bool pageInfoFailureShown = false;

// Logs each failure but prompts only for the first in a row. The flag is lowered again by a write
// that works, in saveChanges() or getPadPageSet().
void tellPageInfoUnwritten(const std::string& location, const std::string& path,
                           const std::string& cause) {
    zoq::platform::log::error(kLog, "ERROR : the page information of ", location,
                              " could not be written to ", path, ": ", cause);
    if (pageInfoFailureShown) {
        return;
    }
    // Raised before the prompt, so that a failure reported while the prompt is still up does not
    // open a second one.
    pageInfoFailureShown = true;
    zoq::platform::prompt(zoq::platform::formatMessage(
        "The page information of %s could not be written to %s (%s). Its labels and "
        "filed pages are kept and written again when the pad is next saved or closed.",
        {location, path, cause}));
}

// The first "#name#n.ppi" beside `path` that does not exist.
std::filesystem::path asideName(const std::filesystem::path& path) {
    const std::string stem = path.stem().string();
    for (int n = 1;; ++n) {
        std::filesystem::path candidate =
            path.parent_path() / ("#" + stem + "#" + std::to_string(n) + ".ppi");
        std::error_code error;
        // A name is taken only when the check itself worked and found nothing. For "work.ppi" the
        // first try is "#work#1.ppi", and if that exists "#work#2.ppi".
        if (!std::filesystem::exists(candidate, error) && !error) {
            return candidate;
        }
    }
}

}  // namespace

// --- PageInfo -------------------------------------------------------------

Bytes ScrivelloPad::PageInfo::headerKey() {
    // The key that sets the header apart from page records. Lookup here and the choice of class in
    // the factory both use it, so the two must keep agreeing.
    return Bytes(kHeaderKeyLength);
}

// Reads the whole file into memory and does not throw for a file that fails to open or load: the
// reason is left in openError_ or damage_, and openPageInfo() decides what follows from it.
ScrivelloPad::PageInfo::PageInfo(const std::string& path)
    : path_(path),
      stream_(path, std::ios::in | std::ios::out | std::ios::binary),
      file_(std::make_unique<ArrayFile>(stream_, pageInfoFactory(), path)) {
    if (!stream_.is_open()) {
        openError_ = std::strerror(errno);
        return;
    }
    try {
        file_->load(true);
    } catch (const std::exception& error) {
        // What could be read stays; the pad moves the file aside rather
        // than write over the rest of it.
        damage_ = error.what();
    }
    // Every record is read: the file is opened again only to be written, so
    // that many read pads hold no open file each.
    stream_.close();
    // Reading may leave end-of-file or error flags on the stream; they must not be taken for a
    // failure of a later write.
    stream_.clear();
    // A newly created file has no header yet. The one added here has end time 0 and is marked, so
    // that it reaches the disk with the first write.
    if (!asHeader(file_->findItem(headerKey()))) {
        auto header = Lumora::makeHandle<PadPageInfoHeader>(headerKey());
        header->setMustWrite();
        file_->addItem(header);
    }
}

ScrivelloPad::PageInfo::~PageInfo() = default;

// Seconds up to which the pad was taken into the page information; 0 without a header, which makes
// all later ink count as new.
std::int64_t ScrivelloPad::PageInfo::getEndTime() const {
    const Handle<ArrayFileItem> item = file_->findItem(headerKey());
    const PadPageInfoHeader* header = asHeader(item);
    return header ? header->getEndTime() : 0;
}

bool ScrivelloPad::PageInfo::isPageFiled(Lumora::Page& page) const {
    const Handle<ArrayFileItem> found = file_->findItem(page.getPageID());
    const PadPageInfoItem* item = asPage(found);
    return item && item->isFiled();
}

// Makes the page's record if it has none. Only memory changes here; the pad's setPageFiled() also
// counts a change, without which save() would skip the write.
void ScrivelloPad::PageInfo::setPageFiled(Lumora::Page& page, bool filed) {
    const Bytes id = page.getPageID();
    Handle<ArrayFileItem> item = file_->findItem(id);
    if (!item) {
        item = Lumora::makeHandle<PadPageInfoItem>(id);
        file_->addItem(item);
    }
    if (PadPageInfoItem* record = asPage(item)) {
        record->setFiled(filed);
    }
}

// Notes that the page's entries are out of date without fetching the new ones. However many labels
// change on a page, write() asks the index for its bytes once.
void ScrivelloPad::PageInfo::markPage(const Bytes& pageID) {
    if (Handle<ArrayFileItem> item = file_->findItem(pageID)) {
        item->setMustWrite();
        return;
    }
    file_->addItem(Lumora::makeHandle<PadPageInfoItem>(pageID));
}

// Removes the records of pages no longer in the pad. The set must have been read whole, since a
// page missing from it loses its filed mark. The header stays, because asPage() answers null for
// it.
void ScrivelloPad::PageInfo::prune(Lumora::PadPageSet& pageSet) {
    std::set<std::string> present;
    for (std::int32_t i = 0; i < pageSet.pageCount(); ++i) {
        const Lumora::PadPage page(pageSet.pageAt(i));
        if (page.getPageIndex() == i) {
            const Bytes id = page.getPageID();
            present.emplace(id.data() ? id.data() : "", id.length());
        }
    }
    // Removing shortens the list: the next record moves into place i.
    for (std::int32_t i = 0; i < file_->getItemCount();) {
        const Handle<ArrayFileItem> item = file_->getItem(i);
        if (asPage(item) && !present.contains(item->key())) {
            file_->removeItem(item->getID());
            continue;
        }
        ++i;
    }
}

// True also when no record is marked but the times differ: recorded 100 against 160 in the pad
// means the header must be written.
bool ScrivelloPad::PageInfo::hasChanges(const Lumora::PadPageSet& pageSet) const {
    return file_->hasChanges() || getEndTime() != pageSet.getEndTime();
}

// Brings the marked records up to date from the index, then saves the file. Pages whose records
// are not marked keep the bytes they have, so the index is not asked for them. On failure it
// throws kWriteError after storing the cause.
void ScrivelloPad::PageInfo::write(Lumora::PadPageSet& pageSet,
                                   const Lumora::ScribbleAttributeIndex& index) {
    const Handle<ArrayFileItem> headerItem = file_->findItem(headerKey());
    PadPageInfoHeader* header = asHeader(headerItem);
    if (header) {
        header->setEndTime(pageSet.getEndTime());
    }
    bool refreshed = false;
    PageNumbers numbers(pageSet);
    for (std::int32_t i = 0; i < file_->getItemCount(); ++i) {
        const Handle<ArrayFileItem> item = file_->getItem(i);
        PadPageInfoItem* record = asPage(item);
        if (!record || !record->mustWrite()) {
            continue;
        }
        const std::int32_t page = numbers.of(item->getID());
        // numbers.of() answers the page count for an ID that is not in the pad; such a record gets
        // empty entries instead of an index lookup out of range.
        record->setEntries(page < pageSet.pageCount() ? index.getEntryBytes(page) : Bytes());
        refreshed = true;
    }
    // The index's header goes with the entries it belongs to, so it is taken anew whenever a
    // record was refreshed, and also when the header itself is due for writing.
    if (header && (refreshed || header->mustWrite())) {
        header->setTypeMap(index.getHeaderBytes());
    }
    try {
        stream_.clear();
        // Opening for reading and writing without truncation keeps the content, so records that
        // are not saved again stay in the file.
        stream_.open(path_, std::ios::in | std::ios::out | std::ios::binary);
        if (!stream_.is_open()) {
            throw Lumora::IOException("cannot be opened: " + std::string(std::strerror(errno)));
        }
        file_->save();
        stream_.close();
        // Buffered bytes may reach the disk only at close, so a full disk can show up here and not
        // in save(). close() reports it through the stream's state.
        if (!stream_) {
            throw Lumora::IOException("cannot be closed");
        }
    } catch (const std::exception& error) {
        // Stored before the stream is reset. Closing and clearing then leave the stream ready for
        // the next attempt to open it.
        writeError_ = error.what();
        stream_.close();
        stream_.clear();
        throw Lumora::IOException(kWriteError);
    }
}

void ScrivelloPad::PageInfo::updateEntryAdded(Handle<Lumora::ScribbleAttributeIndexEntry>&,
                                              const Bytes& pageID) {
    markPage(pageID);
}

void ScrivelloPad::PageInfo::updateEntryDeleted(Handle<Lumora::ScribbleAttributeIndexEntry>&,
                                                std::int32_t, const Bytes& pageID) {
    // An entry may come without a page ID; there is then no record to mark, and an empty key must
    // not make one.
    if (pageID.length() > 0) {
        markPage(pageID);
    }
}

void ScrivelloPad::PageInfo::updateEntryModified(Handle<Lumora::ScribbleAttributeIndexEntry>&,
                                                 const Bytes& pageID) {
    if (pageID.length() > 0) {
        markPage(pageID);
    }
}

Bytes ScrivelloPad::PageInfo::getStoredHeader() {
    const Handle<ArrayFileItem> item = file_->findItem(headerKey());
    const PadPageInfoHeader* header = asHeader(item);
    return header ? header->getTypeMap() : Bytes();
}

// The stored entries are read as a walk: restartStoredEntries(), then getStoredEntries() and
// advanceStoredEntries() for as long as this is true.
bool ScrivelloPad::PageInfo::hasMoreStoredEntries() {
    return cursor_ < file_->getItemCount();
}

Bytes ScrivelloPad::PageInfo::getStoredEntries() {
    const Handle<ArrayFileItem> found = file_->getItem(cursor_);
    const PadPageInfoItem* item = asPage(found);
    return item ? item->getEntries() : Bytes();
}

// Steps over the header wherever it lies among the records, so the walk yields page records only.
void ScrivelloPad::PageInfo::advanceStoredEntries() {
    ++cursor_;
    while (cursor_ < file_->getItemCount() && asHeader(file_->getItem(cursor_))) {
        ++cursor_;
    }
}

void ScrivelloPad::PageInfo::restartStoredEntries() {
    // Starting before the first record lets the advance do the skipping: with the header at 0 the
    // cursor ends at 1, with a page record at 0 it ends at 0.
    cursor_ = -1;
    advanceStoredEntries();
}

// --- ScrivelloPad -----------------------------------------------------------

ScrivelloPad::ScrivelloPad(std::string padFileName, std::string pageInfoPath,
                           std::int32_t padNumber, std::int64_t startTime, std::int64_t endTime,
                           std::int32_t historyCapacity)
    : ArchivePad(std::move(padFileName), padNumber, startTime, endTime),
      historyCapacity_(static_cast<std::uint32_t>(historyCapacity)),
      pageInfoPath_(std::move(pageInfoPath)) {}

// Takes the folder and leaves the path to getPageInfoPath(), which builds it when first asked; the
// pads of one folder can share the string.
ScrivelloPad::ScrivelloPad(std::string padFileName,
                           std::shared_ptr<const std::string> pageInfoFolder,
                           std::int32_t padNumber, std::int64_t startTime, std::int64_t endTime,
                           std::int32_t historyCapacity)
    : ArchivePad(std::move(padFileName), padNumber, startTime, endTime),
      historyCapacity_(static_cast<std::uint32_t>(historyCapacity)),
      pageInfoFolder_(std::move(pageInfoFolder)) {}

ScrivelloPad::~ScrivelloPad() {
    // An exception that left the destructor would end the program, so what saveChanges() does not
    // handle itself is logged here.
    try {
        saveChanges();
    } catch (const std::exception& error) {
        zoq::platform::log::error(kLog, error.what());
    }
    dropPageInfo();
}

const std::string& ScrivelloPad::getPageInfoPath() const {
    if (pageInfoPath_.empty() && pageInfoFolder_) {
        pageInfoPath_ =
            ScrivelloPadCreator::pageInfoPathIn(*pageInfoFolder_, getPadFileName(), getPadNumber());
    }
    return pageInfoPath_;
}

// Null before the pad is first read and after dropPageInfo(). Callers take that as nothing to save
// and no page filed.
ScrivelloPad::PageInfo* ScrivelloPad::getPageInfo() const {
    return reading_ ? reading_->pageInfo.get() : nullptr;
}

ScrivelloPad::Reading& ScrivelloPad::reading() {
    if (!reading_) {
        reading_ = std::make_unique<Reading>();
    }
    return *reading_;
}

CommandHistory* ScrivelloPad::getHistory() {
    if (!history_) {
        history_ = std::make_unique<CommandHistory>(historyCapacity_);
    }
    return history_.get();
}

Lumora::ScribbleAttributeIndex ScrivelloPad::getIndex() {
    // The page set comes first, because opening the pad is what fills the handler's index.
    Lumora::PadPageSet pageSet = getPadPageSet();
    return reading().handler.getIndex(pageSet);
}

// Answers false when there is nothing to write. A failed write throws before setSaved(), so the
// changes still count as unsaved and a later save tries again.
bool ScrivelloPad::save() {
    if (!getPageInfo() || !hasUnsavedChanges()) {
        return false;
    }
    Lumora::PadPageSet pageSet = getPadPageSet();
    // The index first: opening the pad may replace the page information.
    const Lumora::ScribbleAttributeIndex index = reading_->handler.getIndex(pageSet);
    reading_->pageInfo->write(pageSet, index);
    setSaved();
    return true;
}

void ScrivelloPad::saveChanges() {
    const PageInfo* info = getPageInfo();
    // save() looks only at the pad's change count. A difference that is known to the page
    // information alone is turned into a change here, or it would be left out.
    if (info && isOpen() && !hasUnsavedChanges() && info->hasChanges(padPageSet())) {
        addChange();
    }
    try {
        if (save()) {
            // Only a real write ends the run of failures; a save that had nothing to do says
            // nothing about the disk.
            pageInfoFailureShown = false;
        }
    } catch (const Lumora::IOException&) {
        const PageInfo* unwritten = getPageInfo();
        tellPageInfoUnwritten(getLocation(), getPageInfoPath(),
                              unwritten != nullptr ? unwritten->writeError() : std::string());
    }
}

// Loads the page information and hands it to the handler as storage for the index. It throws
// PageInfoUnopenedException when the file cannot be opened and a plain IOException when it is
// damaged; getPadPageSet() recovers only from the latter.
void ScrivelloPad::openPageInfo() {
    const std::string& path = getPageInfoPath();
    if (!QVFileSystem::FileExists(path.c_str())) {
        // The stream opens for reading and writing, which fails for a file that does not exist, so
        // an empty one is made first.
        QVFileSystem::CreateFileA(path.c_str());
    }
    Reading& state = reading();
    state.pageInfo = Lumora::makeHandle<PageInfo>(path);
    if (!state.pageInfo->openError().empty()) {
        const std::string why = state.pageInfo->openError();
        // Without this getPageInfo() would answer an object that was never loaded, and a later
        // save could write through it.
        state.pageInfo = {};
        throw PageInfoUnopenedException("The page information " + path + " of " + getLocation() +
                                        " cannot be opened: " + why);
    }
    if (!state.pageInfo->damage().empty()) {
        throw Lumora::IOException("The page information " + path +
                                  " is damaged: " + state.pageInfo->damage());
    }
    state.handler.readIndex(Handle<Lumora::ScribbleAttributeIndexStorage>(state.pageInfo));
}

// Moves the damaged file aside and starts an empty one. Its end time is 0, so getPadPageSet() then
// reads the pad's pages as new and the labels come back from the ink. The filed marks are not in
// the ink and remain only in the file moved aside.
void ScrivelloPad::recover(const Lumora::IOException& error) {
    dropPageInfo();
    const std::filesystem::path path(getPageInfoPath());
    std::error_code failed;
    std::filesystem::rename(path, asideName(path), failed);
    if (failed) {
        // The file could not be moved, so it is left untouched and the caller gets the original
        // damage, not the failed rename.
        throw error;
    }
    openPageInfo();
    const std::string format = zoq::platform::resourceString(kPageInfoRecoveredString);
    zoq::platform::prompt(zoq::platform::formatMessage(
        format.empty() ? "The page information of %s was damaged and has been rebuilt." : format,
        {getLocation()}));
}

// Returns the open set at once, or opens page information and pad together. The page information
// comes first, because reading the pad works with the handler that holds its index.
Lumora::PadPageSet ScrivelloPad::getPadPageSet() {
    if (isOpen()) {
        return padPageSet();
    }
    Lumora::ScrivelloPadAttributeHandler& handler = reading().handler;
    handler.setRecognizer(MarrinManager::instance().getPadMarrin());
    try {
        openPageInfo();
    } catch (const PageInfoUnopenedException&) {
        throw;
    } catch (const Lumora::IOException& error) {
        recover(error);
    }
    try {
        setPadPageSet(Lumora::PadPageSet(getPadFileName(), 0, &handler, false));
    } catch (const Lumora::PadDamagedException& damage) {
        // As below; the pages before the damage are shown, read-only, until
        // the pad is opened again, and the damage goes to this first reader.
        dropPageInfo();
        setPadPageSet(Lumora::PadPageSet::fromPageSet(damage.pageSet()));
        throw;
    } catch (...) {
        // A pad that cannot be read whole leaves its page information as it
        // is: pruning it against a partial read would lose the filed marks.
        dropPageInfo();
        throw;
    }
    Lumora::PadPageSet pageSet = padPageSet();
    const Lumora::ScribbleAttributeIndex index = handler.getIndex(pageSet);
    PageInfo& info = *reading_->pageInfo;
    info.prune(pageSet);

    // Read before write() moves it on: both the catch-up and the test for new ink compare with the
    // old time.
    const std::int64_t recorded = info.getEndTime();
    if (pageSet.getEndTime() > recorded) {
        // Only pages with label choices add to the index; the rest are read
        // when shown, so that a long upload is neither decoded nor held here.
        pageSet.readPagesSince(recorded, handler);
        const std::int32_t count = pageSet.pageCount();
        for (std::int32_t i = pageSet.nextPageWithBlocks(0); i < count;
             i = pageSet.nextPageWithBlocks(i + 1)) {
            Lumora::PadPage page(pageSet.pageAt(i));
            const Handle<Lumora::IndexedDeviceFileBlock> last = page.getLastBlock();
            // New ink takes a page out of its folder.
            if (last && last->time > recorded) {
                info.setPageFiled(page, false);
            }
        }
        // The pad is read whole whether or not its record is written: what
        // was not written stays marked and goes with the next save.
        try {
            info.write(pageSet, index);
            pageInfoFailureShown = false;
        } catch (const Lumora::IOException&) {
            tellPageInfoUnwritten(getLocation(), getPageInfoPath(), info.writeError());
        }
    }
    return pageSet;
}

// The handler lets go of the storage before the handle is cleared, so the index no longer reports
// edits to page information that the pad has given up. Harmless when nothing was loaded.
void ScrivelloPad::dropPageInfo() {
    if (reading_) {
        reading_->handler.removeStorage();
        reading_->pageInfo = {};
    }
}

// A separate reading of the pad file without a handler: the page information and the set held open
// by this pad are not touched.
Lumora::PadPageSet ScrivelloPad::getAllPages() {
    return Lumora::PadPageSet(getPadFileName(), 0, nullptr, false);
}

void ScrivelloPad::unload() {
    saveChanges();
    dropPageInfo();
    closePadPageSet();
}

void ScrivelloPad::setHistorySize(std::int32_t capacity) {
    // Kept even without a history, since getHistory() creates one later with this capacity.
    historyCapacity_ = static_cast<std::uint32_t>(capacity);
    if (history_) {
        history_->setCapacity(historyCapacity_);
    }
}

void ScrivelloPad::clearHistory() {
    if (history_) {
        history_->clear();
    }
}

bool ScrivelloPad::isPageFiled(std::int32_t pageIndex) {
    Lumora::PadPageSet pageSet = getPadPageSet();
    PageInfo* info = getPageInfo();
    // The page information is null for a pad found damaged, whose pages can be shown all the same;
    // no page of it counts as filed.
    if (!info || pageIndex < 0 || pageIndex >= pageSet.pageCount()) {
        return false;
    }
    Lumora::Page page = pageSet.pageAt(pageIndex);
    return info->isPageFiled(page);
}

void ScrivelloPad::setPageFiled(std::int32_t pageIndex, bool filed) {
    Lumora::PadPageSet pageSet = getPadPageSet();
    PageInfo* info = getPageInfo();
    if (!info || pageIndex < 0 || pageIndex >= pageSet.pageCount()) {
        return;
    }
    Lumora::Page page = pageSet.pageAt(pageIndex);
    info->setPageFiled(page, filed);
    addChange();
}

// Files or unfiles page value_ as flag_ says, and does nothing when the target is gone.
template <>
void SetPageFiledOperation::apply() {
    if (const Handle<ScrivelloPad> pad(target_.get()); pad) {
        // The earlier state is taken before the change, so undo() puts back what was there: filing
        // a page that was already filed leaves it filed after undo.
        saved_ = pad->isPageFiled(value_);
        pad->setPageFiled(value_, flag_);
    }
}

template <>
void SetPageFiledOperation::undo() {
    if (const Handle<ScrivelloPad> pad(target_.get()); pad) {
        pad->setPageFiled(value_, saved_);
    }
}
