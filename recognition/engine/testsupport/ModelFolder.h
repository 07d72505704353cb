#pragma once

// Writes a complete small model folder from in-memory tables: the params
// file, the symbol set and allographs, lexeme lengths, baseforms and, per
// codebook, the eigen, means, covariance, prototype tree, prototype-given-
// character and fenone files; optionally the length histogram (with
// FRAMESTATS 1), the gap model and a network file. Every file is one the
// component opens without complaint, so tests, benchmarks and tools can
// start from a folder that works and spoil one file at a time.

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "recognition/engine/testsupport/ScoringModels.h"

namespace zoq::test {

// Feature values per frame of each feature code 0 to 7.
inline constexpr uint16_t kFeatureCounts[MAX_CODEBOOKS] = {5, 4, 1, 2, 2, 1, 2, 2};

struct ModelFolderSpec {
    std::string characters = "ab";
    // Per character, how many character models (allographs) it has.
    std::vector<uint16_t> variants = {1, 2};
    std::vector<uint16_t> codebooks = {2};  // feature codes, one per active codebook
    uint16_t halfWin = 2;
    uint16_t dim = 2;                      // projected dimension of every codebook
    uint16_t prototypes = 4;               // per codebook
    uint16_t fenones = 2;                  // per codebook
    uint16_t maxFrames = 8;                // of a lexeme
    bool histogram = false;                // hist.int, and FRAMESTATS 1 in params
    bool gapModel = false;                 // gap.probs
    std::string network;                   // text of "net.nn"; empty: no network file
    std::vector<std::string> extraParams;  // more "set KEY = value" lines
    uint32_t seed = 7;
};

// The name of the network file a spec with a network writes.
inline constexpr const char* kNetworkFileName = "net.nn";

namespace modelfolder {

inline void writeBytes(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline uint16_t modelCount(const ModelFolderSpec& spec) {
    uint16_t total = 0;
    for (const uint16_t v : spec.variants) {
        total = static_cast<uint16_t>(total + v);
    }
    return total;
}

inline void putDouble(Bytes& out, double value) {
    uint8_t raw[8];
    std::memcpy(raw, &value, 8);
    out.insert(out.end(), raw, raw + 8);
}

// Newer layout: a zero word, version 1, N, the characters.
inline Bytes wordsFile(const ModelFolderSpec& spec) {
    Bytes out;
    putBe(out, 0, 2);
    putBe(out, 1, 2);
    putBe(out, static_cast<uint32_t>(spec.characters.size()), 2);
    out.insert(out.end(), spec.characters.begin(), spec.characters.end());
    return out;
}

// Newer layout: T, per character its count, then its model numbers in turn.
inline Bytes allographFile(const ModelFolderSpec& spec) {
    Bytes out;
    putBe(out, 0, 2);
    putBe(out, 1, 2);
    putBe(out, modelCount(spec), 2);
    for (const uint16_t v : spec.variants) {
        putBe(out, v, 2);
    }
    for (uint16_t m = 0; m < modelCount(spec); ++m) {
        putBe(out, m, 2);
    }
    return out;
}

// MaxFrames, MinFrames 1, per model its range, per model MaxFrames + 1 scores.
inline Bytes lexemeLengthFile(const ModelFolderSpec& spec) {
    Bytes out;
    const uint16_t models = modelCount(spec);
    putLe(out, spec.maxFrames, 2);
    putLe(out, 1, 2);
    for (uint16_t m = 0; m < models; ++m) {
        putLe(out, 1, 2);
    }
    for (uint16_t m = 0; m < models; ++m) {
        putLe(out, spec.maxFrames, 2);
    }
    for (uint32_t i = 0; i < uint32_t{models} * (spec.maxFrames + 1U); ++i) {
        putLe(out, static_cast<uint32_t>(-int32_t(i % 50) * 10), 4);
    }
    return out;
}

// One measure of two bins.
inline Bytes histogramFile(const ModelFolderSpec& spec) {
    Bytes out(8, 0);
    std::memcpy(out.data(), "HIST1.0", 7);
    putLe(out, 1, 2);
    putLe(out, 8, 4);
    putLe(out, 2, 2);
    putDouble(out, 1.0);
    putDouble(out, 2.0);
    for (size_t i = 0; i < 2 * spec.characters.size(); ++i) {
        putLe(out, static_cast<uint32_t>(-int32_t(i) - 1), 4);
    }
    return out;
}

inline Bytes gapFile() {
    Bytes out(16, 0);
    std::memcpy(out.data(), "Gap    \n1.0   \n", 16);
    for (int i = 0; i < 400; ++i) {
        putLe(out, static_cast<uint32_t>(i < 200 ? -i : -2 * (i - 200)), 2);
    }
    putLe(out, 0, 2);
    return out;
}

// Older layout: rows, columns, rows x columns values.
inline Bytes eigenFile(uint16_t rows, uint16_t cols, uint32_t seed) {
    Bytes out;
    putLe(out, rows, 2);
    putLe(out, cols, 2);
    for (uint32_t i = 0; i < uint32_t{rows} * cols; ++i) {
        putLe(out, static_cast<uint32_t>(int32_t((i * 37 + seed) % 2001) - 1000), 2);
    }
    return out;
}

// "PGC " version 3: S, N and S x N scores, big-endian.
inline Bytes pgcFile(uint16_t models, uint16_t prototypes) {
    Bytes out = {'#', '#', '#', '#', 'P', 'G', 'C', ' ', 1, 3, 0, 0};
    putBe(out, models, 2);
    putBe(out, prototypes, 2);
    for (uint32_t i = 0; i < uint32_t{models} * prototypes; ++i) {
        putBe(out, static_cast<uint32_t>(-int32_t((i * 13) % 300)), 2);
    }
    return out;
}

// F fenones of one prototype each, then their transitions.
inline Bytes fenoneFile(uint16_t fenones, uint16_t prototypes) {
    Bytes out;
    putLe(out, fenones, 2);
    for (uint16_t f = 0; f < fenones; ++f) {
        out.insert(out.end(), 18, 0);
        putLe(out, 1, 2);
        putLe(out, f % prototypes, 2);
        putLe(out, static_cast<uint32_t>(-5 * int32_t(f)), 4);
    }
    for (uint16_t f = 0; f < fenones; ++f) {
        for (const int32_t t : {-10, -20, -30}) {
            putLe(out, static_cast<uint32_t>(t), 4);
        }
    }
    return out;
}

// One baseform of two fenones per character model.
inline Bytes baseformFile(uint16_t models, uint16_t fenones) {
    Bytes out;
    putLe(out, models, 2);
    for (uint16_t m = 0; m < models; ++m) {
        out.insert(out.end(), 4, 0);
        putLe(out, 2, 2);
        out.insert(out.end(), 14, 0);
    }
    for (uint16_t m = 0; m < models; ++m) {
        putLe(out, m % fenones, 2);
        putLe(out, (m + 1U) % fenones, 2);
    }
    return out;
}

inline std::string paramsFile(const ModelFolderSpec& spec) {
    std::string codes;
    for (const uint16_t c : spec.codebooks) {
        codes += (codes.empty() ? "" : ", ") + std::to_string(c);
    }
    auto repeat = [&spec](uint32_t value) {
        std::string text;
        for (size_t i = 0; i < spec.codebooks.size(); ++i) {
            text += (i == 0 ? "" : ", ") + std::to_string(value);
        }
        return text;
    };
    std::string text;
    for (const std::string& line : spec.extraParams) {
        text += line + "\n";
    }
    text += "set HALFWIN = " + std::to_string(spec.halfWin) + "\n";
    text += "set CB_ACTIVE = (" + codes + ")\n";
    text += "set CB_DIM = (" + repeat(spec.dim) + ")\n";
    text += "set ENDCLUS = (" + repeat(spec.prototypes) + ")\n";
    text += "set CB_MIXCOEFF = (" + repeat(1) + ")\n";
    text += std::string("set FRAMESTATS = ") + (spec.histogram ? "1" : "0") + "\n";
    return text;
}

}  // namespace modelfolder

// The files a spec writes, by name, in the order they are written.
inline std::vector<std::string> modelFolderFiles(const ModelFolderSpec& spec) {
    std::vector<std::string> names = {"params", "words.mmf", "algrph.mmf", "lxlen.int", "basf.mmf"};
    for (size_t c = 0; c < spec.codebooks.size(); ++c) {
        for (const char* base : {"eig", "mns", "cov", "tree", "pgc", "fen"}) {
            names.push_back(base + std::to_string(c) + ".int");
        }
    }
    if (spec.histogram) {
        names.emplace_back("hist.int");
    }
    if (spec.gapModel) {
        names.emplace_back("gap.probs");
    }
    if (!spec.network.empty()) {
        names.emplace_back(kNetworkFileName);
    }
    return names;
}

inline void writeModelFolder(const std::filesystem::path& folder, const ModelFolderSpec& spec) {
    using namespace modelfolder;
    std::filesystem::create_directories(folder);
    const uint16_t models = modelCount(spec);
    std::ofstream(folder / "params", std::ios::trunc) << paramsFile(spec);
    writeBytes(folder / "words.mmf", wordsFile(spec));
    writeBytes(folder / "algrph.mmf", allographFile(spec));
    writeBytes(folder / "lxlen.int", lexemeLengthFile(spec));
    writeBytes(folder / "basf.mmf", baseformFile(models, spec.fenones));
    for (size_t c = 0; c < spec.codebooks.size(); ++c) {
        const std::string n = std::to_string(c);
        const uint16_t spliced = static_cast<uint16_t>(
            kFeatureCounts[spec.codebooks[c] % MAX_CODEBOOKS] * (2 * spec.halfWin + 1));
        const PrototypeModel m = randomModel(spec.seed + uint32_t(c), spec.prototypes, spec.dim,
                                             static_cast<uint16_t>(spec.prototypes < 2 ? 1 : 2));
        writeBytes(folder / ("eig" + n + ".int"), eigenFile(spec.dim, spliced, spec.seed));
        writeBytes(folder / ("mns" + n + ".int"), meansFile(m));
        writeBytes(folder / ("cov" + n + ".int"), covarianceFile(m));
        writeBytes(folder / ("tree" + n + ".int"), treeFile(m));
        writeBytes(folder / ("pgc" + n + ".int"), pgcFile(models, spec.prototypes));
        writeBytes(folder / ("fen" + n + ".int"), fenoneFile(spec.fenones, spec.prototypes));
    }
    if (spec.histogram) {
        writeBytes(folder / "hist.int", histogramFile(spec));
    }
    if (spec.gapModel) {
        writeBytes(folder / "gap.probs", gapFile());
    }
    if (!spec.network.empty()) {
        std::ofstream(folder / kNetworkFileName, std::ios::trunc) << spec.network;
    }
}

// The bytes a folder holds on disk, every file counted.
inline uint64_t folderBytes(const std::filesystem::path& folder) {
    uint64_t total = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            total += entry.file_size();
        }
    }
    return total;
}

}  // namespace zoq::test
