#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

// A session writes its upload under the name it was given plus ".part" and
// gives the file its name only once the upload is whole, so a file under an
// upload's own name is never a piece of one.
inline constexpr std::string_view kUnfinishedSuffix = ".part";

// Where the session writes `upload` until it is complete.
std::filesystem::path UnfinishedUploadPath(const std::filesystem::path& upload);

// Removes the empty file reserved under `upload`'s name, if that is all
// there is; a file with content is someone's upload and stays.
void RemoveEmptyReservation(const std::filesystem::path& upload);

// Removes what sessions cut short by a kill left in `folder`: each
// "<name>.part", and the empty file reserved under <name> beside it. Nothing
// else is touched. Answers the upload paths (<name>) whose sessions were cut.
// For the program to call as it starts, before its receiver runs.
std::vector<std::filesystem::path> RemoveUnfinishedUploads(const std::filesystem::path& folder);
