#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "recognition/modeltool/WordSets.h"

namespace zoq::modeltool {

// A unigram class model over the word lists: the classes are the list
// sizes a word first appears in (a tier holding more words than a 16-bit
// count takes is split into equal classes). The probability of a word is
// P(class) / (words in the class), as the word decoder computes it from the
// unigram table and the category counts.
struct ClassModel {
    struct Entry {
        std::string word;  // Latin-1
        uint16_t wordClass = 0;
    };
    std::vector<Entry> words;           // sorted bytewise
    std::vector<double> classLog10;     // per class (0 unused): log10 P(class)
    std::vector<uint16_t> classCounts;  // per class (0 unused): its words
};

// Each rarer tier's words are taken as `tierRatio` times as likely as the
// words of the tier before it.
ClassModel classModel(const std::vector<TieredWord>& words, double tierRatio);

// The model in the decoder's five files: the word class file, interpolation
// weights that leave only the unigram, the control index and n-gram file
// holding the unigram table, and the category counts.
struct ClassModelFiles {
    std::string classFile;      // "ss593c.s2p"
    std::string interpolation;  // "ss593c.lam"
    std::string control;        // "ss593c.lmc"
    std::string ngrams;         // "ss593c.lmg"
    std::string categories;     // "ss593c.tmc"
};

// False with `error` when a word length holds more words than the class
// file's 16-bit bucket counts can.
bool encodeClassModel(const ClassModel& model, ClassModelFiles* out, std::string* error);

bool writeClassModel(const ClassModelFiles& files, const std::filesystem::path& folder,
                     std::string* error);

}  // namespace zoq::modeltool
