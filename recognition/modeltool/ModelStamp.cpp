/*
 * Turns a recipe into plain text that can be compared byte for byte, so equal settings and package
 * versions give equal stamps. The stamp opens with the format version, name and seed, then lists
 * the packages, and ends with the canonical recipe, which itself ends with the optional keys.
 */
#include "recognition/modeltool/ModelStamp.h"

#include "recognition/modeltool/Notice.h"

namespace zoq::modeltool {

namespace {

// The keys a recipe may leave out, only where it gives them, so that the
// stamps of recipes without them stay as they were.
std::string optionalKeys(const Recipe& recipe) {
    std::string out;
    if (!recipe.testFonts.empty()) {
        std::string fonts;
        for (const std::string& f : recipe.testFonts) {
            fonts += (fonts.empty() ? "" : ", ") + f;
        }
        out += "test-fonts = " + fonts + "\n";
    }
    // Zero counts as left out: a recipe that sets 0 gets the same text as one without the key.
    if (recipe.tokens > 0) {
        out += "tokens = " + std::to_string(recipe.tokens) + "\n";
    }
    if (recipe.allographs > 0) {
        out += "allographs = " + std::to_string(recipe.allographs) + "\n";
    }
    if (recipe.writerHabits > 0) {
        out += "writer-habits = " + std::to_string(recipe.writerHabits) + "\n";
    }
    return out;
}

}  // namespace

std::string canonicalRecipe(const Recipe& recipe) {
    std::string fonts;
    for (std::size_t i = 0; i < recipe.fonts.size(); ++i) {
        // A font past the end of the weights has weight 1, and that weight is not written: fonts
        // a, b, c with weights 1, 3 give "a, b*3, c".
        const uint32_t weight = i < recipe.fontWeights.size() ? recipe.fontWeights[i] : 1;
        fonts += (fonts.empty() ? "" : ", ") + recipe.fonts[i] +
                 (weight == 1 ? std::string() : "*" + std::to_string(weight));
    }
    // Key names, order and spacing are part of the stamp, so altering any of them here makes
    // existing folders stale.
    return "name = " + recipe.name + "\nseed = " + std::to_string(recipe.seed) +
           "\nfonts = " + fonts + "\ntrain-words = " + std::to_string(recipe.trainWords) +
           "\nvalidation-words = " + std::to_string(recipe.validationWords) +
           "\ntest-words = " + std::to_string(recipe.testWords) +
           "\nsamples-per-word = " + std::to_string(recipe.samplesPerWord) +
           "\ncodebooks = " + std::to_string(recipe.codebooks) +
           "\nend-clusters = " + std::to_string(recipe.endClusters) +
           "\nviterbi-passes = " + std::to_string(recipe.viterbiPasses) + "\n" +
           optionalKeys(recipe);
}

std::string modelStamp(const Recipe& recipe, const DataPaths& paths) {
    std::string text = "model-format " + std::to_string(MODEL_FORMAT_VERSION) + "\n";
    text += "recipe " + recipe.name + "\nseed " + std::to_string(recipe.seed) + "\n";
    // Packages keep the order modelPackages returns, so a different order alone also changes the
    // stamp.
    for (const std::string& p : modelPackages(recipe)) {
        text += "package " + p + " " + packageVersion(paths.dpkgStatus, p) + "\n";
    }
    text += "--- recipe\n" + canonicalRecipe(recipe);
    return text;
}

}  // namespace zoq::modeltool
