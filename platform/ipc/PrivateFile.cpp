/*
 * Decides whether an open file is private to the user and makes private folders on the way to a
 * path. Both report failure as false after logging the reason, so callers need not log it again.
 */
#include "platform/ipc/PrivateFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "platform/log/Log.h"

namespace zoq::platform::ipc {
namespace {

constexpr log::Category kPrivateLog{"zoq.platform.ipc"};

std::string octalMode(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

}  // namespace

// Checks the descriptor, not the name, so the answer holds for the very file the caller goes on to
// use.
bool isPrivateFile(int fd, std::string_view name) {
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        log::error(kPrivateLog, "Cannot check ", name, ": ",
                   std::generic_category().message(errno));
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        log::error(kPrivateLog, "Refusing ", name, ": it is not a regular file.");
        return false;
    }
    // Any group or other bit refuses: 0640 & 077 leaves 040, while 0600 leaves 0.
    if (st.st_uid != geteuid() || (st.st_mode & 077) != 0) {
        log::error(kPrivateLog, "Refusing ", name, ": it belongs to user ", st.st_uid,
                   " with mode ", octalMode(st.st_mode), ", but must belong to user ", geteuid(),
                   " with no access for others (0600). Another user may have made it to "
                   "read or change this user's data; remove it, or ask the administrator to.");
        return false;
    }
    return true;
}

bool makePrivateFolders(const std::filesystem::path& folder) {
    std::filesystem::path path;
    for (const auto& part : folder) {
        path /= part;
        // For /a/b this tries /, /a and /a/b in turn; those already there give EEXIST and keep
        // their mode.
        if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
            log::error(kPrivateLog, "Cannot create the folder ", path.string(), ": ",
                       std::generic_category().message(errno));
            return false;
        }
    }
    return true;
}

}  // namespace zoq::platform::ipc
