#pragma once

// Writes a small word n-gram language model for tests: a "CLASS" word class
// file, interpolation weights, a control index of any form, an n-gram file
// and category counts.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "recognition/engine/lm/LanguageModel.h"

namespace zoq::test {

inline void appendLe(std::string& out, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out += static_cast<char>(v >> (8 * i));
    }
}

// A class file holding each word (one per length, at most one word a
// length) with its value.
inline std::string classFile(const std::vector<std::pair<std::string, uint16_t>>& words,
                             const char* kind = "CLASS") {
    uint32_t longest = 0;
    for (const auto& w : words) {
        longest = std::max<uint32_t>(longest, static_cast<uint32_t>(w.first.size()));
    }
    std::string out(kind);
    out.resize(24, '\0');
    out[12] = 24;
    std::memcpy(out.data() + 20, &longest, 4);
    std::string body;
    const uint32_t bodyStart = 24 + 12 * longest;
    std::string table;
    constexpr uint32_t modulus = 251;
    for (uint32_t L = 1; L <= longest; ++L) {
        const std::pair<std::string, uint16_t>* word = nullptr;
        for (const auto& w : words) {
            if (w.first.size() == L) {
                word = &w;
            }
        }
        const uint32_t start = bodyStart + static_cast<uint32_t>(body.size());
        if (word != nullptr) {
            appendLe(body, 1, 2);
            body += static_cast<char>(LMWordHash(word->first.data(), L) % modulus);
            appendLe(table, start, 4);
            appendLe(table, start + 3, 4);
            body += word->first;
            appendLe(body, word->second, 2);
        } else {
            appendLe(table, start, 4);
            appendLe(table, start, 4);
        }
        appendLe(table, modulus, 4);
    }
    return out + table + body;
}

// The n-gram file: a two-entry unigram table at 0, then word 0's bigram
// block: back-off -5, successors 3 (-10) and 6 (-20); the pair (0, 3) has
// the trigram successors 10 (-1) and 11 (-2), the pair (0, 6) has 12 (-3).
inline std::string ngramFile() {
    std::string out;
    appendLe(out, 0x1111, 2);
    appendLe(out, 0x2222, 2);
    appendLe(out, 0, 4);
    appendLe(out, 2, 2);
    appendLe(out, static_cast<uint16_t>(-5), 2);
    for (const auto& [end, word, score] :
         std::vector<std::tuple<uint32_t, uint16_t, int16_t>>{{8, 3, -10}, {12, 6, -20}}) {
        appendLe(out, end, 4);
        appendLe(out, word, 2);
        appendLe(out, static_cast<uint16_t>(score), 2);
    }
    for (const auto& [word, score] :
         std::vector<std::pair<uint16_t, int16_t>>{{10, -1}, {11, -2}, {12, -3}}) {
        appendLe(out, word, 2);
        appendLe(out, static_cast<uint16_t>(score), 2);
    }
    return out;
}
constexpr uint32_t kBigramBlockOffset = 4;
constexpr uint32_t kBigramBlockLength = 8 + 16 + 12;

// A control file of form 3 (or `form0` as the first word) indexing word 0's
// block and, for word 1, a block past the end of the n-gram file.
inline std::string controlFile(int32_t form0, uint32_t expectedSize) {
    std::string out;
    appendLe(out, static_cast<uint32_t>(form0), 4);
    appendLe(out, expectedSize, 4);
    appendLe(out, 0, 4);
    appendLe(out, 4, 4);
    appendLe(out, kBigramBlockOffset, 4);
    appendLe(out, kBigramBlockLength, 4);
    appendLe(out, 1000, 4);
    appendLe(out, 64, 4);
    return out;
}

inline void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline void writeLanguageModel(const std::filesystem::path& dir,
                               const std::string& control = controlFile(-3, 0)) {
    writeFile(dir / "ss593c.s2p", classFile({{"a", 5}, {"to", 7}, {"the", 9}}));
    writeFile(dir / "ss593c.lam", std::string(12, '\0'));
    writeFile(dir / "ss593c.lmc", control);
    writeFile(dir / "ss593c.lmg", ngramFile());
    std::string counts;
    for (const uint16_t c : {5, 1, 3, 0}) {
        appendLe(counts, c, 2);
    }
    writeFile(dir / "ss593c.tmc", counts);
}

// A character n-gram table of order 1 that knows the letter a alone.
inline void writeCharNgrams(const std::filesystem::path& dir) {
    std::string table;
    appendLe(table, 1, 2);                    // order, then a spare byte
    appendLe(table, 1, 2);                    // root entries
    appendLe(table, 8, 4);                    // the final table's offset
    appendLe(table, 0 | 7 << 6 | 4 << 9, 2);  // class 0, every case, score -32
    writeFile(dir / "ngramx86.lut", table);
}

// The smallest language model and character n-grams a model folder needs
// when the search loads both, as the recognizer's first-run defaults ask: a
// probability class file that knows no word, which is the whole model.
inline void writeLanguageFiles(const std::filesystem::path& dir) {
    std::string probs("PROBS");
    probs.resize(24, '\0');
    probs[12] = 24;
    writeFile(dir / "ss593c.s2p", probs);
    writeCharNgrams(dir);
}

}  // namespace zoq::test
