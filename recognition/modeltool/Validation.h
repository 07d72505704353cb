#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "recognition/modeltool/Evaluation.h"

namespace zoq::modeltool {

// The search's instance settings a model is measured and shipped with.
struct SearchSettings {
    int wordGram = 0;      // 0: no language model; 4: the class unigram
    int useCharNgram = 0;  // 1: character n-grams replace dictionaries in the fast pass
};

// The settings the installed suite's first-run defaults carry, chosen on the
// validation split with every item a text of its own, as a label is: the
// class unigram (WordGram 4) penalises a lower-case word that starts a text
// and so capitalises single words; 1 and 2 measured the same as 0.
inline constexpr SearchSettings SHIPPED_SETTINGS{0, 0};

// The search component's open items for a model folder that holds its own
// language model files: "LoadLM=1", "LMDir=<folder>", "LoadCharNgram=1".
std::vector<std::string> searchOpenAttributes(const std::filesystem::path& model);
// The instance items "WordGram=<n>", "UseCharNgram=<n>".
std::vector<std::string> searchInstanceAttributes(const SearchSettings& settings);
// "WordGram n, UseCharNgram n", as the reports name them.
std::string describeSettings(const SearchSettings& settings);

// The validation sets of a recipe, each of at most `perSet` items:
// validation words, numbers, dates and times, and words of the large list
// outside the dictionary; never a word or token of the test sets.
std::vector<TestSet> validationSets(const Recipe& recipe, const BuildInputs& inputs,
                                    std::size_t perSet);

// Recognises the validation sets with `settings` (each item's ink as one
// word), the figures per set.
bool validateModel(const Recipe& recipe, const DataPaths& paths, const std::filesystem::path& model,
                   std::size_t perSet, const SearchSettings& settings, std::vector<SetFigures>* out,
                   std::string* error, const std::function<void(std::string_view)>& progress = {});

}  // namespace zoq::modeltool
