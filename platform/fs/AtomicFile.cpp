#include "platform/fs/AtomicFile.h"

#include "platform/fs/FileIo.h"
#include "platform/fs/FileReplace.h"
#include "platform/fs/RollbackJournal.h"
#include "platform/fs/UniqueFd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <ctime>
#include <string>
#include <utility>

namespace zoq::platform {
namespace {

constexpr std::string_view kTempMarker = ".tmp-";
constexpr std::size_t kSuffixLength = 12;

// ".name.tmp-" followed by the random suffix, as AtomicFile names its new files.
bool isTemporaryName(std::string_view name) {
    const std::size_t marker = name.rfind(kTempMarker);
    if (name.size() < 2 || name.front() != '.' || marker == std::string_view::npos || marker < 2 ||
        name.size() - marker - kTempMarker.size() != kSuffixLength) {
        return false;
    }
    for (const char c : name.substr(marker + kTempMarker.size())) {
        if (!std::isxdigit(static_cast<unsigned char>(c)) ||
            std::isupper(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

// A writer holds a write lock on its new file's open file description until
// it is done; the kernel drops it when the writer dies. A sweep that can take
// a read lock therefore knows that nobody is writing the file.
bool tryLock(int fd, short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

}  // namespace

void syncFolder(const std::filesystem::path& folder) {
    const UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) {
        detail::throwErrno("cannot open folder", folder);
    }
    const int result = ::fsync(fd.get());
    const int error = errno;
    // Some file systems cannot flush a folder; the rename is then as durable as they allow.
    if (result != 0 && error != EINVAL && error != EROFS) {
        detail::throwErrno(error, "cannot flush folder", folder);
    }
}

AtomicFile::AtomicFile(std::filesystem::path target) : target_(resolveSymlinks(std::move(target))) {
    // The new file gets the target's owner and permission bits, or ours and the
    // umask's for a new target.
    struct stat existing {};
    const bool hasTarget = ::stat(target_.c_str(), &existing) == 0;
    const std::string prefix = "." + target_.filename().string() + ".tmp-";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::filesystem::path candidate =
            detail::folderOf(target_) / (prefix + detail::randomSuffix());
        UniqueFd fd(::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (!fd) {
            if (errno == EEXIST) {
                continue;
            }
            detail::throwErrno("cannot create file beside", target_);
        }
        fd_ = std::move(fd);
        tempPath_ = std::move(candidate);
        // Without the lock a sweep would only go by age; writing goes on.
        tryLock(fd_.get(), F_WRLCK);
        break;
    }
    if (!fd_) {
        detail::throwErrno(EEXIST, "cannot create file beside", target_);
    }
    if (hasTarget) {
        detail::giveOwner(fd_.get(), existing);
    }
    if (hasTarget && ::fchmod(fd_.get(), existing.st_mode & 07777) != 0) {
        const int error = errno;
        discard();
        detail::throwErrno(error, "cannot set permissions of", tempPath_);
    }
}

AtomicFile::~AtomicFile() {
    discard();
}

AtomicFile::AtomicFile(AtomicFile&& other) noexcept
    : target_(std::move(other.target_)),
      tempPath_(std::move(other.tempPath_)),
      fd_(std::move(other.fd_)),
      committed_(other.committed_) {}

AtomicFile& AtomicFile::operator=(AtomicFile&& other) noexcept {
    if (this != &other) {
        discard();
        target_ = std::move(other.target_);
        tempPath_ = std::move(other.tempPath_);
        fd_ = std::move(other.fd_);
        committed_ = other.committed_;
    }
    return *this;
}

void AtomicFile::write(const void* data, std::size_t size) {
    if (!fd_) {
        detail::throwErrno(EBADF, "cannot write (already committed or discarded)", target_);
    }
    detail::reachStep(WriteStep::WriteTemp, "cannot write", tempPath_);
    detail::writeAll(fd_.get(), data, size, tempPath_);
}

void AtomicFile::commit() {
    if (!fd_) {
        detail::throwErrno(EBADF, "cannot commit (already committed or discarded)", target_);
    }
    try {
        detail::reachStep(WriteStep::FlushTemp, "cannot flush", tempPath_);
        detail::fsyncOrThrow(fd_.get(), tempPath_);
        if (!fd_.close()) {
            detail::throwErrno("cannot close", tempPath_);
        }
        // A journal left by a crashed in-place update belongs to the old file;
        // settle it now, or it would be played over the new one.
        RollbackJournal::recover(target_);
        detail::reachStep(WriteStep::Rename, "cannot replace", target_);
        if (::rename(tempPath_.c_str(), target_.c_str()) != 0) {
            detail::throwErrno("cannot replace", target_);
        }
    } catch (...) {
        discard();
        throw;
    }
    committed_ = true;
    detail::reachStep(WriteStep::FlushFolder, "cannot flush folder", detail::folderOf(target_));
    syncFolder(detail::folderOf(target_));
}

void AtomicFile::discard() noexcept {
    fd_.reset();
    if (!committed_ && !tempPath_.empty()) {
        ::unlink(tempPath_.c_str());
        tempPath_.clear();
    }
}

int sweepStaleTemporaries(const std::filesystem::path& folder, std::chrono::seconds minimumAge) {
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    if (error) {
        return 0;
    }
    const auto now = std::time(nullptr);
    int removed = 0;
    // Advanced without throwing: a read error ends the sweep.
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        const std::filesystem::path path = entries->path();
        if (!isTemporaryName(path.filename().string())) {
            continue;
        }
        const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat info {};
        if (!fd || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
            now - info.st_mtime < minimumAge.count() || !tryLock(fd.get(), F_RDLCK)) {
            continue;  // not ours, too new, or its writer is still at it
        }
        if (::unlink(path.c_str()) == 0) {
            ++removed;
        }
    }
    return removed;
}

void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
    AtomicFile file(path);
    file.write(bytes);
    file.commit();
}

void writeFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    AtomicFile file(path);
    file.write(bytes);
    file.commit();
}

}  // namespace zoq::platform
