#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>

#include "platform/fs/UniqueFd.h"

namespace zoq::platform {

// The file that `path`'s symbolic links lead to (`path` itself when it is no
// link), so that replacing it keeps the links. A dangling link leads to the
// file it names. Errors are std::system_error carrying errno (ELOOP after 40
// links).
std::filesystem::path resolveSymlinks(std::filesystem::path path);

// Keeps the present content of `file` under a new name beside it, `prefix`
// followed by random characters, so that it can be put back after `file` has
// been replaced by a rename: a hard link, which copies nothing, or where the
// file system refuses links (FAT media, too many links, not permitted, ...) a
// flushed copy with the file's mode. Answers the new name. Errors are
// std::system_error carrying errno, and leave nothing behind.
std::filesystem::path keepRestorePoint(const std::filesystem::path& file, std::string_view prefix);

// Removes a restore point's name once it is no longer needed, and answers a
// descriptor that still holds its content (empty when it cannot be opened).
// Where that was the replaced file's last name, the file system frees the
// content as the descriptor closes: for a large file that takes long and
// holds up the file system's journal, which every flush waits for. Hand it to
// closeInBackground once the flushes that matter are done; a crash meanwhile
// leaves no name behind.
UniqueFd discardRestorePoint(const std::filesystem::path& point);

// Closes `fd` on a thread of its own (here, when no thread can be had).
void closeInBackground(UniqueFd fd);

// Thrown by moveIntoPlace when the move has happened but the folder could not
// be flushed: the new content is in place, only its durability is in doubt.
class FolderFlushError : public std::system_error {
public:
    using std::system_error::system_error;
};

// Puts the whole file `source` in the place of `target` by renaming it over
// `target`, so that a crash leaves one or the other: `source` is flushed first
// and given `target`'s mode and owner (the owner as far as this process may
// set it), and the folder is flushed after. A `target` reached through symbolic
// links is replaced where they lead; the links stay. Errors are
// std::system_error carrying errno (EXDEV when the two are on different file
// systems), with nothing moved, or FolderFlushError once moved (whatever then
// went wrong, a lack of memory too).
void moveIntoPlace(const std::filesystem::path& source, const std::filesystem::path& target);

// Test only: every hard link this process tries from now on is refused with
// `error` (EXDEV, EPERM, EMLINK, ENOTSUP, ...) as a file system without links
// would refuse it; 0 allows links again. Not thread-safe.
void refuseLinksForTesting(int error);

}  // namespace zoq::platform
