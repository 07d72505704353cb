#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zoq::modeltool {

// How one model is built: a small "key = value" text file, '#' starting a
// comment. The keys are described in recipes/README.md.
// The most allographs a recipe may ask for per character.
constexpr uint32_t MAX_ALLOGRAPHS = 16;
constexpr uint32_t MAX_FONT_WEIGHT = 100;

struct Recipe {
    std::string name;
    uint64_t seed = 0;
    std::vector<std::string> fonts;
    // Each font's share of the training ink against the others', 1 unless
    // the recipe writes "font*N"; one weight per font.
    std::vector<uint32_t> fontWeights;
    uint32_t trainWords = 0;
    uint32_t validationWords = 0;
    uint32_t testWords = 0;
    uint32_t samplesPerWord = 1;
    // Numbers, dates, times and amounts drawn for training, each by one
    // writer; 0 draws one for every eight training words.
    uint32_t tokens = 0;
    uint32_t codebooks = 1;
    uint32_t endClusters = 0;
    // Viterbi passes that realign each character's frames to its states,
    // after the even split of the free alignment; 0 keeps the split.
    uint32_t viterbiPasses = 0;
    // Fonts only the test sets draw: letter designs held out of training.
    std::vector<std::string> testFonts;
    // The percentage of training writers with an ordinary writer's habits
    // (timed pen, hooks, noise, reversed strokes, lifts, ...), not only
    // size, slant, spacing and tremor.
    uint32_t writerHabits = 0;
    // Allographs per character, clustered from the training fonts' glyphs;
    // 0 gives each named letter design its own (see fontDesign).
    uint32_t allographs = 0;

    // The recipe in `text`, or nullopt with the line at fault in `error`:
    // an unknown or repeated key, a value out of range, a required key missing.
    static std::optional<Recipe> parse(std::string_view text, std::string* error);
    static std::optional<Recipe> read(const std::filesystem::path& file, std::string* error);
};

}  // namespace zoq::modeltool
