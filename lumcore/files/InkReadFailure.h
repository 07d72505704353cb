#pragma once

#include <exception>
#include <filesystem>
#include <string>

namespace Lumora {

// Why ink could not be read from `file`, in words a user reads, naming the
// file: it does not exist, cannot be opened (and why), is a folder, is
// empty, is not an ink file, or is damaged (with what the reader found).
// `error` is what the reader threw; the file itself is looked at to tell the
// cases apart, so a text file and a cut-off ink file are not both "damaged".
std::string describeInkReadFailure(const std::filesystem::path& file, const std::exception& error);

}  // namespace Lumora
