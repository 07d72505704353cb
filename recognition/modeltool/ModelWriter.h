#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "recognition/modeltool/Estimation.h"

namespace zoq::modeltool {

// A fenone's prototypes in one codebook, with natural-log weights.
struct FenoneList {
    std::vector<uint16_t> prototypes;
    std::vector<double> logWeights;
};

struct TreeNode {
    DiagonalGaussian gaussian;  // its weights and centre; the weight share is unused
    std::vector<uint16_t> leaves;
};

// One codebook as estimated, in doubles.
struct CodebookModel {
    uint16_t featureCode = 0;
    // Rows of the projection applied to the spliced vector (the engine's
    // eigen matrix before its scale of 8192).
    std::vector<std::vector<double>> projection;
    std::vector<DiagonalGaussian> prototypes;
    std::vector<TreeNode> tree;
    // Per lexeme, the natural log of P(prototype | lexeme).
    std::vector<std::vector<double>> logProtGivenLexeme;
    // Per fenone (number 0 included), its prototype list.
    std::vector<FenoneList> fenones;
};

// The natural logs of a fenone's transitions: stay (with a frame), move on
// (with a frame) and move on without a frame.
struct FenoneTransitions {
    double stay = 0.0;
    double move = 0.0;
    double skip = 0.0;
};

// Frame counts a lexeme spans: the natural log of each count's probability,
// counts from `min` to `max`.
struct LengthModel {
    uint16_t min = 1;
    uint16_t max = 1;
    std::vector<double> logProbability;
};

struct ModelSet {
    std::string characters;                      // Latin-1, one byte a character
    std::vector<std::vector<uint16_t>> lexemes;  // per character, its lexeme numbers
    std::vector<LengthModel> lengths;            // per lexeme
    // Per lexeme: fenone numbers of its states, then one for the final state.
    std::vector<std::vector<uint16_t>> baseforms;
    std::vector<FenoneTransitions> transitions;  // per fenone
    uint16_t halfWin = 3;
    uint16_t considerTop = 3;
    std::vector<CodebookModel> codebooks;

    std::size_t lexemeCount() const { return lengths.size(); }
};

// The engine's integer forms of the estimates: these constants follow from
// its scoring arithmetic and must change with it.
namespace quantise {
// Prototype and fenone weights, character-given-prototype tables: 256 x log10.
double log10Units(double naturalLog);
// Lexeme lengths and fenone transitions: 64 x natural log.
double lengthUnits(double naturalLog);
// The weight of a prototype dimension of deviation `deviation`, so that the
// scorer's (t^2 / 16) / 18 with t = |x - c| w / 16384 is 256 log10 of the
// Gaussian's exponent.
int32_t gaussWeight(double deviation);
// The bias in the scorer's distance units for a log normaliser (the sum of
// the log deviations).
double gaussBias(double logNormaliser);
int16_t eigenEntry(double value);
}  // namespace quantise

// Writes every model file of `model` into `folder` (created when missing).
// The symbol set, allographs, lexeme lengths and baseforms go through the
// engine's converter; the other files are written in the engine's binary
// layouts. False with `error` when a file cannot be written.
bool writeModelFolder(const ModelSet& model, const std::filesystem::path& folder,
                      std::string* error);

}  // namespace zoq::modeltool
