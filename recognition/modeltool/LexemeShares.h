#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zoq::modeltool {

// How the lexemes of one character are weighed against each other and
// against other characters' lexemes. The search scores a character by its
// best lexeme, frame by frame through P(prototype | lexeme), so two things
// must not depend on how many allographs a character has or how much ink
// each was trained on: the chance of a false match (each lexeme pays for
// its share of the character, log P(lexeme | character)) and the score of
// ink unlike anything a lexeme saw (every lexeme's floor is the same share,
// and a lexeme with little ink leans on its character's other lexemes
// instead of on every prototype alike, which would let it read any odd ink
// better than a well-trained lexeme does).

// Per lexeme, log P(lexeme | character): its training samples among its
// character's, each count one more so that an allograph without ink keeps
// a share. `lexemesOfCharacter` lists each character's lexemes.
std::vector<double> lexemeLogPriors(const std::vector<std::size_t>& samples,
                                    const std::vector<std::vector<uint16_t>>& lexemesOfCharacter);

// Per lexeme, P(prototype | lexeme) from the prototype posteriors summed
// over its frames (`counts`, one row per lexeme), leaning on the pooled
// counts of its character's lexemes as much as LEXEME_BACKOFF_FRAMES frames
// would. Empty for a lexeme whose character has no frames at all.
std::vector<std::vector<double>> lexemePrototypeShares(
    const std::vector<std::vector<double>>& counts,
    const std::vector<std::vector<uint16_t>>& lexemesOfCharacter);

// A state's (fenone's) shares from its counts, leaning on its lexeme's
// shares as much as FENONE_BACKOFF_FRAMES frames would; empty when both
// are empty.
std::vector<double> fenonePrototypeShares(const std::vector<double>& counts,
                                          const std::vector<double>& lexemeShares);

// `shares` with FLOOR_SHARE of the mass spread evenly over `prototypes`;
// empty shares give that floor alone, so a character never trained reads
// no ink.
std::vector<double> withFloor(const std::vector<double>& shares, std::size_t prototypes);

inline constexpr double LEXEME_BACKOFF_FRAMES = 100.0;
inline constexpr double FENONE_BACKOFF_FRAMES = 20.0;
inline constexpr double FLOOR_SHARE = 0.003;

}  // namespace zoq::modeltool
