#pragma once

#include <string>

#include "recognition/modeltool/ModelBuilder.h"

namespace zoq::modeltool {

// The version of what a model folder holds and how it is estimated. It
// changes when the engine's features or file formats, or the tool's
// estimation, change, so that installed models are rebuilt then; a rebuild
// of the tool alone keeps it.
inline constexpr int MODEL_FORMAT_VERSION = 5;

// The recipe's fields in one fixed form: comments and layout of the recipe
// file do not change it.
std::string canonicalRecipe(const Recipe& recipe);

// What a model built now from `recipe` would be stamped with: the model
// format, the recipe, its seed and the versions of the packages it is made
// from. A folder whose STAMP differs is stale.
std::string modelStamp(const Recipe& recipe, const DataPaths& paths);

// The name of the stamp file in a model folder, written last by a build so
// that an interrupted build leaves none.
inline constexpr const char* STAMP_FILE = "STAMP";

}  // namespace zoq::modeltool
