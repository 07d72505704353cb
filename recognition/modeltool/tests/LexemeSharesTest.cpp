#include "recognition/modeltool/LexemeShares.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace zoq::modeltool {
namespace {

constexpr std::size_t PROTOTYPES = 300;

// One character of two lexemes: lexeme 0 trained on `frames` frames spread
// over prototypes 0-4, lexeme 1 on `rareFrames` frames of prototype 7; a
// second character (lexeme 2) never drawn in training.
struct TwoCharacters {
    std::vector<std::vector<double>> counts;
    std::vector<std::vector<uint16_t>> lexemes{{0, 1}, {2}};

    TwoCharacters(double frames, double rareFrames)
        : counts(3, std::vector<double>(PROTOTYPES, 0.0)) {
        for (std::size_t p = 0; p < 5; ++p) {
            counts[0][p] = frames / 5;
        }
        counts[1][7] = rareFrames;
    }
};

TEST(LexemeShares, PriorsAreEachLexemesShareOfItsCharacter) {
    const std::vector<double> priors = lexemeLogPriors({9, 0, 4}, {{0, 1}, {2}});
    ASSERT_EQ(priors.size(), 3U);
    EXPECT_NEAR(priors[0], std::log(10.0 / 11.0), 1e-12);
    EXPECT_NEAR(priors[1], std::log(1.0 / 11.0), 1e-12);
    EXPECT_EQ(priors[2], 0.0);  // a character's only lexeme pays nothing
}

// The fault this guards against: smoothed towards even shares, a lexeme
// with little or no ink scored every frame of odd ink better than its
// character's well-trained lexeme did, so odd ink was read as the rarest
// allographs (capitals, Roman numerals) of any character.
TEST(LexemeShares, ALexemeWithLittleInkReadsNoOddInkBetterThanAWellTrainedOne) {
    for (const double rare : {0.0, 3.0, 30.0}) {
        const TwoCharacters t(5000.0, rare);
        const auto shares = lexemePrototypeShares(t.counts, t.lexemes);
        const std::vector<double> trained = withFloor(shares[0], PROTOTYPES);
        const std::vector<double> sparse = withFloor(shares[1], PROTOTYPES);
        for (std::size_t p = 8; p < PROTOTYPES; ++p) {  // ink neither lexeme saw
            EXPECT_LE(sparse[p], trained[p] * (1.0 + 1e-9)) << rare << " frames, prototype " << p;
        }
        // It leans on its character's ink rather than on nothing.
        EXPECT_GT(sparse[0], 10.0 * sparse[100]) << rare << " frames";
    }
}

TEST(LexemeShares, ACharacterNeverTrainedGetsTheFloorAlone) {
    const TwoCharacters t(5000.0, 30.0);
    const auto shares = lexemePrototypeShares(t.counts, t.lexemes);
    EXPECT_TRUE(shares[2].empty());
    const std::vector<double> untrained = withFloor(shares[2], PROTOTYPES);
    const std::vector<double> trained = withFloor(shares[0], PROTOTYPES);
    EXPECT_LE(*std::max_element(untrained.begin(), untrained.end()),
              *std::min_element(trained.begin(), trained.end()) * (1.0 + 1e-9));
}

TEST(LexemeShares, SharesSumToOneAndAStateWithoutFramesFollowsItsLexeme) {
    const TwoCharacters t(5000.0, 30.0);
    const auto shares = lexemePrototypeShares(t.counts, t.lexemes);
    for (const std::size_t l : {0U, 1U}) {
        const std::vector<double> floored = withFloor(shares[l], PROTOTYPES);
        double total = 0.0;
        for (const double v : floored) {
            total += v;
        }
        EXPECT_NEAR(total, 1.0, 1e-9) << l;
    }
    const std::vector<double> state =
        fenonePrototypeShares(std::vector<double>(PROTOTYPES, 0.0), shares[1]);
    ASSERT_EQ(state.size(), PROTOTYPES);
    for (std::size_t p = 0; p < PROTOTYPES; ++p) {
        EXPECT_NEAR(state[p], shares[1][p], 1e-12);
    }
    EXPECT_TRUE(fenonePrototypeShares(std::vector<double>(PROTOTYPES, 0.0), {}).empty());
}

}  // namespace
}  // namespace zoq::modeltool
