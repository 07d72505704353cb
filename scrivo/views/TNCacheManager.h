#pragma once

#include <QImage>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "lumcore/base/Bytes.h"
#include "lumcore/base/Handle.h"
#include "platform/ipc/FileLock.h"
#include "scrivo/notebook/ArrayFile.h"

namespace Lumora {
class Page;
}

// Rendered page thumbnails kept in one record file, keyed by page ID, so that
// unchanged pages are not drawn again. A thumbnail counts only while the
// page's modification date is the one stored with it. At most `loadedLimit`
// + 1 records hold their picture in memory; new records wait packed (a few
// KB each) until `kSaveBatch` of them are saved together, on a thread of its
// own so that the disk's wait never holds up the caller, or until the next
// flush. Losing them to a crash costs only drawing them again. While such a
// save runs the file's records are the saver's: lookups miss, and new
// pictures wait beside the file until it is done. The file keeps
// `recordLimit` records and drops the oldest half when it grows past that.
//
// The file may be named by two programs at once, which the record file cannot
// share: open() takes a lock beside it and, when another cache holds that,
// answers false and the caller works without a cache.
class TNCacheManager {
public:
    static constexpr std::size_t kSaveBatch = 500;

    // One page's thumbnail. Its record: the modification date as 8-byte
    // milliseconds, the image length (4 bytes) and the image as an image
    // blob, all big-endian.
    class TNRAItem : public ArrayFileItem {
    public:
        explicit TNRAItem(const Lumora::Bytes& key) : ArrayFileItem(key) {}

        std::string getTypeName() const override;
        // Untrusted bytes: a record that is short or whose image cannot be
        // read keeps what it could read and no picture, which is a miss.
        void readFrom(const Lumora::Bytes& record) override;
        Lumora::Bytes writeTo() override;
        // Drops the date and the picture so the record file may unload it.
        bool isStale() const override;

        std::int64_t getModifyDate() const { return modifyDate_; }
        // Unpacked from the blob when only that is held.
        const QImage& getBitmap() const;
        bool holdsPicture() const { return !bitmap_.isNull(); }
        // A freshly rendered thumbnail and its image blob, held in memory
        // until the next save.
        void setThumbnail(std::int64_t modifyDate, QImage bitmap, std::string packed = {});
        // Keeps only the blob of a record not yet saved; the picture is
        // unpacked again when it is asked for.
        void releaseBitmap();
        std::string takePackedBlob() { return std::exchange(packed_, {}); }

        // The image blob a record holds for `bitmap`; empty when it cannot
        // be packed.
        static std::string pack(const QImage& bitmap);

    private:
        // Released by isStale(), which the record file calls through a const item.
        mutable std::int64_t modifyDate_ = 0;
        mutable QImage bitmap_;
        mutable std::string packed_;
    };

    class TNRAItemFactory : public ArrayFileItemFactory {
    public:
        std::string getTypeName() const override;
        Lumora::Handle<ArrayFileItem> createItem(const Lumora::Bytes& key) override;
    };

    // An empty `fileName` means the default file below the data root.
    TNCacheManager(const std::string& fileName, int recordLimit, unsigned loadedLimit);
    virtual ~TNCacheManager();
    TNCacheManager(const TNCacheManager&) = delete;
    TNCacheManager& operator=(const TNCacheManager&) = delete;

    // The cache file in `cacheDir`; an empty folder means "<data root>/Cache",
    // made private to the user when it is created.
    static std::filesystem::path cacheFilePath(const std::string& cacheDir);

    // Opens (creating when missing) and loads the file, after the save of a
    // cache of the same file closing in the background. A file that cannot
    // be read is deleted; a file another cache holds is left alone. False
    // when there is no cache to use.
    bool open();
    // Trims `cache` here, then saves and closes it on a thread of its own,
    // which keeps the file's lock until the save is done: the caller's
    // thread never waits for the disk. A save that fails is reported on
    // standard error, naming the file; the journal has then put the file
    // back as it was.
    static void closeInBackground(std::unique_ptr<TNCacheManager> cache);
    // Returns once every cache closing in the background is closed; the
    // program calls it before it ends (and its statics wait all the same).
    static void waitForBackgroundCloses();
    void close(bool deleteFile);
    bool isOpen() const { return recordFile_ != nullptr; }
    // The records the file keeps from the next trim on, so that a longer pad
    // stays cached.
    void setRecordLimit(int recordLimit) { recordLimit_ = recordLimit; }
    int recordLimit() const { return recordLimit_; }
    // Trims and saves what changed, after any save in the background; after
    // a failure the file is as it was before the save and the cache is
    // closed. Without changes the file is not written.
    bool flush();
    // Why the last save failed; empty when none did.
    const std::string& saveError() const { return saveError_; }
    // A save in the background is running.
    bool isSaving() const { return saver_.joinable(); }
    void trim();

    Lumora::Handle<TNRAItem> find(const Lumora::Bytes& pageId);
    // The cached thumbnail of `page` when its date is the page's.
    bool getThumbnail(const Lumora::Page& page, QImage& bitmap);
    // `packed` is the picture's blob when the caller made it already (see
    // TNRAItem::pack); empty: packed here.
    void putThumbnail(const Lumora::Page& page, const QImage& bitmap, std::string packed = {});

    const std::filesystem::path& fileName() const { return fileName_; }
    // These wait for a save in the background.
    int recordCount();
    // The page ID of the record at `index` in item order; empty outside.
    Lumora::Bytes keyAt(int index);
    // Records holding an unpacked picture in memory now.
    int heldRecordCount();
    // New or changed records that the file does not hold yet.
    std::size_t unsavedRecordCount();

private:
    struct ByIdentity {
        bool operator()(const Lumora::Handle<TNRAItem>& a,
                        const Lumora::Handle<TNRAItem>& b) const {
            return a.get() < b.get();
        }
    };

    TNRAItemFactory factory_;
    std::filesystem::path fileName_;
    std::unique_ptr<std::fstream> stream_;
    void releaseLoaded();
    // Saved: the records' blobs are the file's now.
    void releaseSaved();
    void startSave();
    // Takes a finished save in (or waits for it); false when it failed and
    // the cache closed, keeping the file as it was.
    bool finishSave(bool wait);
    void putRecord(const Lumora::Bytes& pageId, std::int64_t modifyDate, const QImage& bitmap,
                   std::string packed, bool mayStartSave);
    Lumora::Handle<TNRAItem> find(const Lumora::Bytes& pageId, bool mayStartSave);

    unsigned loadedLimit_;
    int recordLimit_;
    std::set<Lumora::Handle<TNRAItem>, ByIdentity> loaded_;
    std::set<Lumora::Handle<TNRAItem>, ByIdentity> unsaved_;
    // Pictures put while a save runs, by page ID.
    std::map<std::string, Lumora::Handle<TNRAItem>> waiting_;
    std::thread saver_;
    std::atomic<bool> saved_{false};  // the saver has finished
    bool saveFailed_ = false;         // written by the saver before saved_
    std::string saveError_;           // written with saveFailed_
    bool inBackground_ = false;       // closing on a thread of its own
    std::unique_ptr<ArrayFile> recordFile_;
    std::optional<zoq::platform::ipc::FileLock> lock_;
};
