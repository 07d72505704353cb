#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "recognition/modeltool/Random.h"

namespace zoq::modeltool {

// The word lists of the system dictionary packages. The three American English
// sizes nest (small within the standard within large), so the smallest list a
// word belongs to stands for how common it is.
enum class WordTier : int {
    Common = 0,    // in the small list
    Standard = 1,  // in the standard list only
    Rare = 2,      // in the large list only
};

struct TieredWord {
    std::string word;  // Latin-1
    WordTier tier = WordTier::Rare;
};

// The word as Latin-1, or nullopt when it is not valid UTF-8 or holds a
// character Latin-1 cannot.
std::optional<std::string> utf8ToLatin1(std::string_view utf8);

// True when every character is one the training fonts draw and a label may
// hold: ASCII letters and digits, the apostrophe and . , - / : ( ) & ? !
bool isDrawable(std::string_view word);

// The words of a list file, one a line, converted to Latin-1; lines Latin-1
// cannot hold are left out. nullopt with `error` when the file is missing or
// larger than `maxBytes`.
std::optional<std::vector<std::string>> readWordList(const std::filesystem::path& file,
                                                     std::string* error,
                                                     std::uintmax_t maxBytes = 16u << 20);

// Every word of the three lists, sorted bytewise and without repeats, with its tier.
std::vector<TieredWord> tierWords(const std::vector<std::string>& small,
                                  const std::vector<std::string>& standard,
                                  const std::vector<std::string>& large);

struct WordSplit {
    std::vector<TieredWord> train;
    std::vector<TieredWord> validation;
    std::vector<TieredWord> test;
};

// Draws disjoint training, validation and test lists of the given sizes from
// `words` (already sorted, as tierWords gives them) by a shuffle driven by
// `random`; each list comes back sorted. When the words run short, the lists
// are filled in that order.
WordSplit splitWords(std::vector<TieredWord> words, std::size_t train, std::size_t validation,
                     std::size_t test, Random& random);

}  // namespace zoq::modeltool
