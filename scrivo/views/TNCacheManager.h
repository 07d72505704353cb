#pragma once

#include <QImage>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <string>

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
// + 1 records hold their picture in memory; the file keeps `recordLimit`
// records and drops the oldest half when it grows past that.
//
// The file may be named by two programs at once, which the record file cannot
// share: open() takes a lock beside it and, when another cache holds that,
// answers false and the caller works without a cache.
class TNCacheManager {
public:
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
        const QImage& getBitmap() const { return bitmap_; }
        bool holdsData() const { return !bitmap_.isNull() || modifyDate_ != 0; }
        // A freshly rendered thumbnail, held in memory until the next save.
        void setThumbnail(std::int64_t modifyDate, QImage bitmap);

    private:
        // Released by isStale(), which the record file calls through a const item.
        mutable std::int64_t modifyDate_ = 0;
        mutable QImage bitmap_;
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

    // Opens (creating when missing) and loads the file. A file that cannot be
    // read is deleted; a file another cache holds is left alone. False when
    // there is no cache to use.
    bool open();
    void close(bool deleteFile);
    bool isOpen() const { return recordFile_ != nullptr; }
    // The records the file keeps from the next trim on, so that a longer pad
    // stays cached.
    void setRecordLimit(int recordLimit) { recordLimit_ = recordLimit; }
    int recordLimit() const { return recordLimit_; }
    // Trims and saves; a failure deletes the file and closes the cache.
    bool flush();
    void trim();

    Lumora::Handle<TNRAItem> find(const Lumora::Bytes& pageId);
    // The cached thumbnail of `page` when its date is the page's.
    bool getThumbnail(const Lumora::Page& page, QImage& bitmap);
    void putThumbnail(const Lumora::Page& page, const QImage& bitmap);

    const std::filesystem::path& fileName() const { return fileName_; }
    int recordCount() const { return recordFile_ ? recordFile_->getItemCount() : 0; }
    // The page ID of the record at `index` in item order; empty outside.
    Lumora::Bytes keyAt(int index) const;
    // Records holding a date or a picture in memory now.
    int heldRecordCount() const;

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
    unsigned loadedLimit_;
    int recordLimit_;
    std::set<Lumora::Handle<TNRAItem>, ByIdentity> loaded_;
    std::unique_ptr<ArrayFile> recordFile_;
    std::optional<zoq::platform::ipc::FileLock> lock_;
};
