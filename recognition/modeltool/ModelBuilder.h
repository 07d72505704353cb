#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "recognition/modeltool/HersheyFont.h"
#include "recognition/modeltool/InkGenerator.h"
#include "recognition/modeltool/Recipe.h"
#include "recognition/modeltool/SyntheticTokens.h"
#include "recognition/modeltool/WordSets.h"

namespace zoq::modeltool {

// Where the packaged data is read from.
struct DataPaths {
    std::filesystem::path fonts = "/usr/share/hershey-fonts";
    std::filesystem::path outlineFonts = "/usr/share/fonts";
    std::filesystem::path dictionaries = "/usr/share/dict";
    std::filesystem::path docs = "/usr/share/doc";
    std::filesystem::path dpkgStatus = "/var/lib/dpkg/status";
};

// The characters a model knows: those every training font draws and a
// label may hold, in byte order.
std::string modelCharacters(const std::vector<const HersheyFont*>& fonts);

// The letter design a font draws: the script fonts share one, the print
// fonts another, the roman and the italic serif fonts one each; any other
// font (an outline font too) is its own.
std::string fontDesign(std::string_view font);

// The ranges the next training writer is drawn from: with the recipe's
// share of writers, an ordinary writer's habits. Draws from `random` only
// when the recipe gives habits.
StyleRanges trainingWriters(const Recipe& recipe, Random& random);

// Whether a font draws joined script letters, which a writer joins.
bool isScriptFont(std::string_view font);

// The fonts, word lists and splits of a recipe.
struct BuildInputs {
    std::vector<std::string> fontNames;
    std::vector<HersheyFont> fonts;
    std::vector<TieredWord> dictionary;  // the standard list's words, Latin-1
    std::vector<TieredWord> lexicon;     // the words of all three lists, Latin-1
    WordSplit split;                     // drawable words only
    std::vector<TieredWord> outside;     // drawable words of the large list only
};

// The stroke font `name` of the fonts folder; a name ending in "-single"
// is the font with its shadow strokes dropped (one stroke per line drawn).
// A name ending in ".ttf" or ".otf" is an outline font file below the
// outline fonts folder, read as strokes (readOutlineFont).
std::optional<HersheyFont> readFont(const DataPaths& paths, std::string_view name,
                                    std::string* error);

bool loadInputs(const Recipe& recipe, const DataPaths& paths, BuildInputs* out, std::string* error);

// Builds the model folder `out` from the recipe: every model file, the
// dictionary images in dict/ and NOTICE. `progress` hears the stage names.
bool buildModel(const Recipe& recipe, const DataPaths& paths, const std::filesystem::path& out,
                const std::function<void(std::string_view)>& progress, std::string* error);

}  // namespace zoq::modeltool
