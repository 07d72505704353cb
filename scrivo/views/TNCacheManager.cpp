#include "scrivo/views/TNCacheManager.h"

#include <sys/stat.h>

#include <sstream>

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

constexpr const char* kTypeName = "TNCacheManager::TNRAItem";
constexpr unsigned kFileNameString = 1017;
constexpr std::uint32_t kRecordHeaderSize = 12;  // date and image length

std::filesystem::path defaultCacheFolder() {
    std::filesystem::path folder = zoq::platform::paths::dataRoot() / "Cache";
    std::error_code ec;
    if (std::filesystem::create_directories(folder, ec)) {
        ::chmod(folder.c_str(), 0700);
    }
    return folder;
}

void removeFile(const std::filesystem::path& file) {
    std::error_code ec;
    std::filesystem::remove(file, ec);
    // A journal left beside a deleted file would roll its successor back.
    std::filesystem::remove(zoq::platform::RollbackJournal::journalPath(file), ec);
}

std::filesystem::path lockPath(const std::filesystem::path& file) {
    return std::filesystem::path(file.string() + ".lock");
}

}  // namespace

// --- TNRAItem ---------------------------------------------------------------

std::string TNCacheManager::TNRAItem::getTypeName() const {
    return kTypeName;
}

void TNCacheManager::TNRAItem::readFrom(const Lumora::Bytes& record) {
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
    if (imageLength == 0 || imageLength > length - kRecordHeaderSize) {
        return;
    }
    std::istringstream image(std::string(record.data() + kRecordHeaderSize, imageLength));
    CQVImage blob;
    if (blob.Read(image)) {
        bitmap_ = blob.CreateBitmap();
    }
}

Lumora::Bytes TNCacheManager::TNRAItem::writeTo() {
    Lumora::BytesStream bytes;
    Lumora::InkOutputStream out(bytes);
    out.writeSDKTime(modifyDate_);
    std::string image;
    CQVImage blob;
    if (!bitmap_.isNull() && blob.CreateFromBitmap(bitmap_)) {
        std::ostringstream stream;
        const int written = blob.Write(stream);
        image = stream.str().substr(0, static_cast<std::size_t>(written));
    }
    out.writeUnsignedInt(static_cast<std::uint32_t>(image.size()));
    out.write(image.data(), static_cast<std::uint32_t>(image.size()));
    return bytes.getBytes();
}

bool TNCacheManager::TNRAItem::isStale() const {
    modifyDate_ = 0;
    bitmap_ = QImage();
    return true;
}

void TNCacheManager::TNRAItem::setThumbnail(std::int64_t modifyDate, QImage bitmap) {
    modifyDate_ = modifyDate;
    bitmap_ = std::move(bitmap);
    setLoaded(true);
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

TNCacheManager::~TNCacheManager() {
    flush();
    close(false);
}

std::filesystem::path TNCacheManager::cacheFilePath(const std::string& cacheDir) {
    std::string name = zoq::platform::resourceString(kFileNameString);
    if (name.empty() || name.find('/') != std::string::npos) {
        name = "Thumbnails.cache";
    }
    const std::filesystem::path folder =
        cacheDir.empty() ? defaultCacheFolder() : std::filesystem::path(cacheDir);
    return folder / name;
}

bool TNCacheManager::open() {
    close(false);
    lock_ = zoq::platform::ipc::FileLock::acquire(lockPath(fileName_));
    if (!lock_) {
        return false;  // another cache uses the file: leave it alone
    }
    try {
        std::error_code ec;
        if (!std::filesystem::exists(fileName_, ec)) {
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
        close(true);
        return false;
    }
}

void TNCacheManager::close(bool deleteFile) {
    loaded_.clear();
    recordFile_.reset();
    stream_.reset();
    if (deleteFile && lock_) {
        removeFile(fileName_);
    }
    lock_.reset();
}

bool TNCacheManager::flush() {
    if (!isOpen()) {
        return false;
    }
    try {
        trim();
        recordFile_->save();
        return true;
    } catch (const std::exception&) {
        close(true);
        return false;
    }
}

void TNCacheManager::trim() {
    if (!isOpen() || recordFile_->getItemCount() <= recordLimit_) {
        return;
    }
    zoq::platform::ui::WaitCursor wait;
    // The item list keeps load and add order, so the oldest records go first.
    for (int i = 0; i < recordLimit_ / 2; ++i) {
        const Lumora::Handle<ArrayFileItem> oldest = recordFile_->getItem(0);
        if (!oldest) {
            break;
        }
        loaded_.erase(Lumora::Handle<TNRAItem>(oldest));
        recordFile_->removeItem(oldest->getID());
    }
}

Lumora::Handle<TNCacheManager::TNRAItem> TNCacheManager::find(const Lumora::Bytes& pageId) {
    if (!isOpen()) {
        return {};
    }
    if (loaded_.size() > loadedLimit_) {
        zoq::platform::ui::WaitCursor wait;
        if (!flush()) {
            return {};
        }
        for (const auto& item : loaded_) {
            item->updateDirty();
        }
        loaded_.clear();
    }
    Lumora::Handle<TNRAItem> item(recordFile_->access(pageId));
    if (item) {
        loaded_.insert(item);
    }
    return item;
}

bool TNCacheManager::getThumbnail(const Lumora::Page& page, QImage& bitmap) {
    try {
        const Lumora::Handle<TNRAItem> item = find(page.getPageID());
        if (!item || item->getBitmap().isNull() || item->getModifyDate() != page.getModifyDate()) {
            return false;
        }
        bitmap = item->getBitmap();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void TNCacheManager::putThumbnail(const Lumora::Page& page, const QImage& bitmap) {
    if (bitmap.isNull() || !isOpen()) {
        return;
    }
    try {
        const Lumora::Bytes pageId = page.getPageID();
        Lumora::Handle<TNRAItem> item = find(pageId);
        if (!isOpen()) {
            return;
        }
        const bool existed = static_cast<bool>(item);
        if (!existed) {
            item = Lumora::makeHandle<TNRAItem>(pageId);
        }
        item->setThumbnail(page.getModifyDate(), bitmap);
        if (existed) {
            item->setMustWrite();
        } else {
            recordFile_->addItem(item);
        }
        loaded_.insert(item);
    } catch (const std::exception&) {
        close(false);
    }
}

Lumora::Bytes TNCacheManager::keyAt(int index) const {
    const Lumora::Handle<ArrayFileItem> item =
        recordFile_ ? recordFile_->getItem(index) : Lumora::Handle<ArrayFileItem>();
    return item ? item->getID() : Lumora::Bytes();
}

int TNCacheManager::heldRecordCount() const {
    int held = 0;
    for (int i = 0; recordFile_ && i < recordFile_->getItemCount(); ++i) {
        const Lumora::Handle<TNRAItem> item(recordFile_->getItem(i));
        held += item && item->holdsData() ? 1 : 0;
    }
    return held;
}
