#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "recognition/modeltool/Random.h"

namespace zoq::modeltool {

// What a digit pattern writes; it decides which values its digit runs take.
enum class TokenKind {
    Number,  // whole numbers of one to ten digits
    Date,    // month, day and maybe year
    Time,    // hours, minutes and maybe seconds
    Other,   // phone numbers, bracketed numbers, decimals, thousands, negatives
};

// One of the dictionary's patterns of numbers, dates and times: '_' stands
// for any digit, as the dictionary folds digits.
struct DigitPattern {
    std::string text;
    TokenKind kind = TokenKind::Number;
};

std::vector<DigitPattern> digitPatternTable();
// The table's texts, in its order.
std::vector<std::string> digitPatterns();

// `text` with every decimal digit folded to '_', as the dictionary stores it.
std::string foldDigits(std::string_view text);

// A number, date or time as label ink holds them, drawn by `random`: a kind
// (numbers and dates three tenths each, times and the others two), one of its
// patterns, and values that make sense for each run of digits (months 1-12,
// days 1-31, years 1950-2049 or 00-99, hours 0-23, minutes and seconds 00-59;
// no leading zero on a run of several digits elsewhere). Its folded form is
// always one of the patterns.
std::string syntheticToken(Random& random);

}  // namespace zoq::modeltool
