#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "recognition/modeltool/Evaluation.h"

namespace zoq::modeltool {

// The reference recognizer's figures on the same test sets: per set, its
// characters read alone (no lexicon) and decoded against the dictionary.
struct ReferenceFigures {
    std::vector<SetFigures> plain;
    std::vector<SetFigures> lexicon;
    std::size_t trainingSamples = 0;
    double trainingSeconds = 0.0;
};

// Samples of each character kept for zinnia's training.
inline constexpr std::size_t ZINNIA_SAMPLES_PER_CHARACTER = 100;

// Trains zinnia on characters cut from synthetic ink of the recipe's
// training words and tokens (its fonts and writer ranges), writing its
// model into `work`, then reads every test set's ink character by
// character at the true boundaries.
bool evaluateZinnia(const Recipe& recipe, const DataPaths& paths, std::size_t perSet,
                    const std::filesystem::path& work, ReferenceFigures* out, std::string* error,
                    const std::function<void(std::string_view)>& progress = {});

// The ink drawn black on white at 300 dots per inch with a round pen
// `penWidth` thousandths of an inch wide, as a binary PGM image; a margin
// of 20 dots all round. Empty for ink without points or wider or taller
// than 4000 dots.
std::string rasterise(const Ink& ink, double penWidth);

// tesseract (`program`) on every test set's ink rasterised, one word per
// image (page segmentation 8), English; its time per word includes
// starting the program. The images go into `work`.
bool evaluateTesseract(const Recipe& recipe, const DataPaths& paths, std::size_t perSet,
                       const std::string& program, const std::filesystem::path& work,
                       std::vector<SetFigures>* out, std::string* error,
                       const std::function<void(std::string_view)>& progress = {});

// Ours against a reference, set by set: word top-1, character error rate
// and time per word as ratios, each only where the reference's figure is
// not 0.
std::string ratioTable(const std::vector<SetFigures>& ours, const std::vector<SetFigures>& theirs,
                       std::string_view reference);

}  // namespace zoq::modeltool
