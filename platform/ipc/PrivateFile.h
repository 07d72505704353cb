#pragma once

#include <filesystem>
#include <string_view>

namespace zoq::platform::ipc {

// Whether the file open on `fd` is this user's alone: a regular file that the
// user owns and that neither group nor others may use. Another user who made
// the name first could otherwise read or change what we share through it, so
// callers refuse the object when this is false. Logs why, naming `name`.
bool isPrivateFile(int fd, std::string_view name);

// Creates the folders missing on the way to `folder` with mode 0700 (the
// umask would leave them open to others). False when one cannot be made.
bool makePrivateFolders(const std::filesystem::path& folder);

}  // namespace zoq::platform::ipc
