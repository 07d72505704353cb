#include "recognition/modeltool/ModelWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/fs/AtomicFile.h"
#include "recognition/engine/convert/ModelConvert.h"

namespace zoq::modeltool {

namespace {

using Bytes = std::vector<uint8_t>;

// 256 / ln 10: natural logs to the engine's 256 log10 units.
const double LOG10_SCALE = 256.0 / std::log(10.0);
constexpr double LENGTH_SCALE = 64.0;
// The scorer's distance is divided by 18 (halved, then by 9) to give a log
// score, and each term is t^2 / 16 with t scaled by 2^14.
constexpr double DISTANCE_PER_SCORE = 18.0;
constexpr double TERM_DIVISOR = 16.0;
constexpr double WEIGHT_SCALE = 16384.0;
constexpr double EIGEN_SCALE = 8192.0;
// Floor of every table entry, well above the 16-bit minimum so that sums
// of a few entries stay in range.
constexpr double TABLE_FLOOR = -3000.0;
// The training counts of the means file are shares of this many samples.
constexpr uint32_t COUNT_SCALE = 1000000;
// The lengths' floor, as the converter stores an impossible count.
constexpr double LENGTH_FLOOR = -1000000.0;
// The characters of a line the converter reads.
constexpr std::size_t CONVERTER_LINE_CHARACTERS = 511;

void putLe(Bytes& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

void putBe(Bytes& out, uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) {
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

int64_t roundClamp(double value, int64_t lo, int64_t hi) {
    if (std::isnan(value)) {
        return lo;
    }
    return std::clamp<int64_t>(std::llround(std::clamp(value, double(lo), double(hi))), lo, hi);
}

uint32_t int32Bits(double value) {
    return static_cast<uint32_t>(roundClamp(value, std::numeric_limits<int32_t>::min(),
                                            std::numeric_limits<int32_t>::max()));
}

uint16_t tableEntry(double naturalLog) {
    return static_cast<uint16_t>(
        roundClamp(std::max(quantise::log10Units(naturalLog), TABLE_FLOOR), INT16_MIN, INT16_MAX));
}

std::string numberList(const std::vector<uint32_t>& values) {
    std::string text;
    for (std::size_t i = 0; i < values.size(); ++i) {
        text += (i == 0 ? "" : ", ") + std::to_string(values[i]);
    }
    return text;
}

std::string paramsText(const ModelSet& m) {
    std::vector<uint32_t> codes;
    std::vector<uint32_t> dims;
    std::vector<uint32_t> clusters;
    std::vector<uint32_t> mix;
    for (const CodebookModel& c : m.codebooks) {
        codes.push_back(c.featureCode);
        dims.push_back(static_cast<uint32_t>(c.projection.size()));
        clusters.push_back(static_cast<uint32_t>(c.prototypes.size()));
        mix.push_back(1);
    }
    std::string text;
    text += "set HALFWIN = " + std::to_string(m.halfWin) + "\n";
    text += "set CB_ACTIVE = (" + numberList(codes) + ")\n";
    text += "set CB_DIM = (" + numberList(dims) + ")\n";
    text += "set ENDCLUS = (" + numberList(clusters) + ")\n";
    text += "set CB_MIXCOEFF = (" + numberList(mix) + ")\n";
    text += "set CONSIDERTOP = " + std::to_string(m.considerTop) + "\n";
    text += "set FRAMESTATS = 0\n";
    // The training ink went through the engine sheared upright.
    text += "set UPRIGHT = 1\n";
    return text;
}

std::string wordsText(const ModelSet& m) {
    std::string text = std::to_string(m.characters.size()) + "\n";
    for (const char c : m.characters) {
        text += c;
        text += '\n';
    }
    return text;
}

std::string allographText(const ModelSet& m) {
    std::string text = std::to_string(m.lexemeCount()) + "\n";
    for (std::size_t i = 0; i < m.characters.size(); ++i) {
        text += m.characters[i];
        text += " " + std::to_string(m.lexemes[i].size());
        for (const uint16_t l : m.lexemes[i]) {
            text += " " + std::to_string(l);
        }
        text += '\n';
    }
    return text;
}

// The line "min max score..." of one lexeme's lengths. The converter reads
// CONVERTER_LINE_CHARACTERS of a line, as a fixed buffer would, and refuses
// the model when a line's scores are cut short: a wide range gives up its
// least likely ends until its line fits (the engine floors counts outside).
std::string lengthLine(const LengthModel& l) {
    std::vector<std::string> scores;
    for (const double p : l.logProbability) {
        const double score = std::max(quantise::lengthUnits(p), LENGTH_FLOOR);
        scores.push_back(std::to_string(roundClamp(score, -1000000, 0)));
    }
    std::size_t first = 0;
    std::size_t last = scores.size();  // one past the last kept
    const auto text = [&] {
        std::string line = std::to_string(l.min + first) + " " +
                           std::to_string(l.min + (last > first ? last - 1 : 0));
        for (std::size_t i = first; i < last; ++i) {
            line += " " + scores[i];
        }
        return line;
    };
    std::string line = text();
    while (line.size() > CONVERTER_LINE_CHARACTERS && last - first > 1) {
        if (l.logProbability[first] < l.logProbability[last - 1]) {
            ++first;
        } else {
            --last;
        }
        line = text();
    }
    return line;
}

std::string lengthText(const ModelSet& m) {
    std::string text;
    for (const LengthModel& l : m.lengths) {
        text += lengthLine(l) + '\n';
    }
    return text;
}

// The converter's baseform input: per baseform 10 kept bytes, a value, the
// state count, a dropped value, a value, then the states.
Bytes baseformInput(const ModelSet& m) {
    Bytes out;
    putLe(out, m.baseforms.size(), 2);
    for (const auto& b : m.baseforms) {
        out.insert(out.end(), 10, 0);
        putLe(out, 0, 2);
        putLe(out, b.size(), 2);
        putLe(out, 0, 2);
        putLe(out, 0, 2);
        for (const uint16_t f : b) {
            putLe(out, f, 2);
        }
    }
    return out;
}

// Legacy layout: rows, columns, the values, all little-endian.
Bytes eigenFile(const CodebookModel& c) {
    Bytes out;
    const std::size_t cols = c.projection.empty() ? 0 : c.projection.front().size();
    putLe(out, c.projection.size(), 2);
    putLe(out, cols, 2);
    for (const auto& row : c.projection) {
        for (const double v : row) {
            putLe(out, static_cast<uint16_t>(quantise::eigenEntry(v)), 2);
        }
    }
    return out;
}

std::vector<double> biases(const std::vector<DiagonalGaussian>& gaussians) {
    std::vector<double> out;
    for (const DiagonalGaussian& g : gaussians) {
        double normaliser = 0.0;
        for (const double d : g.deviation) {
            normaliser += std::log(d);
        }
        out.push_back(quantise::gaussBias(normaliser));
    }
    // Only differences count: the smallest bias becomes 0.
    const double least = out.empty() ? 0.0 : *std::min_element(out.begin(), out.end());
    for (double& b : out) {
        b -= least;
    }
    return out;
}

// Older layout: P, D, the training counts, their total, the centres. The
// scorer does not read the counts; they are the prototypes' shares of
// `samples`.
Bytes meansFile(const CodebookModel& c, uint32_t samples) {
    Bytes out;
    const std::size_t dim = c.projection.size();
    putLe(out, c.prototypes.size(), 2);
    putLe(out, dim, 2);
    uint32_t total = 0;
    for (const DiagonalGaussian& g : c.prototypes) {
        const auto count = static_cast<uint32_t>(std::llround(g.weight * samples));
        total += count;
        putLe(out, count, 4);
    }
    putLe(out, total, 4);
    for (const DiagonalGaussian& g : c.prototypes) {
        for (const double v : g.mean) {
            putLe(out, int32Bits(v), 4);
        }
    }
    return out;
}

// Older layout: P, D, the biases, the weights.
Bytes covarianceFile(const CodebookModel& c) {
    Bytes out;
    putLe(out, c.prototypes.size(), 2);
    putLe(out, c.projection.size(), 2);
    for (const double b : biases(c.prototypes)) {
        putLe(out, int32Bits(b), 4);
    }
    for (const DiagonalGaussian& g : c.prototypes) {
        for (const double d : g.deviation) {
            putLe(out, static_cast<uint32_t>(quantise::gaussWeight(d)), 4);
        }
    }
    return out;
}

// Little-endian: T, the weights, the centres, the biases (0: a node is
// only a pointer to its leaves), the leaf counts, the leaf lists.
Bytes treeFile(const CodebookModel& c) {
    Bytes out;
    putLe(out, c.tree.size(), 2);
    for (const TreeNode& n : c.tree) {
        for (const double d : n.gaussian.deviation) {
            putLe(out, static_cast<uint32_t>(quantise::gaussWeight(d)), 4);
        }
    }
    for (const TreeNode& n : c.tree) {
        for (const double v : n.gaussian.mean) {
            putLe(out, int32Bits(v), 4);
        }
    }
    for (std::size_t i = 0; i < c.tree.size(); ++i) {
        putLe(out, 0, 4);
    }
    for (const TreeNode& n : c.tree) {
        putLe(out, n.leaves.size(), 2);
    }
    for (const TreeNode& n : c.tree) {
        for (const uint16_t leaf : n.leaves) {
            putLe(out, leaf, 2);
        }
    }
    return out;
}

// "PGC " version 3: S, N, S x N entries, big-endian.
Bytes pgcFile(const CodebookModel& c) {
    Bytes out = {'#', '#', '#', '#', 'P', 'G', 'C', ' ', 1, 3, 0, 0};
    putBe(out, c.logProtGivenLexeme.size(), 2);
    putBe(out, c.prototypes.size(), 2);
    for (const auto& row : c.logProtGivenLexeme) {
        for (const double v : row) {
            putBe(out, tableEntry(v), 2);
        }
    }
    return out;
}

// F; per fenone a 20-byte header ending in its list length, the list and
// its weights; then per fenone its three transitions.
Bytes fenoneFile(const ModelSet& m, const CodebookModel& c) {
    Bytes out;
    putLe(out, c.fenones.size(), 2);
    for (const FenoneList& f : c.fenones) {
        out.insert(out.end(), 18, 0);
        putLe(out, f.prototypes.size(), 2);
        for (const uint16_t p : f.prototypes) {
            putLe(out, p, 2);
        }
        for (const double w : f.logWeights) {
            putLe(out, int32Bits(std::max(quantise::log10Units(w), TABLE_FLOOR)), 4);
        }
    }
    for (const FenoneTransitions& t : m.transitions) {
        for (const double v : {t.stay, t.move, t.skip}) {
            putLe(out, int32Bits(std::max(quantise::lengthUnits(v), -32768.0)), 4);
        }
    }
    return out;
}

void write(const std::filesystem::path& path, const Bytes& bytes) {
    platform::writeFileAtomically(path, std::span<const uint8_t>(bytes));
}

void write(const std::filesystem::path& path, const std::string& text) {
    platform::writeFileAtomically(path, std::string_view(text));
}

}  // namespace

namespace quantise {

double log10Units(double naturalLog) {
    return naturalLog * LOG10_SCALE;
}

double lengthUnits(double naturalLog) {
    return naturalLog * LENGTH_SCALE;
}

int32_t gaussWeight(double deviation) {
    // (z sigma w / 2^14)^2 / (16 x 18) = z^2 / 2 x 256 / ln 10
    const double perSigma =
        std::sqrt(DISTANCE_PER_SCORE * TERM_DIVISOR * 0.5 * LOG10_SCALE) * WEIGHT_SCALE;
    return static_cast<int32_t>(roundClamp(perSigma / deviation, 1, INT32_MAX));
}

double gaussBias(double logNormaliser) {
    return DISTANCE_PER_SCORE * log10Units(logNormaliser);
}

int16_t eigenEntry(double value) {
    return static_cast<int16_t>(roundClamp(value * EIGEN_SCALE, INT16_MIN, INT16_MAX));
}

}  // namespace quantise

bool writeModelFolder(const ModelSet& m, const std::filesystem::path& folder, std::string* error) {
    try {
        std::filesystem::create_directories(folder);
        write(folder / "params", paramsText(m));
        write(folder / "words", wordsText(m));
        write(folder / "algrph", allographText(m));
        write(folder / "lxlen", lengthText(m));
        write(folder / "basf", baseformInput(m));
        // The converter turns the four inputs into their images.
        FileToMMF(folder.c_str());
        for (const char* input : {"words", "algrph", "lxlen", "basf"}) {
            std::filesystem::remove(folder / input);
        }
        for (std::size_t i = 0; i < m.codebooks.size(); ++i) {
            const CodebookModel& c = m.codebooks[i];
            const std::string n = std::to_string(i);
            write(folder / ("eig" + n + ".int"), eigenFile(c));
            write(folder / ("mns" + n + ".int"), meansFile(c, COUNT_SCALE));
            write(folder / ("cov" + n + ".int"), covarianceFile(c));
            write(folder / ("tree" + n + ".int"), treeFile(c));
            write(folder / ("pgc" + n + ".int"), pgcFile(c));
            write(folder / ("fen" + n + ".int"), fenoneFile(m, c));
        }
        for (const char* image : {"words.mmf", "algrph.mmf", "lxlen.int", "basf.mmf"}) {
            if (!std::filesystem::exists(folder / image)) {
                if (error) {
                    *error = std::string("the converter did not write ") + image;
                }
                return false;
            }
        }
    } catch (const std::exception& e) {
        if (error) {
            *error = e.what();
        }
        return false;
    }
    return true;
}

}  // namespace zoq::modeltool
