#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "recognition/modeltool/InkGenerator.h"

namespace zoq::modeltool {

// One character cut from a word's ink at the renderer's true boundaries:
// the runs of its points within each pen stroke, and where its word's ink
// lies, which sets the square the character is measured in.
struct CutCharacter {
    char text = 0;
    std::vector<std::vector<InkPoint>> strokes;
};
std::vector<CutCharacter> cutCharacters(const Ink& ink);

// A character's candidates, best first.
struct CharacterGuess {
    char text = 0;
    double score = 0.0;
};
using CharacterGuesses = std::vector<CharacterGuess>;

// The reference recognizer the report compares with: zinnia, trained on
// characters cut from synthetic ink, recognising a word character by
// character at the true boundaries.
class ZinniaReference {
public:
    ZinniaReference();
    ~ZinniaReference();
    ZinniaReference(const ZinniaReference&) = delete;
    ZinniaReference& operator=(const ZinniaReference&) = delete;

    // Adds every character of the word's ink as a training sample, except
    // characters that already have `perCharacter` samples.
    void addTrainingWord(const Ink& ink, std::size_t perCharacter);
    std::size_t trainingSamples() const { return samples_; }
    // Trains and opens the model, written into `folder`.
    bool train(const std::filesystem::path& folder, std::string* error);

    // Per character of the word, its `nbest` candidates.
    std::vector<CharacterGuesses> classify(const Ink& ink, std::size_t nbest) const;

private:
    void* trainer_ = nullptr;
    void* recognizer_ = nullptr;
    std::vector<std::size_t> perCharacter_;
    std::size_t samples_ = 0;
};

// The best candidate of every character, joined.
std::string bestCharacters(const std::vector<CharacterGuesses>& guesses);

// Words of a dictionary by length, for decoding per-character candidates by
// lexicon lookup. '_' in a word stands for any digit, as in the
// dictionary's patterns.
class Lexicon {
public:
    explicit Lexicon(const std::vector<std::string>& words);
    // The `top` words of the guesses' length with the highest sum of their
    // characters' scores; a character outside a position's candidates
    // scores below the position's worst candidate. A '_' takes the best
    // digit among the candidates, which the answer shows.
    std::vector<std::string> decode(const std::vector<CharacterGuesses>& guesses,
                                    std::size_t top) const;

private:
    std::vector<std::vector<std::string>> byLength_;
};

}  // namespace zoq::modeltool
