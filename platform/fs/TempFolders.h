#pragma once

#include <filesystem>
#include <string_view>

#include "platform/fs/UniqueFd.h"

// Folders for temporary files. The private folder holds files this process
// makes and deletes itself; the hand-off folder holds files that another
// program opens later (a viewer, the mail program). Both are 0700 and owned
// by the user, so no other user can read, predict or plant a file in them.
//
// Errors are std::system_error carrying errno.
namespace zoq::platform {

// This process's private folder: made with mkdtemp under $TMPDIR (else /tmp)
// on first use, mode 0700, and removed with its files when the process ends
// normally.
const std::filesystem::path& privateTempFolder();

// The user's hand-off folder, "tmp" below the data root: made 0700 when
// missing; refused (EPERM) when it is not a folder of its own (a link, a
// file), when another user owns it or when its mode lets others in.
std::filesystem::path handOffFolder();

// A new file in `folder` named `prefix`, random characters and `suffix`,
// created exclusively and without following links (O_EXCL | O_NOFOLLOW),
// mode 0600.
struct ExclusiveFile {
    UniqueFd fd;
    std::filesystem::path path;
};
ExclusiveFile createExclusiveFile(const std::filesystem::path& folder, std::string_view prefix,
                                  std::string_view suffix);

}  // namespace zoq::platform
