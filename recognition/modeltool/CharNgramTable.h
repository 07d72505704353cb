#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zoq::modeltool {

// The character n-gram table the search reads ("ngramx86.lut"): scores of a
// character class after up to three earlier ones, estimated from words
// padded with a blank at both ends (the search asks with a leading blank and
// scores a word's end as a trailing one). Letters are counted without their
// case and offered in both cases; a digit or symbol shares its class's
// chance with the other members. Every table of the file indexes the next
// with 16-bit numbers, so rare n-grams are left out until each fits.
struct CharNgramTable {
    std::string bytes;
    std::vector<uint32_t> kept;     // entries per level
    std::vector<uint32_t> minimum;  // the smallest count kept per level
};

CharNgramTable charNgramTable(const std::vector<std::string>& words);

}  // namespace zoq::modeltool
