#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "recognition/modeltool/InkGenerator.h"
#include "recognition/modeltool/ModelBuilder.h"

namespace zoq::modeltool {

// How the clustering component parted synthetic pages into lines and words.
struct ClusteringFigures {
    std::size_t pages = 0;
    std::size_t strokes = 0;
    std::size_t trueWords = 0;
    std::size_t foundWords = 0;
    std::size_t rightWords = 0;          // found words whose strokes are exactly a true word's
    std::size_t strokesOnTheirLine = 0;  // strokes given their true line from the top
    bool gapModel = false;               // the model folder held "gap.probs"
    double seconds = 0.0;                // clustering time over all pages

    double precision() const { return foundWords ? double(rightWords) / double(foundWords) : 0.0; }
    double recall() const { return trueWords ? double(rightWords) / double(trueWords) : 0.0; }
    double f1() const {
        const double p = precision();
        const double r = recall();
        return p + r > 0.0 ? 2.0 * p * r / (p + r) : 0.0;
    }
    double lineAccuracy() const {
        return strokes ? double(strokesOnTheirLine) / double(strokes) : 0.0;
    }
};

// What the clustering made of one page: per stroke of the ink, its word
// over the page and its line from the top, both from 0.
struct PageParts {
    std::vector<int32_t> word;
    std::vector<int32_t> line;
};

// Runs the clustering component's batch mode over one page's strokes, with
// the gap model of `modelFolder` when it has one. False when a call fails.
bool clusterPage(const Ink& page, const std::filesystem::path& modelFolder, PageParts* out,
                 std::string* error);

// Scores one page: `parts` against the words and lines of the ink's text.
void scorePage(const Ink& page, const PageParts& parts, ClusteringFigures* figures);

// `pages` synthetic pages of the recipe's test words (three to six lines of
// two to five words, in a training font and hand), each clustered and
// scored.
bool evaluateClustering(const Recipe& recipe, const BuildInputs& inputs,
                        const std::filesystem::path& modelFolder, std::size_t pages,
                        ClusteringFigures* out, std::string* error);

std::string clusteringTable(const ClusteringFigures& figures);

}  // namespace zoq::modeltool
