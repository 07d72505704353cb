#include "scrivo/notebook/ScrivelloFolder.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "lumcore/attributes/LocationAttribute.h"
#include "lumcore/base/Exception.h"
#include "lumcore/files/FileInformationV10.h"
#include "lumcore/files/PageSetUpdate.h"
#include "lumcore/files/RandomAccessFilePointers.h"
#include "lumcore/index/ScribbleAttributeIndexAttribute.h"
#include "platform/fs/AtomicFile.h"
#include "platform/fs/FileReplace.h"
#include "platform/fs/UniqueFd.h"
#include "platform/log/Log.h"
#include "platform/paths/Paths.h"
#include "platform/resources/MessageFormat.h"
#include "platform/resources/Prompter.h"
#include "platform/resources/ResourceLibrary.h"

namespace {

namespace fs = std::filesystem;
using zoq::platform::UniqueFd;
using zoq::platform::ipc::FileLock;

constexpr zoq::platform::log::Category kFolderLog{"zoq.scrivo.folders"};
constexpr std::string_view kNotebookLock = "notebook";
constexpr std::string_view kBackupLock = "backup";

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

// Never set: for copies that run to the end.
const std::atomic<bool> kCopyToTheEnd{false};

constexpr std::size_t kCopyChunk = std::size_t{8} << 20;

// Copies what is left of `in` to `out`, a chunk at a time so that `cancel` is
// seen between chunks. Where the file system shares extents nothing is copied
// at all; else the kernel copies without passing the bytes through here; else
// they go through a buffer. Returns 0 or errno.
int copyFileBytes(int in, int out, const std::atomic<bool>& cancel) {
    if (::ioctl(out, FICLONE, in) == 0) {
        return 0;
    }
    bool inKernel = true;
    std::vector<char> buffer;
    for (;;) {
        if (cancel.load(std::memory_order_relaxed)) {
            return ECANCELED;
        }
        if (inKernel) {
            const ssize_t copied = ::copy_file_range(in, nullptr, out, nullptr, kCopyChunk, 0);
            if (copied > 0) {
                continue;
            }
            if (copied == 0) {
                return 0;
            }
            if (errno == EINTR) {
                continue;
            }
            // Offsets stay where the kernel left them, so the buffer goes on.
            if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
                return errno;
            }
            inKernel = false;
            buffer.resize(std::size_t{1} << 20);
        }
        const ssize_t got = zoq::platform::readAll(in, buffer.data(), buffer.size());
        if (got < 0) {
            return errno;
        }
        if (got == 0) {
            return 0;
        }
        if (!zoq::platform::writeAll(out, buffer.data(), static_cast<std::size_t>(got))) {
            return errno;
        }
    }
}

// Copies `source` to a new file `target` with the source's mode bits, flushed;
// refuses an existing target. Returns 0 or errno; a failed or cancelled copy
// leaves nothing.
int copyToNewFile(const std::string& source, const std::string& target,
                  const std::atomic<bool>& cancel = kCopyToTheEnd) {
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
    int error = copyFileBytes(in.get(), out.get(), cancel);
    if (error == 0 && ::fsync(out.get()) != 0) {
        error = errno;
    }
    if (error != 0) {
        ::unlink(target.c_str());
    }
    return error;
}

// Replaces `target` with a copy of `source` so that a crash leaves one or the
// other whole: the copy is made beside the target, flushed and renamed over it.
// Empty on success, else what failed: the file and the system's reason.
std::string replaceWithCopy(const std::string& source, const std::string& target) {
    const UniqueFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in.ok()) {
        return "cannot open \"" + source + "\": " + std::strerror(errno);
    }
    try {
        zoq::platform::AtomicFile file(target);
        if (!zoq::platform::copyAll(in.get(), file.fd())) {
            return "cannot copy to \"" + target + "\": " + std::strerror(errno);
        }
        file.commit();
    } catch (const std::system_error& e) {
        return e.what();
    }
    return {};
}

// Puts the notebook's earlier content back from its copy (an atomic rename).
void restoreFrom(const std::string& temp, const std::string& path) {
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
    }
}

std::uint64_t fnv1a(std::string_view text) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const unsigned char c : text) {
        hash = (hash ^ c) * 1099511628211ull;
    }
    return hash;
}

// A private folder of the user's, made (mode 0700) when missing. Empty when it
// cannot be made, or when what stands there is not a folder of the user's
// alone: a lock another user could replace keeps no writer out.
fs::path privateFolder(const fs::path& folder) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return {};
    }
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
        (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return {};
    }
    return folder;
}

// Where the user's notebook locks live: one folder for every program of the
// user, whatever its data root, so that two programs with different data
// roots still meet one lock. The user's runtime folder, else a private folder
// in /tmp; the data root when neither can be had.
fs::path notebookLockFolder() {
    fs::path base;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        runtime != nullptr && fs::path(runtime).is_absolute()) {
        base = privateFolder(fs::path(runtime) / "zoq");
    }
    if (base.empty()) {
        base = privateFolder(fs::temp_directory_path() / ("zoq-" + std::to_string(::getuid())));
    }
    if (base.empty()) {
        try {
            base = zoq::platform::paths::dataRoot();
        } catch (const fs::filesystem_error&) {
            return {};
        }
    }
    return privateFolder(base / "locks");
}

// What names one file however it is reached: the device and inode of its
// folder with its name, which a save that replaces the file keeps; the
// canonical path when the folder cannot be looked at.
std::string fileIdentity(const std::string& path) {
    std::error_code ec;
    fs::path canonical = fs::weakly_canonical(fs::absolute(path, ec), ec);
    if (ec) {
        canonical = fs::path(path).lexically_normal();
    }
    struct stat folder {};
    if (::stat(canonical.parent_path().c_str(), &folder) != 0) {
        return canonical.native();
    }
    return std::to_string(folder.st_dev) + ":" + std::to_string(folder.st_ino) + "/" +
           canonical.filename().native();
}

// The lock file that guards `path` for one kind of use. Empty when no lock
// folder can be made.
fs::path lockFileOf(std::string_view kind, const std::string& path) {
    const fs::path folder = notebookLockFolder();
    if (folder.empty()) {
        return {};
    }
    std::array<char, 48> name{};
    std::snprintf(name.data(), name.size(), "%.*s-%016llx.lock", static_cast<int>(kind.size()),
                  kind.data(), static_cast<unsigned long long>(fnv1a(fileIdentity(path))));
    return folder / name.data();
}

// Takes the lock at `file`. Nullopt with `heldElsewhere` set when another
// holder has it; nullopt alone when no lock can be made there (no lock folder),
// which does not stop the work: the lock only keeps a second writer out.
std::optional<FileLock> claim(const fs::path& file, bool& heldElsewhere) {
    heldElsewhere = false;
    if (file.empty()) {
        return std::nullopt;
    }
    // A holder that lets go between the two calls gets a second chance.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (auto lock = FileLock::acquire(file)) {
            return lock;
        }
        if (FileLock::isHeld(file)) {
            heldElsewhere = true;
            return std::nullopt;
        }
    }
    return std::nullopt;
}

bool isHeld(const fs::path& file) {
    return !file.empty() && FileLock::isHeld(file);
}

void setTimes(const std::string& path, const timespec& access, const timespec& modification) {
    const std::array<timespec, 2> times{access, modification};
    ::utimensat(AT_FDCWD, path.c_str(), times.data(), 0);  // cosmetic: errors ignored
}

// How making a back-up ended: 0, or the system's error and whether it came
// from removing an old back-up (else from the copy).
struct BackupOutcome {
    int error = 0;
    bool removing = false;
};

// The first auto-save's file work, away from the user's thread: the notebook
// file is copied to a fresh back-up, whose times are the present. The
// notebook's page set is never touched here.
BackupOutcome makeBackupFile(const std::string& notebook, const std::string& backup,
                             const std::atomic<bool>& cancel) {
    if (!removeFile(backup)) {
        return {errno, true};
    }
    if (const int error = copyToNewFile(notebook, backup, cancel); error != 0) {
        return {error, false};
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
    return {};
}

}  // namespace

// One back-up being made on a worker thread. It holds the back-up's lock
// until the folder takes it over; going away cancels and waits for the work.
class ScrivelloFolder::BackupCopy {
public:
    BackupCopy(const std::string& notebook, std::string backup, std::optional<FileLock> lock)
        : backup_(std::move(backup)), lock_(std::move(lock)), worker_([this, notebook] {
              outcome_ = makeBackupFile(notebook, backup_, cancel_);
              done_.store(true, std::memory_order_release);
          }) {}
    ~BackupCopy() {
        cancel();
        join();
    }
    BackupCopy(const BackupCopy&) = delete;
    BackupCopy& operator=(const BackupCopy&) = delete;

    bool done() const { return done_.load(std::memory_order_acquire); }
    void cancel() { cancel_.store(true, std::memory_order_relaxed); }
    BackupOutcome wait() {
        join();
        return outcome_;
    }
    const std::string& backup() const { return backup_; }
    std::optional<FileLock> takeLock() { return std::exchange(lock_, std::nullopt); }

private:
    void join() {
        if (worker_.joinable()) {
            worker_.join();
        }
    }

    const std::string backup_;
    std::optional<FileLock> lock_;
    std::atomic<bool> cancel_{false};
    std::atomic<bool> done_{false};
    BackupOutcome outcome_;
    // Last: it starts once everything it uses is made.
    std::thread worker_;
};

// The file work of one write of changes into the back-up, on a worker
// thread. The update was laid out on the folder's thread, which alone makes,
// finishes and destroys it; here only the file and its output stream are
// used. Going away waits for the work.
class ScrivelloFolder::BackupWrite {
public:
    explicit BackupWrite(int countBefore) : countBefore_(countBefore) {}
    ~BackupWrite() {
        if (worker_.joinable()) {
            worker_.join();
        }
    }
    BackupWrite(const BackupWrite&) = delete;
    BackupWrite& operator=(const BackupWrite&) = delete;

    // Takes the update and writes it on a new thread; when no thread can be
    // had, throws with the update left with the caller.
    void start(std::unique_ptr<Lumora::PageSetUpdate>& update) {
        update_ = std::move(update);
        try {
            worker_ = std::thread([this] {
                update_->write();
                done_.store(true, std::memory_order_release);
            });
        } catch (...) {
            update = std::move(update_);
            throw;
        }
    }
    bool done() const { return done_.load(std::memory_order_acquire); }
    Lumora::PageSetUpdate& wait() {
        if (worker_.joinable()) {
            worker_.join();
        }
        return *update_;
    }
    // The change count the back-up held before this write.
    int countBefore() const { return countBefore_; }

private:
    std::unique_ptr<Lumora::PageSetUpdate> update_;
    const int countBefore_;
    std::atomic<bool> done_{false};
    std::thread worker_;
};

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
    // Only the library's own extension goes: Work.nbk and Work.old beside it
    // must not share a back-up.
    static constexpr std::string_view kNotebookExtension = ".nbk";
    if (file.size() > kNotebookExtension.size() && file.ends_with(kNotebookExtension)) {
        file.erase(file.size() - kNotebookExtension.size());
    }
    return folder + "#" + file + "#.BAK";
}

bool ScrivelloFolder::isOpenForWriting(const std::string& path) {
    return isHeld(lockFileOf(kNotebookLock, path));
}

Lumora::PageSet ScrivelloFolder::getPageSet() {
    if (!pages_) {
        if (!fileExists(storage_.getName())) {
            throw Lumora::IOException("Unable to Access File");
        }
        claimNotebook();
        // Saves killed before their rename left their copies beside the notebook.
        const std::filesystem::path folder =
            std::filesystem::path(storage_.getName()).parent_path();
        zoq::platform::sweepStaleTemporaries(folder.empty() ? "." : folder);
        try {
            pages_.emplace(storage_, nullptr);
        } catch (...) {
            unload();
            throw;
        }
        applyLocation();
        if (openElsewhere_) {
            zoq::platform::prompt(openElsewhereText(), zoq::platform::PromptButtons::Ok,
                                  zoq::platform::PromptIcon::Warning);
        }
    }
    return *pages_;
}

void ScrivelloFolder::claimNotebook() {
    openElsewhere_ = false;
    if (!isWritable(path_)) {
        return;  // nobody writes a read-only notebook: there is nothing to keep out
    }
    notebookLock_ = claim(lockFileOf(kNotebookLock, path_), openElsewhere_);
}

void ScrivelloFolder::unload() {
    // The index lets go of the page set before the folder does.
    index_.reset();
    indexUnsaved_ = false;
    pages_.reset();
    notebookLock_.reset();
    openElsewhere_ = false;
}

std::string ScrivelloFolder::openElsewhereText() const {
    const std::string format = zoq::platform::resourceString(kOpenElsewhereMessage);
    return zoq::platform::formatMessage(
        format.empty() ? "%s is open in another program. It has been opened read-only: "
                         "changes to it cannot be saved here."
                       : format,
        {path_});
}

Lumora::ScribbleAttributeIndex ScrivelloFolder::getIndex() {
    Lumora::PageSet pages = getPageSet();
    if (!index_) {
        const Lumora::Handle<Lumora::ScribbleAttributeIndexAttribute> stored(
            pages.getAttributes().getAttributeOfClass(
                Lumora::ScribbleAttributeIndexAttribute::className));
        index_.emplace(pages);
        if (!stored) {
            indexUnsaved_ = true;
            keepBuiltIndex();
        }
    }
    return *index_;
}

// Building the index read every page's ink; it is kept in the notebook file
// so that the next open reads it instead. It is derived from the ink, not a
// change of the user's: it is written at once when the file holds everything
// else the page set holds, with no question at closing. Otherwise it waits
// for the write of the user's changes. Only a file that is updated in place
// is written here: an older format would be rewritten whole as the current
// one, which is the user's call at a save.
void ScrivelloFolder::keepBuiltIndex() {
    if (!indexUnsaved_ || !pages_ || isAutoSaveRunning() || hasUnsavedChanges() || backupInUse_ ||
        openElsewhere_ || !pages_->readOnlyReason().empty() || !isWritable(path_) ||
        !writesInPlace()) {
        return;
    }
    try {
        pages_->writeToStorage(nullptr);
        indexUnsaved_ = false;
    } catch (const Lumora::Exception& e) {
        // The file is as it was; the next save carries the index.
        zoq::platform::log::warning(kFolderLog, "cannot keep the label index in ", path_, ": ",
                                    e.what());
    }
}

bool ScrivelloFolder::writesInPlace() const {
    const Lumora::CachedPageSetValue* value = pages_ ? pages_->cachedValue() : nullptr;
    return value && value->pointers() && value->pointers()->supportsIncrementalUpdate() &&
           value->fileInformation() && value->fileInformation()->isComplete() &&
           pages_->pageCount() > 0;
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
    return !openElsewhere_ && isWritable(path_) && isWritable(folderOf(getBackupName()));
}

bool ScrivelloFolder::autoSave() {
    const bool wrote = startAutoSave();
    return isAutoSaveRunning() ? finishAutoSave(true) : wrote;
}

bool ScrivelloFolder::startAutoSave() {
    if (isAutoSaveRunning() || !pages_ || !hasUnsavedChanges()) {
        return false;
    }
    if (backupInUse_) {
        if (getChangeCount() == autoSaveChangeCount_) {
            return false;
        }
        writeChangesToBackup();
        return true;
    }
    if (!canAutoSave()) {
        return false;
    }
    std::string backup = getBackupName();
    bool heldElsewhere = false;
    std::optional<FileLock> lock = claim(lockFileOf(kBackupLock, backup), heldElsewhere);
    if (heldElsewhere) {
        return false;  // another notebook of the same back-up name writes it now
    }
    try {
        copy_ = std::make_unique<BackupCopy>(path_, backup, std::move(lock));
    } catch (const std::system_error& e) {
        throw Lumora::IOException("Error creating auto save file " + backup + ": " + e.what());
    }
    return true;
}

bool ScrivelloFolder::finishAutoSave(bool wait) {
    if (write_) {
        return finishBackupWrite(wait);
    }
    if (!copy_ || (!wait && !copy_->done())) {
        return false;
    }
    const std::unique_ptr<BackupCopy> copy = std::move(copy_);
    const BackupOutcome outcome = copy->wait();
    const std::string& backup = copy->backup();
    if (outcome.error != 0) {
        if (outcome.removing) {
            throw Lumora::IOException("Error removing old auto save file " + backup + ": " +
                                      std::strerror(outcome.error));
        }
        if (outcome.error == EROFS || outcome.error == EACCES) {
            return false;
        }
        throw Lumora::IOException("Error creating auto save file " + backup + ": " +
                                  std::strerror(outcome.error));
    }
    if (!pages_ || !hasUnsavedChanges()) {
        // Undone back to the saved notebook meanwhile: no back-up is needed.
        removeFile(backup);
        return false;
    }
    storage_.rename(backup);
    if (!pages_->replaceStorage(storage_)) {
        // The page set still writes to the notebook: keep the name in step.
        storage_.rename(path_);
        throw Lumora::IOException("Unable to replace storage for auto save");
    }
    backupInUse_ = true;
    backupLock_ = copy->takeLock();
    // Everything up to now, edits made during the copy among them.
    if (!writeChangesToBackup()) {
        return true;
    }
    return wait && finishBackupWrite(true);
}

bool ScrivelloFolder::writeChangesToBackup() {
    std::unique_ptr<Lumora::PageSetUpdate> update = pages_->prepareUpdate(nullptr);
    const int countBefore = std::exchange(autoSaveChangeCount_, getChangeCount());
    if (!update) {
        try {
            pages_->writeToStorage(nullptr);
        } catch (...) {
            autoSaveChangeCount_ = countBefore;
            throw;
        }
        return false;
    }
    auto write = std::make_unique<BackupWrite>(countBefore);
    try {
        write->start(update);
        write_ = std::move(write);
    } catch (const std::system_error&) {
        // No thread to be had: the update is written here.
        update->write();
        try {
            pages_->finishUpdate(*update);
        } catch (...) {
            autoSaveChangeCount_ = countBefore;
            throw;
        }
        return false;
    }
    return true;
}

bool ScrivelloFolder::finishBackupWrite(bool wait) {
    if (!write_ || (!wait && !write_->done())) {
        return false;
    }
    const std::unique_ptr<BackupWrite> write = std::move(write_);
    try {
        pages_->finishUpdate(write->wait());
    } catch (...) {
        // The back-up still holds what it held: the next auto-save writes
        // these changes again.
        autoSaveChangeCount_ = write->countBefore();
        throw;
    }
    return true;
}

void ScrivelloFolder::stopAutoSave() {
    if (copy_) {
        const std::unique_ptr<BackupCopy> copy = std::move(copy_);
        copy->cancel();
        if (copy->wait().error == 0) {
            removeFile(copy->backup());
        }
    }
    if (write_) {
        try {
            finishBackupWrite(true);
        } catch (const Lumora::Exception& e) {
            // The back-up is as it was and the changes stay unsaved: the
            // work that stops the auto-save writes or drops them.
            zoq::platform::log::warning(kFolderLog, "auto-save of ", path_, " failed: ", e.what());
        }
    }
}

bool ScrivelloFolder::save() {
    if (!pages_) {
        return false;
    }
    if (!hasUnsavedChanges()) {
        keepBuiltIndex();
        return false;
    }
    if (openElsewhere_) {
        throw Lumora::IOException(openElsewhereText());
    }
    // The notebook is about to be written: a back-up still being copied
    // from it would be torn, and the save makes it needless.
    stopAutoSave();
    UniqueFd replaced = backupInUse_ ? moveBackupIntoNotebook() : UniqueFd();
    pages_->writeToStorage(nullptr);
    setSaved();
    indexUnsaved_ = false;
    // Freeing a large replaced notebook holds up the file system's journal:
    // only once the save's own flushes are done, and off this thread.
    zoq::platform::closeInBackground(std::move(replaced));
    return true;
}

UniqueFd ScrivelloFolder::moveBackupIntoNotebook() {
    const std::string backup = storage_.getName();
    // The notebook's earlier content, to go back to when the switch fails: a
    // second name for the file, or a copy where links are refused.
    fs::path notebook;
    fs::path restorePoint;
    try {
        notebook = zoq::platform::resolveSymlinks(path_);
        restorePoint = zoq::platform::keepRestorePoint(notebook, "QVP");
    } catch (const std::system_error& e) {
        throw Lumora::IOException(std::string("Unable to Move file for AutoSave! (") + e.what() +
                                  ")");
    }
    const std::string restore = restorePoint.string();
    // The flushed back-up becomes the notebook by rename: nothing is copied.
    // Only a notebook linked from another file system takes a copy.
    bool copied = false;
    std::string unflushed;
    try {
        zoq::platform::moveIntoPlace(backup, notebook);
    } catch (const zoq::platform::FolderFlushError& e) {
        unflushed = e.what();  // moved: the switch goes on, the error follows
    } catch (const std::system_error& e) {
        std::string failure = e.what();
        if (e.code().value() == EXDEV) {
            failure = replaceWithCopy(backup, notebook.string());
            copied = failure.empty();
        }
        if (!copied) {
            // The notebook is whole, and the back-up stays in use.
            ::unlink(restore.c_str());
            throw Lumora::IOException("Unable to Rename AutoSave file! (" + failure + ")");
        }
    }
    if (struct stat st{}; copied && ::stat(backup.c_str(), &st) == 0) {
        setTimes(notebook.string(), st.st_atim, st.st_mtim);
    }
    storage_.rename(path_);
    if (!pages_->replaceStorage(storage_)) {
        // Back as it was, as far as the names let us: the page set still
        // reads the back-up's file, wherever that now is.
        if (copied || ::rename(notebook.c_str(), backup.c_str()) == 0) {
            restoreFrom(restore, notebook.string());
            storage_.rename(backup);
        } else {
            ::unlink(restore.c_str());
            backupInUse_ = false;
            backupLock_.reset();
        }
        throw Lumora::IOException("Unable to Recover from AutoSave");
    }
    removeFile(backup);
    backupInUse_ = false;
    backupLock_.reset();
    UniqueFd replaced = zoq::platform::discardRestorePoint(restorePoint);
    if (!unflushed.empty()) {
        throw Lumora::IOException("Unable to Rename AutoSave file! (" + unflushed + ")");
    }
    return replaced;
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
    stopAutoSave();
    const std::string oldBackup = getBackupName();
    const std::string newStorage = backupInUse_ ? makeAutoSaveFileName(newPath) : newPath;
    // Only the notebook's one writer moves it, and only to names nobody writes.
    if (openElsewhere_) {
        return false;
    }
    bool heldElsewhere = false;
    std::optional<FileLock> oldLock;
    if (!notebookLock_) {
        oldLock = claim(lockFileOf(kNotebookLock, path_), heldElsewhere);
    }
    std::optional<FileLock> newLock;
    if (!heldElsewhere) {
        newLock = claim(lockFileOf(kNotebookLock, newPath), heldElsewhere);
    }
    std::optional<FileLock> newBackupLock;
    if (!heldElsewhere && backupInUse_) {
        newBackupLock = claim(lockFileOf(kBackupLock, newStorage), heldElsewhere);
    }
    if (heldElsewhere) {
        return false;
    }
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
        notebookLock_ = std::move(newLock);
    }
    removeFile(oldPath);
    if (backupInUse_) {
        removeFile(oldBackup);
        backupLock_ = std::move(newBackupLock);
    }
    return true;
}

bool ScrivelloFolder::reset() {
    stopAutoSave();
    history_.clear();
    // Another program's notebook is not emptied under it.
    std::optional<FileLock> lock = std::exchange(notebookLock_, std::nullopt);
    bool heldElsewhere = openElsewhere_;
    unload();
    if (!lock && !heldElsewhere) {
        lock = claim(lockFileOf(kNotebookLock, path_), heldElsewhere);
    }
    if (heldElsewhere) {
        return false;
    }
    if (!removeFile(path_)) {
        return false;
    }
    deleteBackup();
    storage_.rename(path_);
    const UniqueFd created(::open(path_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
    return created.ok();
}

void ScrivelloFolder::close() {
    stopAutoSave();
    keepBuiltIndex();
    history_.clear();
    deleteBackup();
    unload();
}

void ScrivelloFolder::deleteBackup() {
    stopAutoSave();
    const std::string backup = getBackupName();
    // A back-up of this name that another notebook or program writes is theirs;
    // so is one that the writer of a notebook opened read-only left behind.
    if (!keepBackup_ &&
        (backupInUse_ || (!openElsewhere_ && !isHeld(lockFileOf(kBackupLock, backup))))) {
        removeFile(backup);
    }
    if (backupInUse_) {
        // The page set's changes lived in the back-up: writing it on would
        // reach a deleted file, so it is read afresh from the notebook.
        unload();
        storage_.rename(path_);
    }
    backupInUse_ = false;
    backupLock_.reset();
}
