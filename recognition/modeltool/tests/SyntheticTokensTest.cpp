#include "recognition/modeltool/SyntheticTokens.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

using namespace zoq::modeltool;

namespace {

// The runs of digits of a token, as numbers.
std::vector<long> runs(const std::string& token) {
    std::vector<long> out;
    for (std::size_t i = 0; i < token.size();) {
        if (token[i] < '0' || token[i] > '9') {
            ++i;
            continue;
        }
        char* end = nullptr;
        out.push_back(std::strtol(token.c_str() + i, &end, 10));
        i = static_cast<std::size_t>(end - token.c_str());
    }
    return out;
}

TEST(SyntheticTokens, FoldingTurnsEveryDigitAndOnlyDigitsIntoTheBlank) {
    EXPECT_EQ(foldDigits("12/05/2031"), "__/__/____");
    EXPECT_EQ(foldDigits("(0)-9:x_"), "(_)-_:x_");
    EXPECT_EQ(foldDigits(""), "");
}

TEST(SyntheticTokens, EveryTokenFoldsToAPatternEveryPatternIsDrawnAndValuesMakeSense) {
    const std::vector<DigitPattern> table = digitPatternTable();
    std::map<std::string, TokenKind> kindOf;
    for (const DigitPattern& p : table) {
        EXPECT_TRUE(kindOf.emplace(p.text, p.kind).second) << "twice: " << p.text;
    }
    EXPECT_EQ(digitPatterns().size(), table.size());
    std::map<std::string, int> seen;
    std::map<TokenKind, int> kinds;
    Random random = Random::forTask(1, "tiny", "tokens");
    constexpr int DRAWS = 4000;
    for (int i = 0; i < DRAWS; ++i) {
        const std::string token = syntheticToken(random);
        const auto at = kindOf.find(foldDigits(token));
        ASSERT_NE(at, kindOf.end()) << token << " folds to no pattern";
        ++seen[at->first];
        ++kinds[at->second];
        const std::vector<long> values = runs(token);
        switch (at->second) {
            case TokenKind::Date:
                EXPECT_TRUE(values[0] >= 1 && values[0] <= 12) << token;
                EXPECT_TRUE(values[1] >= 1 && values[1] <= 31) << token;
                if (values.size() > 2 && at->first.ends_with("____")) {
                    EXPECT_TRUE(values[2] >= 1950 && values[2] <= 2049) << token;
                }
                break;
            case TokenKind::Time:
                EXPECT_LE(values[0], 23) << token;
                for (std::size_t k = 1; k < values.size(); ++k) {
                    EXPECT_LE(values[k], 59) << token;
                }
                break;
            default:
                // No run of several digits starts with a zero, except after a decimal point.
                for (std::size_t k = 0; k + 1 < token.size(); ++k) {
                    const bool runStart = k == 0 || token[k - 1] < '0' || token[k - 1] > '9';
                    const bool decimals = k > 0 && token[k - 1] == '.';
                    if (runStart && !decimals && token[k] == '0' && token[k + 1] >= '0' &&
                        token[k + 1] <= '9') {
                        ADD_FAILURE() << token;
                    }
                }
        }
    }
    EXPECT_EQ(seen.size(), table.size()) << "a pattern was never drawn";
    // The kinds' shares: three, three, two and two tenths.
    EXPECT_NEAR(kinds[TokenKind::Number], 0.3 * DRAWS, 0.05 * DRAWS);
    EXPECT_NEAR(kinds[TokenKind::Date], 0.3 * DRAWS, 0.05 * DRAWS);
    EXPECT_NEAR(kinds[TokenKind::Time], 0.2 * DRAWS, 0.05 * DRAWS);
    EXPECT_NEAR(kinds[TokenKind::Other], 0.2 * DRAWS, 0.05 * DRAWS);
}

TEST(SyntheticTokens, TheSameStreamGivesTheSameTokens) {
    Random a(11);
    Random b(11);
    Random c(12);
    std::vector<std::string> first;
    std::vector<std::string> second;
    std::vector<std::string> other;
    for (int i = 0; i < 50; ++i) {
        first.push_back(syntheticToken(a));
        second.push_back(syntheticToken(b));
        other.push_back(syntheticToken(c));
    }
    EXPECT_EQ(first, second);
    EXPECT_NE(first, other);
}

}  // namespace
