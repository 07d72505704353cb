#pragma once

// Gaussian prototype models for tests and benchmarks: made in memory from a
// seed, viewed as the scorer's records, and written as model files.

#include <cstdint>
#include <random>
#include <vector>

#include "recognition/engine/EngineRecords.h"

namespace zoq::test {

using Bytes = std::vector<uint8_t>;

struct PrototypeModel {
    uint16_t n = 0;
    uint16_t d = 0;
    std::vector<int32_t> centres;  // n x d
    std::vector<int32_t> weights;  // n x d
    std::vector<int32_t> biases;
    std::vector<int32_t> counts;
    std::vector<int32_t> treeWeights;  // t x d
    std::vector<int32_t> treeCentres;  // t x d
    std::vector<int32_t> treeBiases;
    std::vector<std::vector<uint16_t>> leaves;  // t lists

    // The scorer's view; valid while the model lives and is not changed.
    CodebookPrototypes view() {
        rows_.clear();
        auto table = [this](std::vector<int32_t>& block, size_t rows) {
            std::vector<int32_t*>& t = rows_.emplace_back();
            for (size_t i = 0; i < rows; ++i) {
                t.push_back(block.data() + i * d);
            }
            return t.data();
        };
        rows_.reserve(4);
        CodebookPrototypes p{};
        p.numProts = n;
        p.dim = d;
        p.ppCenters = table(centres, n);
        p.ppWeights = table(weights, n);
        p.biases = biases.data();
        p.counts = counts.data();
        p.treeNodes = static_cast<uint16_t>(leaves.size());
        p.pppTreeWeights = table(treeWeights, leaves.size());
        p.pppCenters = table(treeCentres, leaves.size());
        p.treeBiases = treeBiases.data();
        leafCounts_.clear();
        leafRows_.clear();
        for (auto& list : leaves) {
            leafCounts_.push_back(static_cast<uint16_t>(list.size()));
            leafRows_.push_back(list.data());
        }
        p.treeLeafCounts = leafCounts_.data();
        p.pppTreeLeaves = leafRows_.data();
        return p;
    }

private:
    std::vector<std::vector<int32_t*>> rows_;
    std::vector<uint16_t> leafCounts_;
    std::vector<uint16_t*> leafRows_;
};

// n prototypes of dimension d in t clusters: each node's centre is the mean
// of its prototypes, which are scattered around it.
inline PrototypeModel randomModel(uint32_t seed, uint16_t n, uint16_t d, uint16_t t) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int32_t> spot(-2000, 2000);
    std::uniform_int_distribution<int32_t> scatter(-300, 300);
    std::uniform_int_distribution<int32_t> weight(2000, 20000);
    std::uniform_int_distribution<int32_t> bias(0, 500);
    PrototypeModel m;
    m.n = n;
    m.d = d;
    std::vector<int32_t> nodes(size_t(t) * d);
    for (int32_t& v : nodes) {
        v = spot(random);
    }
    m.leaves.resize(t);
    for (uint16_t p = 0; p < n; ++p) {
        const uint16_t node = p % t;
        m.leaves[node].push_back(p);
        for (uint16_t j = 0; j < d; ++j) {
            m.centres.push_back(nodes[size_t(node) * d + j] + scatter(random));
            m.weights.push_back(weight(random));
        }
        m.biases.push_back(bias(random));
        m.counts.push_back(1);
    }
    m.treeCentres = nodes;
    m.treeWeights.assign(size_t(t) * d, 8000);
    m.treeBiases.assign(t, 0);
    return m;
}

inline void putLe(Bytes& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

inline void putBe(Bytes& out, uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) {
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

// "mns" file, older layout: P, D, the counts, a total, the centres.
inline Bytes meansFile(const PrototypeModel& m) {
    Bytes out;
    putLe(out, m.n, 2);
    putLe(out, m.d, 2);
    for (int32_t v : m.counts) {
        putLe(out, static_cast<uint32_t>(v), 4);
    }
    putLe(out, static_cast<uint32_t>(m.n), 4);
    for (int32_t v : m.centres) {
        putLe(out, static_cast<uint32_t>(v), 4);
    }
    return out;
}

// "cov" file, older layout: P, D, the biases, the weights.
inline Bytes covarianceFile(const PrototypeModel& m) {
    Bytes out;
    putLe(out, m.n, 2);
    putLe(out, m.d, 2);
    for (int32_t v : m.biases) {
        putLe(out, static_cast<uint32_t>(v), 4);
    }
    for (int32_t v : m.weights) {
        putLe(out, static_cast<uint32_t>(v), 4);
    }
    return out;
}

// "tree" file: little-endian, or versioned big-endian.
inline Bytes treeFile(const PrototypeModel& m, bool versioned = false) {
    Bytes out;
    auto put = [&](uint32_t value, int bytes) {
        versioned ? putBe(out, value, bytes) : putLe(out, value, bytes);
    };
    if (versioned) {
        put(0, 2);
        put(1, 2);
    }
    put(static_cast<uint32_t>(m.leaves.size()), 2);
    for (int32_t v : m.treeWeights) {
        put(static_cast<uint32_t>(v), 4);
    }
    for (int32_t v : m.treeCentres) {
        put(static_cast<uint32_t>(v), 4);
    }
    for (int32_t v : m.treeBiases) {
        put(static_cast<uint32_t>(v), 4);
    }
    for (const auto& list : m.leaves) {
        put(static_cast<uint32_t>(list.size()), 2);
    }
    for (const auto& list : m.leaves) {
        for (uint16_t leaf : list) {
            put(leaf, 2);
        }
    }
    return out;
}

}  // namespace zoq::test
