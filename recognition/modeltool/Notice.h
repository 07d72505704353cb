#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "recognition/modeltool/Recipe.h"

namespace zoq::modeltool {

struct DataPaths;

// The paragraph of a Debian copyright file that starts with the line
// "License: <name>", up to the blank line that ends it, verbatim (without
// the ending blank line); nullopt when there is none.
std::optional<std::string> licenseParagraph(std::string_view copyright, std::string_view name);

// The version of an installed package from the dpkg status file, or
// "not installed".
std::string packageVersion(const std::filesystem::path& dpkgStatus, std::string_view package);

// The packages a model is made from.
inline constexpr std::string_view MODEL_PACKAGES[] = {"hershey-fonts-data", "wamerican",
                                                      "wamerican-small", "wamerican-large"};

// The packages a recipe's model is made from: MODEL_PACKAGES and, when it
// trains on outline fonts, the library that draws them and the packages of
// the font folders it names, in that order.
std::vector<std::string> modelPackages(const Recipe& recipe);

// NOTICE beside a model: what it was built from (recipe, seed, package
// versions), the whole stroke-font licence paragraph and the whole word-list
// copyright file, both verbatim.
bool writeNotice(const Recipe& recipe, const DataPaths& paths, const std::filesystem::path& file,
                 std::string* error);

}  // namespace zoq::modeltool
