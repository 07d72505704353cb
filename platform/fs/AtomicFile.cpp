#include "platform/fs/AtomicFile.h"

#include "platform/fs/FileIo.h"
#include "platform/fs/RollbackJournal.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <utility>

namespace zoq::platform {
namespace {

std::filesystem::path folderOf(const std::filesystem::path& path) {
    std::filesystem::path folder = path.parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
}

std::string randomSuffix() {
    unsigned char bytes[6] = {};
    if (getrandom(bytes, sizeof bytes, 0) != sizeof bytes) {
        // Exclusive creation still protects us; the name only has to differ.
        static unsigned counter = 0;
        const unsigned value = static_cast<unsigned>(getpid()) * 2654435761u + ++counter;
        for (std::size_t i = 0; i < sizeof bytes; ++i) {
            bytes[i] = static_cast<unsigned char>(value >> (8 * (i % 4)));
        }
    }
    std::string text;
    for (const unsigned char byte : bytes) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", byte);
        text += hex;
    }
    return text;
}

}  // namespace

void syncFolder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        detail::throwErrno("cannot open folder", folder);
    }
    const int result = ::fsync(fd);
    const int error = errno;
    ::close(fd);
    // Some file systems cannot flush a folder; the rename is then as durable as they allow.
    if (result != 0 && error != EINVAL && error != EROFS) {
        detail::throwErrno(error, "cannot flush folder", folder);
    }
}

AtomicFile::AtomicFile(std::filesystem::path target) : target_(std::move(target)) {
    // The new file gets the target's permission bits, or the umask's for a new target.
    struct stat existing {};
    const bool hasTarget = ::stat(target_.c_str(), &existing) == 0;
    const std::string prefix = "." + target_.filename().string() + ".tmp-";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::filesystem::path candidate = folderOf(target_) / (prefix + randomSuffix());
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) {
                continue;
            }
            detail::throwErrno("cannot create file beside", target_);
        }
        fd_ = fd;
        tempPath_ = std::move(candidate);
        break;
    }
    if (fd_ < 0) {
        detail::throwErrno(EEXIST, "cannot create file beside", target_);
    }
    if (hasTarget && ::fchmod(fd_, existing.st_mode & 07777) != 0) {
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
      fd_(std::exchange(other.fd_, -1)),
      committed_(other.committed_) {}

AtomicFile& AtomicFile::operator=(AtomicFile&& other) noexcept {
    if (this != &other) {
        discard();
        target_ = std::move(other.target_);
        tempPath_ = std::move(other.tempPath_);
        fd_ = std::exchange(other.fd_, -1);
        committed_ = other.committed_;
    }
    return *this;
}

void AtomicFile::write(const void* data, std::size_t size) {
    if (fd_ < 0) {
        detail::throwErrno(EBADF, "cannot write (already committed or discarded)", target_);
    }
    detail::reachStep(WriteStep::WriteTemp, "cannot write", tempPath_);
    detail::writeAll(fd_, data, size, tempPath_);
}

void AtomicFile::commit() {
    if (fd_ < 0) {
        detail::throwErrno(EBADF, "cannot commit (already committed or discarded)", target_);
    }
    try {
        detail::reachStep(WriteStep::FlushTemp, "cannot flush", tempPath_);
        detail::fsyncOrThrow(fd_, tempPath_);
        if (::close(std::exchange(fd_, -1)) != 0) {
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
    detail::reachStep(WriteStep::FlushFolder, "cannot flush folder", folderOf(target_));
    syncFolder(folderOf(target_));
}

void AtomicFile::discard() noexcept {
    if (fd_ >= 0) {
        ::close(std::exchange(fd_, -1));
    }
    if (!committed_ && !tempPath_.empty()) {
        ::unlink(tempPath_.c_str());
        tempPath_.clear();
    }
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
