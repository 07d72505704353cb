#include "scrivo/notebook/ScrivelloFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <set>
#include <system_error>
#include <utility>

#include "lumcore/attributes/LocationAttribute.h"
#include "lumcore/base/Exception.h"
#include "platform/fs/AtomicFile.h"
#include "platform/fs/UniqueFd.h"

namespace {

using zoq::platform::UniqueFd;

bool fileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// A file that is gone counts as deleted.
bool removeFile(const std::string& path) {
    return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Read-only as the user sees it: no write bit at all, or no write access.
bool isWritable(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || (st.st_mode & 0222) == 0) {
        return false;
    }
    return ::access(path.c_str(), W_OK) == 0;
}

// Copies every byte from one descriptor to another; 0 or errno.
int copyBytes(int from, int to) {
    std::array<char, 64 * 1024> buffer{};
    for (;;) {
        const ssize_t got = ::read(from, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (got == 0) {
            return 0;
        }
        if (!zoq::platform::writeAll(to, buffer.data(), static_cast<std::size_t>(got))) {
            return errno;
        }
    }
}

// Copies `source` to a new file `target` with the source's mode bits, flushed;
// refuses an existing target. Returns 0 or errno; a failed copy leaves nothing.
int copyToNewFile(const std::string& source, const std::string& target) {
    const UniqueFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (!in.ok() || ::fstat(in.get(), &st) != 0) {
        return errno;
    }
    const UniqueFd out(
        ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777));
    if (!out.ok()) {
        return errno;
    }
    int error = copyBytes(in.get(), out.get());
    if (error == 0 && ::fsync(out.get()) != 0) {
        error = errno;
    }
    if (error != 0) {
        ::unlink(target.c_str());
    }
    return error;
}

// A copy of `source` under a fresh "QVP" name in `folder`, made exclusively so
// that no other user can predict or plant it. Empty when it cannot be made.
std::string copyToTempFile(const std::string& source, const std::string& folder) {
    std::string name = folder + "/QVPXXXXXX";
    const UniqueFd out(::mkostemp(name.data(), O_CLOEXEC));
    if (!out.ok()) {
        return {};
    }
    const UniqueFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    // The copy may be renamed back over the notebook: it keeps its mode bits.
    if (!in.ok() || ::fstat(in.get(), &st) != 0 || ::fchmod(out.get(), st.st_mode & 07777) != 0 ||
        copyBytes(in.get(), out.get()) != 0 || ::fsync(out.get()) != 0) {
        ::unlink(name.c_str());
        return {};
    }
    return name;
}

// Replaces `target` with a copy of `source` so that a crash leaves one or the
// other whole: the copy is made beside the target, flushed and renamed over it.
bool replaceWithCopy(const std::string& source, const std::string& target) {
    const UniqueFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in.ok()) {
        return false;
    }
    try {
        zoq::platform::AtomicFile file(target);
        if (copyBytes(in.get(), file.fd()) != 0) {
            return false;
        }
        file.commit();
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

// Puts the notebook's earlier content back from its copy (an atomic rename).
void restoreFrom(const std::string& temp, const std::string& path) {
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
    }
}

// Back-ups that a folder of this process writes to. Notebooks of one folder
// whose names differ only in the extension share a back-up name: one must
// neither take over nor delete the other's.
std::set<std::string>& backupsInUse() {
    static std::set<std::string> names;
    return names;
}

void setTimes(const std::string& path, const timespec& access, const timespec& modification) {
    const std::array<timespec, 2> times{access, modification};
    ::utimensat(AT_FDCWD, path.c_str(), times.data(), 0);  // cosmetic: errors ignored
}

}  // namespace

ScrivelloFolder::ScrivelloFolder(std::string name, std::string path, std::uint32_t historyCapacity)
    : history_(historyCapacity),
      openedByPath_(false),
      name_(std::move(name)),
      path_(std::move(path)),
      storage_(path_) {}

ScrivelloFolder::ScrivelloFolder(std::string path, std::uint32_t historyCapacity)
    : history_(historyCapacity),
      openedByPath_(true),
      name_(path),
      path_(std::move(path)),
      storage_(path_) {}

ScrivelloFolder::~ScrivelloFolder() {
    deleteBackup();
}

std::string ScrivelloFolder::makeAutoSaveFileName(const std::string& path) {
    const auto slash = path.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    if (const auto dot = file.rfind('.'); dot != std::string::npos) {
        file.erase(dot);
    }
    return folder + "#" + file + "#.BAK";
}

Lumora::PageSet ScrivelloFolder::getPageSet() {
    if (!pages_) {
        if (!fileExists(storage_.getName())) {
            throw Lumora::IOException("Unable to Access File");
        }
        pages_.emplace(storage_, nullptr);
        applyLocation();
    }
    return *pages_;
}

Lumora::ScribbleAttributeIndex ScrivelloFolder::getIndex() {
    Lumora::PageSet pages = getPageSet();
    return Lumora::ScribbleAttributeIndex(pages);
}

void ScrivelloFolder::applyLocation() {
    if (!Lumora::LocationAttribute::hasLocation(*pages_) ||
        Lumora::LocationAttribute::getLocation(*pages_) != name_) {
        Lumora::LocationAttribute::setLocation(*pages_, name_);
    }
}

bool ScrivelloFolder::canAutoSave() const {
    // A notebook whose page table is damaged is only read.
    if (pages_ && !pages_->readOnlyReason().empty()) {
        return false;
    }
    return isWritable(path_) && isWritable(folderOf(getBackupName()));
}

bool ScrivelloFolder::autoSave() {
    if (!pages_ || !hasUnsavedChanges()) {
        return false;
    }
    if (backupInUse_) {
        if (getChangeCount() == autoSaveChangeCount_) {
            return false;
        }
        pages_->writeToStorage(nullptr);
        autoSaveChangeCount_ = getChangeCount();
        return true;
    }
    const std::string backup = getBackupName();
    if (!canAutoSave() || backupsInUse().contains(backup)) {
        return false;
    }
    if (!removeFile(backup)) {
        throw Lumora::IOException("Error removing old auto save file");
    }
    if (const int error = copyToNewFile(path_, backup); error != 0) {
        if (error == EROFS || error == EACCES) {
            return false;
        }
        throw Lumora::IOException("Error creating auto save file");
    }
    setTimes(backup, {0, UTIME_NOW}, {0, UTIME_NOW});
    struct stat st {};
    if (::stat(backup.c_str(), &st) == 0 && st.st_size == 0) {
        // An empty notebook's back-up must still be told apart from a torn one.
        const UniqueFd out(::open(backup.c_str(), O_WRONLY | O_CLOEXEC));
        static constexpr std::array<unsigned char, 4> minusOne{0xFF, 0xFF, 0xFF, 0xFF};
        if (out.ok() && ::write(out.get(), minusOne.data(), minusOne.size()) == 4) {
            ::fsync(out.get());
        }
    }
    storage_.rename(backup);
    if (!pages_->replaceStorage(storage_)) {
        // The page set still writes to the notebook: keep the name in step.
        storage_.rename(path_);
        throw Lumora::IOException("Unable to replace storage for auto save");
    }
    backupInUse_ = true;
    backupsInUse().insert(backup);
    pages_->writeToStorage(nullptr);
    autoSaveChangeCount_ = getChangeCount();
    return true;
}

bool ScrivelloFolder::save() {
    if (!pages_ || !hasUnsavedChanges()) {
        return false;
    }
    if (backupInUse_) {
        moveBackupIntoNotebook();
    }
    pages_->writeToStorage(nullptr);
    setSaved();
    return true;
}

void ScrivelloFolder::moveBackupIntoNotebook() {
    const std::string backup = storage_.getName();
    // The notebook's earlier content, to go back to when the switch fails.
    const std::string temp = copyToTempFile(path_, folderOf(path_));
    if (temp.empty()) {
        throw Lumora::IOException("Unable to Move file for AutoSave!");
    }
    if (!replaceWithCopy(backup, path_)) {
        ::unlink(temp.c_str());  // the notebook was never touched
        throw Lumora::IOException("Unable to Rename AutoSave file!");
    }
    if (struct stat st{}; ::stat(backup.c_str(), &st) == 0) {
        setTimes(path_, st.st_atim, st.st_mtim);
    }
    storage_.rename(path_);
    if (!pages_->replaceStorage(storage_)) {
        restoreFrom(temp, path_);
        storage_.rename(backup);
        throw Lumora::IOException("Unable to Recover from AutoSave");
    }
    ::unlink(temp.c_str());
    removeFile(backup);
    backupsInUse().erase(backup);
    backupInUse_ = false;
}

bool ScrivelloFolder::rename(const std::string& newName) {
    std::string newPath = newName;
    if (!openedByPath_) {
        const auto slash = path_.rfind('/');
        const std::string folder =
            slash == std::string::npos ? std::string() : path_.substr(0, slash + 1);
        const std::string file = path_.substr(folder.size());
        const auto dot = file.rfind('.');
        newPath = folder + newName + (dot == std::string::npos ? std::string() : file.substr(dot));
    }
    const std::string oldBackup = getBackupName();
    const std::string newStorage = backupInUse_ ? makeAutoSaveFileName(newPath) : newPath;
    if (copyToNewFile(path_, newPath) != 0) {
        return false;
    }
    // A failed rename leaves no copies behind, so that it can be tried again.
    if (backupInUse_ && copyToNewFile(oldBackup, newStorage) != 0) {
        ::unlink(newPath.c_str());
        return false;
    }
    const std::string oldStorage = storage_.getName();
    storage_.rename(newStorage);
    if (pages_ && !pages_->replaceStorage(storage_)) {
        storage_.rename(oldStorage);
        ::unlink(newPath.c_str());
        if (backupInUse_) {
            ::unlink(newStorage.c_str());
        }
        return false;
    }
    const std::string oldPath = std::exchange(path_, newPath);
    name_ = openedByPath_ ? newPath : newName;
    if (pages_) {
        applyLocation();
    }
    removeFile(oldPath);
    if (backupInUse_) {
        removeFile(oldBackup);
        backupsInUse().erase(oldBackup);
        backupsInUse().insert(newStorage);
    }
    return true;
}

bool ScrivelloFolder::reset() {
    history_.clear();
    pages_.reset();
    if (!removeFile(path_)) {
        return false;
    }
    deleteBackup();
    storage_.rename(path_);
    const UniqueFd created(::open(path_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
    return created.ok();
}

void ScrivelloFolder::close() {
    history_.clear();
    pages_.reset();
    deleteBackup();
}

void ScrivelloFolder::deleteBackup() {
    const std::string backup = getBackupName();
    if (backupInUse_ || !backupsInUse().contains(backup)) {
        removeFile(backup);
    }
    if (backupInUse_) {
        backupsInUse().erase(backup);
        // The page set's changes lived in the back-up: writing it on would
        // reach a deleted file, so it is read afresh from the notebook.
        pages_.reset();
        storage_.rename(path_);
    }
    backupInUse_ = false;
}
