#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "recognition/modeltool/ModelBuilder.h"

namespace zoq::modeltool {

// The figures of one test set.
struct SetFigures {
    std::string name;
    std::string settings;  // the instance settings it was measured with
    std::size_t words = 0;
    std::size_t top1 = 0;
    std::size_t top5 = 0;
    std::size_t unidentified = 0;  // no answer, or "?UNIDENTIFIED?"
    std::size_t characterErrors = 0;
    std::size_t characters = 0;
    std::vector<double> seconds;  // per word

    double top1Rate() const { return words ? double(top1) / double(words) : 0.0; }
    double top5Rate() const { return words ? double(top5) / double(words) : 0.0; }
    double characterErrorRate() const {
        return characters ? double(characterErrors) / double(characters) : 0.0;
    }
    double percentile(double share) const;
};

// Levenshtein distance between two byte strings.
std::size_t editDistance(std::string_view a, std::string_view b);

// A labelled piece of test ink's text and the font it is drawn in.
struct TestItem {
    std::string text;
    std::size_t font = 0;
    bool heldOutWriter = false;
};

// The fixed test sets of a recipe, drawn from its seed: in-distribution
// (test words in the training fonts and ranges), held-out writing (ranges
// outside the training ones) and synthetic tokens.
struct TestSet {
    std::string name;
    std::vector<TestItem> items;
};
std::vector<TestSet> testSets(const Recipe& recipe, const BuildInputs& inputs,
                              std::size_t perSet);

// Recognises every set's ink with the model in `model` and its dict/.
bool evaluateModel(const Recipe& recipe, const DataPaths& paths,
                   const std::filesystem::path& model, std::size_t perSet,
                   std::vector<SetFigures>* out, std::string* error,
                   const std::function<void(std::string_view)>& progress = {});

// The figures as a plain text table.
std::string figuresTable(const std::vector<SetFigures>& figures);

}  // namespace zoq::modeltool
