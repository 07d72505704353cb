/*
 * Keeps page thumbnails as records of one file and gives one back only while the page's
 * modification date equals the stored one. A new picture passes through putRecord() into loaded_
 * and unsaved_; once kSaveBatch records are unsaved, a look-up starts a saver thread. From then
 * until finishSave() joins it, the record file belongs to that thread and new pictures collect in
 * waiting_. Look-ups, puts, flushes and counts therefore go through finishSave() before they touch
 * the records. Nothing is cached until open() has succeeded, and close() drops what is unsaved, so
 * flush() has to come first.
 */
#include "scrivo/views/TNCacheManager.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <list>
#include <mutex>
#include <optional>
#include <sstream>
#include <string_view>
#include <vector>

#include "lumcore/io/BytesStream.h"
#include "lumcore/io/InkInputStream.h"
#include "lumcore/io/InkOutputStream.h"
#include "lumcore/model/Page.h"
#include "platform/bytes/ByteOrder.h"
#include "platform/fs/RollbackJournal.h"
#include "platform/paths/Paths.h"
#include "platform/resources/ResourceLibrary.h"
#include "platform/ui/framework/App.h"
#include "scrivo/shell/CQVImage.h"

namespace {

// The item and its factory both answer this name, so it is kept in one place.
constexpr const char* kTypeName = "TNCacheManager::TNRAItem";
constexpr unsigned kFileNameString = 1017;
// The date takes 8 bytes and the length 4, so the image starts at offset 12.
constexpr std::uint32_t kRecordHeaderSize = 12;  // date and image length

std::filesystem::path defaultCacheFolder() {
    std::filesystem::path folder = zoq::platform::paths::dataRoot() / "Cache";
    std::error_code ec;
    // True only when the folder was created just now: one that already exists keeps its
    // permissions. An error is dropped and the path returned all the same.
    if (std::filesystem::create_directories(folder, ec)) {
        ::chmod(folder.c_str(), 0700);
    }
    return folder;
}

// The explicit length keeps zero bytes inside an ID as part of the key, so two IDs that differ
// only after such a byte stay apart.
std::string thumbnailKey(const Lumora::Bytes& pageId) {
    return pageId.length() == 0 ? std::string() : std::string(pageId.data(), pageId.length());
}

// A blob that cannot be read gives a null image, which getThumbnail() treats as a miss.
QImage unpackThumbnailBlob(std::string_view blob) {
    std::istringstream image{std::string(blob)};
    CQVImage unpacked;
    return unpacked.Read(image) ? unpacked.CreateBitmap() : QImage();
}

// Best effort: errors are dropped, so a file or journal that does not exist is no failure.
void removeFile(const std::filesystem::path& file) {
    std::error_code ec;
    std::filesystem::remove(file, ec);
    // A journal left beside a deleted file would roll its successor back.
    std::filesystem::remove(zoq::platform::RollbackJournal::journalPath(file), ec);
}

// The suffix is added to the whole name ("a.cache" gives "a.cache.lock"), so the lock is a
// separate file that removeFile() leaves in place.
std::filesystem::path lockPath(const std::filesystem::path& file) {
    return std::filesystem::path(file.string() + ".lock");
}

// Caches saving and closing on threads of their own. An open of the same
// file waits for its close; the program's end waits for them all.
class TNBackgroundCloses {
public:
    static TNBackgroundCloses& instance() {
        static TNBackgroundCloses closes;
        return closes;
    }
    // Destroying a std::thread that is still joinable ends the program, so the remaining closes
    // are joined before the list goes.
    ~TNBackgroundCloses() { waitFor({}); }
    TNBackgroundCloses(const TNBackgroundCloses&) = delete;
    TNBackgroundCloses& operator=(const TNBackgroundCloses&) = delete;

    void add(const std::filesystem::path& file, std::thread closing) {
        const std::lock_guard lock(mutex_);
        closing_.push_back({key(file), std::move(closing)});
    }
    // Joins the closes of `file`, or all of them for an empty path.
    void waitFor(const std::filesystem::path& file) {
        std::vector<std::thread> joining;
        {
            const std::string wanted = file.empty() ? std::string() : key(file);
            const std::lock_guard lock(mutex_);
            for (auto it = closing_.begin(); it != closing_.end();) {
                if (wanted.empty() || it->file == wanted) {
                    // The threads are moved out under the mutex and joined after it is released;
                    // otherwise add() would be blocked for as long as a save takes.
                    joining.push_back(std::move(it->thread));
                    it = closing_.erase(it);
                } else {
                    ++it;
                }
            }
        }
        for (std::thread& thread : joining) {
            thread.join();
        }
    }

private:
    TNBackgroundCloses() = default;

    struct Closing {
        std::string file;
        std::thread thread;
    };
    // Makes different spellings of one path compare equal: without links, "/a/b/../c" and "/a/c"
    // both become "/a/c". The weak form also accepts a file that does not exist yet.
    static std::string key(const std::filesystem::path& file) {
        std::error_code ec;
        const std::filesystem::path canonical = std::filesystem::weakly_canonical(file, ec);
        return (ec ? file.lexically_normal() : canonical).string();
    }

    std::mutex mutex_;
    std::list<Closing> closing_;
};

}  // namespace

// --- TNRAItem ---------------------------------------------------------------

std::string TNCacheManager::TNRAItem::getTypeName() const {
    return kTypeName;
}

void TNCacheManager::TNRAItem::readFrom(const Lumora::Bytes& record) {
    // Cleared first, so a record refused below leaves neither a date nor a picture from an earlier
    // read.
    modifyDate_ = 0;
    bitmap_ = QImage();
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(record.data());
    const std::uint32_t length = record.length();
    if (length < kRecordHeaderSize) {
        return;
    }
    Lumora::InkInputStream in(record.data(), length, 0);
    modifyDate_ = in.readSDKTime();
    const std::uint32_t imageLength = zoq::platform::getBe32(bytes + 8);
    // The subtraction cannot wrap, because shorter records have returned above. A record of 100
    // bytes has room for 88 image bytes, so a stated length of 89 is refused; the date already
    // read is kept.
    if (imageLength == 0 || imageLength > length - kRecordHeaderSize) {
        return;
    }
    bitmap_ = unpackThumbnailBlob(std::string_view(record.data() + kRecordHeaderSize, imageLength));
}

Lumora::Bytes TNCacheManager::TNRAItem::writeTo() {
    // A picture put without a blob is packed here at the latest. If packing fails, a length of 0
    // is written, which readFrom() takes as a date without a picture.
    if (packed_.empty() && !bitmap_.isNull()) {
        packed_ = pack(bitmap_);
    }
    Lumora::BytesStream bytes;
    Lumora::InkOutputStream out(bytes);
    out.writeSDKTime(modifyDate_);
    out.writeUnsignedInt(static_cast<std::uint32_t>(packed_.size()));
    out.write(packed_.data(), static_cast<std::uint32_t>(packed_.size()));
    return bytes.getBytes();
}

// Although const, this empties the item, so a call before the item is saved would lose its
// picture. releaseLoaded() tests mustWrite() for that reason.
bool TNCacheManager::TNRAItem::isStale() const {
    modifyDate_ = 0;
    bitmap_ = QImage();
    packed_.clear();
    // clear() alone may keep the buffer, and the aim here is to give the memory back.
    packed_.shrink_to_fit();
    return true;
}

void TNCacheManager::TNRAItem::setThumbnail(std::int64_t modifyDate, QImage bitmap,
                                            std::string packed) {
    modifyDate_ = modifyDate;
    bitmap_ = std::move(bitmap);
    packed_ = std::move(packed);
    setLoaded(true);
}

void TNCacheManager::TNRAItem::releaseBitmap() {
    // The blob has to exist before the picture goes. If packing fails, the record has neither and
    // is later a miss.
    if (packed_.empty() && !bitmap_.isNull()) {
        packed_ = pack(bitmap_);
    }
    bitmap_ = QImage();
}

const QImage& TNCacheManager::TNRAItem::getBitmap() const {
    // The unpacked picture is kept, so a second call costs nothing, but it then occupies memory
    // until releaseBitmap() or isStale() drops it.
    if (bitmap_.isNull() && !packed_.empty()) {
        bitmap_ = unpackThumbnailBlob(packed_);
    }
    return bitmap_;
}

std::string TNCacheManager::TNRAItem::pack(const QImage& bitmap) {
    CQVImage blob;
    if (bitmap.isNull() || !blob.CreateFromBitmap(bitmap)) {
        return {};
    }
    std::ostringstream stream;
    const int written = blob.Write(stream);
    std::string image = std::move(stream).str();
    // A negative count from a failed write is raised to 0, which gives the empty string that
    // stands for "no blob".
    image.resize(static_cast<std::size_t>(std::max(written, 0)));
    return image;
}

std::string TNCacheManager::TNRAItemFactory::getTypeName() const {
    return kTypeName;
}

Lumora::Handle<ArrayFileItem> TNCacheManager::TNRAItemFactory::createItem(
    const Lumora::Bytes& key) {
    return Lumora::makeHandle<TNRAItem>(key);
}

// --- TNCacheManager ---------------------------------------------------------

TNCacheManager::TNCacheManager(const std::string& fileName, int recordLimit, unsigned loadedLimit)
    : fileName_(fileName.empty() ? cacheFilePath({}) : std::filesystem::path(fileName)),
      loadedLimit_(loadedLimit),
      recordLimit_(recordLimit) {}

// Both calls are harmless on a cache that never opened or has already closed: flush() answers
// false and close() clears members that are empty.
TNCacheManager::~TNCacheManager() {
    flush();
    close(false);
}

std::filesystem::path TNCacheManager::cacheFilePath(const std::string& cacheDir) {
    std::string name = zoq::platform::resourceString(kFileNameString);
    // A slash could lead out of the folder, and an absolute name would replace the folder
    // altogether in the join below, so such a name gives way to a fixed one.
    if (name.empty() || name.find('/') != std::string::npos) {
        name = "Thumbnails.cache";
    }
    const std::filesystem::path folder =
        cacheDir.empty() ? defaultCacheFolder() : std::filesystem::path(cacheDir);
    return folder / name;
}

void TNCacheManager::closeInBackground(std::unique_ptr<TNCacheManager> cache) {
    if (cache == nullptr || !cache->isOpen()) {
        return;
    }
    // The trim shows the wait cursor, which only this thread may show; while
    // a batch is being saved the closing thread trims, without it.
    cache->trim();
    cache->inBackground_ = true;
    // Copied now, because the lambda takes the cache over and leaves the pointer here null.
    const std::filesystem::path file = cache->fileName();
    std::thread closing([cache = std::move(cache)]() mutable {
        if (!cache->flush() && !cache->saveError().empty()) {
            std::fprintf(stderr,
                         "The thumbnail cache %s could not be saved (%s): its pictures are "
                         "drawn again when they are next shown.\n",
                         cache->fileName().c_str(), cache->saveError().c_str());
        }
        // Runs the destructor on this thread, so the lock is released before the thread ends.
        // Joining the thread, as open() does, therefore means the lock is free.
        cache.reset();
    });
    TNBackgroundCloses::instance().add(file, std::move(closing));
}

void TNCacheManager::waitForBackgroundCloses() {
    TNBackgroundCloses::instance().waitFor({});
}

bool TNCacheManager::open() {
    // Lets open() be called again on an open cache, which would otherwise still hold the lock it
    // is about to ask for.
    close(false);
    // A cache of this file closing in the background holds its lock until
    // its save is done: wait for it rather than go without a cache.
    TNBackgroundCloses::instance().waitFor(fileName_);
    // Taken before the file is touched: creating, loading and deleting it below all rely on
    // holding the lock.
    lock_ = zoq::platform::ipc::FileLock::acquire(lockPath(fileName_));
    if (!lock_) {
        return false;  // another cache uses the file: leave it alone
    }
    try {
        std::error_code ec;
        if (!std::filesystem::exists(fileName_, ec)) {
            // An in|out stream does not create a missing file, so it is created here. Append mode
            // leaves the content alone if the file has appeared since the test.
            std::ofstream create(fileName_, std::ios::out | std::ios::app | std::ios::binary);
        }
        stream_ = std::make_unique<std::fstream>(fileName_,
                                                 std::ios::in | std::ios::out | std::ios::binary);
        if (!*stream_) {
            throw std::runtime_error("TNCacheManager::open(): cannot open the file");
        }
        recordFile_ = std::make_unique<ArrayFile>(*stream_, factory_, fileName_);
        recordFile_->load(false);
        trim();
        return true;
    } catch (const std::exception&) {
        // Whatever throws after the lock was taken, the trim included, deletes the file, so the
        // next open() starts with a new one.
        close(true);
        return false;
    }
}

void TNCacheManager::close(bool deleteFile) {
    // The saver uses recordFile_, so it must end before anything is released. A failed save makes
    // finishSave() call close(false) itself; that nested call finds no saver left, and it gives up
    // the lock, so the file is then kept even when deleteFile is set.
    finishSave(true);
    waiting_.clear();
    loaded_.clear();
    unsaved_.clear();
    // The record file works on *stream_, so it goes before the stream. The file is deleted while
    // the lock is still held, so that no other cache can have opened it in between.
    recordFile_.reset();
    stream_.reset();
    if (deleteFile && lock_) {
        removeFile(fileName_);
    }
    lock_.reset();
}

bool TNCacheManager::flush() {
    if (!finishSave(true) || !isOpen()) {
        return false;
    }
    try {
        // Trimmed before the save, so the removals go into the same write.
        trim();
        // Nothing new: the file already holds every record as it is.
        if (recordFile_->hasChanges()) {
            recordFile_->save();
        }
        releaseSaved();
        return true;
    } catch (const std::exception& error) {
        // The journal has put the file back as it was: it stays.
        saveError_ = error.what();
        close(false);
        return false;
    }
}

void TNCacheManager::releaseSaved() {
    for (const auto& item : unsaved_) {
        // A record still in loaded_ keeps its picture for further look-ups; releaseLoaded() lets
        // it go later, when it no longer counts as unsaved.
        if (loaded_.count(item) == 0) {
            item->updateDirty();
        }
    }
    unsaved_.clear();
}

void TNCacheManager::startSave() {
    trim();
    // The saver owns the file's records until finishSave(): nothing here
    // holds on to them meanwhile.
    releaseLoaded();
    // Both flags are reset before the thread exists, since the saver writes them. From the next
    // statement on the thread is joinable, which is what isSaving() tests.
    saved_ = false;
    saveFailed_ = false;
    saver_ = std::thread([this] {
        try {
            recordFile_->save();
        } catch (const std::exception& error) {
            saveError_ = error.what();
            saveFailed_ = true;  // the journal has put the file back
        }
        // Set last, after the error fields, so a caller that sees it true has next to nothing to
        // wait for in join().
        saved_ = true;
    });
}

bool TNCacheManager::finishSave(bool wait) {
    if (!saver_.joinable()) {
        return true;
    }
    // True here means "no failure", not "done": callers that need the records must also test
    // isSaving().
    if (!wait && !saved_) {
        return true;
    }
    saver_.join();
    if (saveFailed_) {
        close(false);
        return false;
    }
    // Has to come before the waiting pictures are put, because it empties unsaved_ and they are
    // about to join that set.
    releaseSaved();
    // What arrived meanwhile joins the file now.
    std::map<std::string, Lumora::Handle<TNRAItem>> waiting;
    // Taken into a local map, because a put that fails calls close(), which clears waiting_ and
    // would break the loop. The puts after it find the cache closed and do nothing.
    waiting.swap(waiting_);
    for (auto& entry : waiting) {
        const Lumora::Handle<TNRAItem>& item = entry.second;
        // Without starting another save: the caller may be about to save.
        putRecord(item->getID(), item->getModifyDate(), QImage(), item->takePackedBlob(), false);
    }
    return isOpen();
}

void TNCacheManager::trim() {
    // The saver owns the records during a save, so they are not trimmed then. With a limit of
    // 1000, the 1001st record makes this drop 500 and keep 501, so trims stay rare.
    if (!isOpen() || isSaving() || recordFile_->getItemCount() <= recordLimit_) {
        return;
    }
    std::optional<zoq::platform::ui::WaitCursor> wait;
    if (!inBackground_) {
        wait.emplace();
    }
    // The item list keeps load and add order, so the oldest records go first.
    for (int i = 0; i < recordLimit_ / 2; ++i) {
        // Index 0 each time: removing a record moves the next oldest into its place.
        const Lumora::Handle<ArrayFileItem> oldest = recordFile_->getItem(0);
        if (!oldest) {
            break;
        }
        // Both sets must forget the record, or a later release would work on one the file no
        // longer has.
        loaded_.erase(Lumora::Handle<TNRAItem>(oldest));
        unsaved_.erase(Lumora::Handle<TNRAItem>(oldest));
        recordFile_->removeItem(oldest->getID());
    }
}

Lumora::Handle<TNCacheManager::TNRAItem> TNCacheManager::find(const Lumora::Bytes& pageId) {
    return find(pageId, true);
}

Lumora::Handle<TNCacheManager::TNRAItem> TNCacheManager::find(const Lumora::Bytes& pageId,
                                                              bool mayStartSave) {
    if (!finishSave(false) || !isOpen() || isSaving()) {
        return {};
    }
    // Done before the look-up, so the item about to be returned is not among those released.
    if (loaded_.size() > loadedLimit_) {
        releaseLoaded();
    }
    if (mayStartSave && unsaved_.size() >= kSaveBatch) {
        startSave();
        // Empty like a miss, so callers test isSaving() to tell the two apart, as getThumbnail()
        // and putRecord() do.
        return {};
    }
    Lumora::Handle<TNRAItem> item(recordFile_->access(pageId));
    if (item) {
        loaded_.insert(item);
    }
    return item;
}

void TNCacheManager::releaseLoaded() {
    // Saved records go back to the file; new ones keep only their blob.
    for (const auto& item : loaded_) {
        if (item->mustWrite()) {
            item->releaseBitmap();
        } else {
            item->updateDirty();
        }
    }
    loaded_.clear();
}

bool TNCacheManager::getThumbnail(const Lumora::Page& page, QImage& bitmap) {
    try {
        Lumora::Handle<TNRAItem> item = find(page.getPageID());
        // During a save the picture may be waiting beside the file, and it is served from there.
        if (!item && isSaving()) {
            const auto waiting = waiting_.find(thumbnailKey(page.getPageID()));
            item = waiting != waiting_.end() ? waiting->second : Lumora::Handle<TNRAItem>();
        }
        if (!item || item->getBitmap().isNull() || item->getModifyDate() != page.getModifyDate()) {
            return false;
        }
        bitmap = item->getBitmap();
        return true;
    } catch (const std::exception&) {
        // A failed read counts as a miss and leaves the cache open, whereas a failed put closes
        // it.
        return false;
    }
}

void TNCacheManager::putThumbnail(const Lumora::Page& page, const QImage& bitmap,
                                  std::string packed) {
    // A null picture is refused, since its record could only ever be a miss.
    if (bitmap.isNull() || !finishSave(false) || !isOpen()) {
        return;
    }
    if (packed.empty()) {
        packed = TNRAItem::pack(bitmap);
    }
    putRecord(page.getPageID(), page.getModifyDate(), bitmap, std::move(packed), true);
}

void TNCacheManager::putRecord(const Lumora::Bytes& pageId, std::int64_t modifyDate,
                               const QImage& bitmap, std::string packed, bool mayStartSave) {
    try {
        if (isSaving()) {
            auto item = Lumora::makeHandle<TNRAItem>(pageId);
            // Only the blob is kept while waiting, not the picture. A second put of the same page
            // replaces the first.
            item->setThumbnail(modifyDate, QImage(), std::move(packed));
            waiting_[thumbnailKey(pageId)] = item;
            return;
        }
        Lumora::Handle<TNRAItem> item = find(pageId, mayStartSave);
        if (isSaving()) {  // that look-up started a save
            // Goes round once: the saver is joined only on this thread, so isSaving() still holds
            // and the call takes the waiting branch above. The blob has not been moved from yet.
            putRecord(pageId, modifyDate, bitmap, std::move(packed), false);
            return;
        }
        if (!isOpen()) {
            return;
        }
        const bool existed = static_cast<bool>(item);
        if (!existed) {
            item = Lumora::makeHandle<TNRAItem>(pageId);
        }
        item->setThumbnail(modifyDate, bitmap, std::move(packed));
        if (existed) {
            // The file already lists this record, so it is marked as changed instead of being
            // added a second time.
            item->setMustWrite();
        } else {
            recordFile_->addItem(item);
        }
        loaded_.insert(item);
        unsaved_.insert(item);
    } catch (const std::exception&) {
        // The unsaved records are lost, but the file stays and can be opened again.
        close(false);
    }
}

int TNCacheManager::recordCount() {
    // Waits, because the records are the saver's until then. A failed save closes the cache, hence
    // the null test that follows.
    finishSave(true);
    return recordFile_ ? recordFile_->getItemCount() : 0;
}

std::size_t TNCacheManager::unsavedRecordCount() {
    finishSave(true);
    return unsaved_.size();
}

Lumora::Bytes TNCacheManager::keyAt(int index) {
    finishSave(true);
    const Lumora::Handle<ArrayFileItem> item =
        recordFile_ ? recordFile_->getItem(index) : Lumora::Handle<ArrayFileItem>();
    return item ? item->getID() : Lumora::Bytes();
}

int TNCacheManager::heldRecordCount() {
    finishSave(true);
    int held = 0;
    for (int i = 0; recordFile_ && i < recordFile_->getItemCount(); ++i) {
        const Lumora::Handle<TNRAItem> item(recordFile_->getItem(i));
        // Records that hold only a blob are not counted.
        held += item && item->holdsPicture() ? 1 : 0;
    }
    return held;
}
