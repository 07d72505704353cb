#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "recognition/modeltool/InkGenerator.h"
#include "recognition/modeltool/ModelBuilder.h"

namespace zoq::modeltool {

// A page of words in lines, as one writer puts them down: each line's words
// left to right, the lines from the top.
struct SyntheticPage {
    Ink ink;  // text: the words with blanks between them and between lines
    std::vector<std::vector<std::string>> lines;
};

// Lays `lines` out as a page in `font` by one writer drawn from `random`:
// word gaps and line pitch in proportion to the writer's letter height.
std::optional<SyntheticPage> layOutPage(const std::vector<std::vector<std::string>>& lines,
                                        const HersheyFont& font, bool script, Random& random);

// "gap.probs" in `folder`, learned by the clustering component's own
// training run over `pages` synthetic pages of training words: each page is
// clustered in batch with its text as the reference. False with `error`
// when the component fails or the pages gave too few gaps for a model.
// `threshold` receives the model's X.
bool trainGapModel(const Recipe& recipe, const BuildInputs& inputs,
                   const std::filesystem::path& folder, std::size_t pages, int16_t* threshold,
                   std::string* error);

// X of the gap model in `folder` as the clustering component's open reads
// it, when that is the value the file holds; nullopt without a readable model.
std::optional<int16_t> readGapThreshold(const std::filesystem::path& folder);

}  // namespace zoq::modeltool
