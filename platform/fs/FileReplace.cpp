#include "platform/fs/FileReplace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <string>
#include <thread>

#include "platform/fs/AtomicFile.h"
#include "platform/fs/FileIo.h"
#include "platform/fs/RollbackJournal.h"
#include "platform/fs/UniqueFd.h"

namespace zoq::platform {
namespace {

int& refusedLinkError() {
    static int error = 0;
    return error;
}

// The answers of a file system that keeps no second names for a file, as
// against one that fails: a copy does the link's work there. (ENOTSUP is
// EOPNOTSUPP on Linux.)
bool refusesLinks(int error) {
    switch (error) {
        case EXDEV:
        case EPERM:
        case EMLINK:
        case ENOTSUP:
        case ENOSYS:
            return true;
        default:
            return false;
    }
}

// 0 once `name` is a second name of `file`, else the reason it is not.
int linkStep(const std::filesystem::path& file, const std::filesystem::path& name) {
    try {
        detail::reachStep(WriteStep::Link, "cannot link", file);
    } catch (const std::system_error& e) {
        return e.code().value();
    }
    if (refusedLinkError() != 0) {
        return refusedLinkError();
    }
    return ::link(file.c_str(), name.c_str()) == 0 ? 0 : errno;
}

// Copies `file` to the new file `name`, flushed; EEXIST when that name is
// taken, 0 when copied. Other failures throw and leave no copy.
int copyStep(const std::filesystem::path& file, const std::filesystem::path& name) {
    const UniqueFd in(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    if (!in || ::fstat(in.get(), &info) != 0) {
        detail::throwErrno("cannot read", file);
    }
    const UniqueFd out(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!out) {
        if (errno == EEXIST) {
            return EEXIST;
        }
        detail::throwErrno("cannot copy", file);
    }
    try {
        detail::reachStep(WriteStep::WriteTemp, "cannot copy", file);
        if (!copyAll(in.get(), out.get())) {
            detail::throwErrno("cannot copy", file);
        }
        // The copy may be renamed back over the file. Media without modes
        // refuse this; the copy then stays private (0600).
        ::fchmod(out.get(), info.st_mode & 07777);
        detail::reachStep(WriteStep::FlushTemp, "cannot flush a copy of", file);
        if (::fsync(out.get()) != 0) {
            detail::throwErrno("cannot flush a copy of", file);
        }
    } catch (...) {
        ::unlink(name.c_str());
        throw;
    }
    return 0;
}

// The file that takes `target`'s place by rename hands over its own inode:
// it takes `target`'s owner, then its mode (a change of owner may clear
// set-id bits).
// Unchanged attributes are not set again: the flush that follows would have
// to write the inode.
void takeAttributes(int fd, const struct stat& target, const std::filesystem::path& targetPath) {
    detail::giveOwner(fd, target);
    struct stat own {};
    if (::fstat(fd, &own) != 0) {
        detail::throwErrno("cannot examine the replacement of", targetPath);
    }
    // EPERM: media that keep no modes (FAT), where the target has none either.
    if ((own.st_mode & 07777) != (target.st_mode & 07777) &&
        ::fchmod(fd, target.st_mode & 07777) != 0 && errno != EPERM) {
        detail::throwErrno("cannot give the mode of", targetPath);
    }
}

}  // namespace

std::filesystem::path resolveSymlinks(std::filesystem::path path) {
    for (int hop = 0; hop < 40; ++hop) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            return path;
        }
        std::error_code error;
        const std::filesystem::path next = std::filesystem::read_symlink(path, error);
        if (error) {
            detail::throwErrno(error.value(), "cannot read link", path);
        }
        path = next.is_absolute() ? next : detail::folderOf(path) / next;
    }
    detail::throwErrno(ELOOP, "cannot follow links of", path);
}

UniqueFd discardRestorePoint(const std::filesystem::path& point) {
    UniqueFd held(::open(point.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    ::unlink(point.c_str());
    return held;
}

void closeInBackground(UniqueFd fd) {
    if (!fd) {
        return;
    }
    try {
        // The descriptor closes as the thread lets go of its function.
        std::thread([held = std::move(fd)] {}).detach();
    } catch (const std::system_error&) {
        // No thread to spare: the descriptor closes here, and the caller waits.
    }
}

std::filesystem::path keepRestorePoint(const std::filesystem::path& file, std::string_view prefix) {
    const std::filesystem::path folder = detail::folderOf(file);
    bool linking = true;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::filesystem::path name = folder / (std::string(prefix) + detail::randomSuffix());
        if (linking) {
            const int error = linkStep(file, name);
            if (error == 0) {
                return name;
            }
            if (error == EEXIST) {
                continue;
            }
            if (!refusesLinks(error)) {
                detail::throwErrno(error, "cannot link", file);
            }
            linking = false;
        }
        if (copyStep(file, name) == 0) {
            return name;
        }
    }
    detail::throwErrno(EEXIST, "cannot find a free name beside", file);
}

void moveIntoPlace(const std::filesystem::path& source, const std::filesystem::path& target) {
    const std::filesystem::path place = resolveSymlinks(target);
    const std::string what = "cannot put \"" + source.string() + "\" in place of";
    // Journals left by crashed in-place updates belong to the files as they
    // were: settle them before the names change.
    RollbackJournal::recover(source);
    RollbackJournal::recover(place);
    {
        const UniqueFd fd(::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (!fd) {
            detail::throwErrno(what, place);
        }
        if (struct stat info{}; ::stat(place.c_str(), &info) == 0) {
            takeAttributes(fd.get(), info, place);
        }
        detail::reachStep(WriteStep::FlushTemp, what, place);
        if (::fsync(fd.get()) != 0) {
            detail::throwErrno(what, place);
        }
    }
    detail::reachStep(WriteStep::Rename, what, place);
    if (::rename(source.c_str(), place.c_str()) != 0) {
        detail::throwErrno(what, place);
    }
    // Once renamed, every failure must say that the move happened, running out
    // of memory too: a caller that took it for "nothing moved" would go on
    // using a source that is gone.
    try {
        const std::filesystem::path folder = detail::folderOf(place);
        try {
            detail::reachStep(WriteStep::FlushFolder, "cannot flush folder", folder);
            syncFolder(folder);
        } catch (const std::system_error& e) {
            throw FolderFlushError(e.code(), "cannot flush folder \"" + folder.string() + "\"");
        }
    } catch (const std::bad_alloc&) {
        throw FolderFlushError(std::make_error_code(std::errc::not_enough_memory),
                               "cannot flush the folder of the moved file");
    }
}

void refuseLinksForTesting(int error) {
    refusedLinkError() = error;
}

}  // namespace zoq::platform
