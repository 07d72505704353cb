/*
 * Does probability arithmetic in integers: adding two log scores through a rounded table, and
 * exponential, logarithm and square root by series or iteration. The functions keep no state
 * except the log-add table, which is built on first use and then only read. FixedLogScore rescales
 * the result of FixedLog, and FixedLog and IntSqrtIter both take their starting point from
 * FloorLog2.
 */
#include "recognition/engine/common/ScoreMath.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

// The table ends at 600 because entry 601 would round to 0. The largest entry, 256 x log10(2),
// rounds to 77 and fits a byte.
std::array<uint8_t, LOG_ADD_TABLE_SIZE> makeLogAddTable() {
    std::array<uint8_t, LOG_ADD_TABLE_SIZE> table{};
    for (int c = 0; c < LOG_ADD_TABLE_SIZE; ++c) {
        table[c] =
            static_cast<uint8_t>(std::lround(256.0 * std::log10(1.0 + std::pow(10.0, -c / 256.0))));
    }
    return table;
}

// One band of FixedExp: for x >= low (1/1024 units) the series runs about d,
// and base = round(2^shift x e^(d/1024)).
struct ExpBand {
    // Inclusive lower end. The bands must stay sorted downwards, since the search takes the first
    // one whose low is not above x.
    int32_t low;
    int32_t d;
    uint8_t shift;
    int32_t base;
};

// Highest band first: an x on a shared end belongs to the band listed first.
constexpr ExpBand kExpBands[] = {
    {8193, 8192, 0, 2981},    {4097, 4096, 5, 1747},     {2049, 2048, 6, 473},
    {1025, 1024, 11, 5567},   {513, 512, 12, 6753},      {257, 256, 15, 42075},
    {129, 128, 15, 37131},    {65, 64, 10, 1090},        {33, 32, 11, 2113},
    {17, 16, 10, 1040},       {9, 8, 10, 1032},          {1, 0, 10, 1024},
    {-7, -8, 10, 1016},       {-15, -16, 10, 1008},      {-31, -32, 11, 1985},
    {-63, -64, 11, 1924},     {-127, -128, 12, 3615},    {-255, -256, 12, 3190},
    {-1023, -1024, 12, 1507}, {-2047, -2048, 13, 1109},  {-4095, -4096, 16, 1200},
    {-8191, -8192, 22, 1407}, {-20799, -16384, 30, 121},
};

// Beyond this (1/1024 units) e^x no longer fits 32 bits at any shift.
constexpr int64_t kExpArgumentMax = int64_t{22} * 1024;

int32_t bitLength(int64_t value) {
    int32_t length = 0;
    for (; value > 0; value >>= 1) {
        ++length;
    }
    return length;
}

}  // namespace

const uint8_t* LogAddTable() {
    static const auto table = makeLogAddTable();
    return table.data();
}

int32_t LogAdd(int32_t a, int32_t b) {
    if (a < SCORE_NONE_BELOW) {
        return b;
    }
    if (b < SCORE_NONE_BELOW) {
        return a;
    }
    // Widened because a large score minus a negative one can exceed 32 bits. Equal scores of -256
    // differ by 0 and give -256 + 77 = -179.
    const int32_t larger = std::max(a, b);
    const int64_t difference = std::llabs(int64_t{a} - b);
    return difference < LOG_ADD_TABLE_SIZE ? larger + LogAddTable()[difference] : larger;
}

int32_t FixedExp(int32_t* scale, uint8_t* shift, int32_t x, int32_t bits) {
    int64_t value = x;
    if (bits < 10) {
        const int32_t up = std::min(10 - bits, 40);
        value =
            std::clamp<int64_t>(value * (int64_t{1} << up), -(int64_t{1} << 50), int64_t{1} << 50);
    } else if (bits > 10) {
        value >>= std::min(bits - 10, 62);
    }
    const auto band = std::find_if(std::begin(kExpBands), std::end(kExpBands),
                                   [value](const ExpBand& b) { return value >= b.low; });
    // Below -20799/1024 the result is 0, still with a usable scale and shift.
    if (band == std::end(kExpBands)) {
        if (scale != nullptr) {
            *scale = 1024;
        }
        if (shift != nullptr) {
            *shift = 10;
        }
        return 0;
    }
    if (scale != nullptr) {
        *scale = int32_t{1} << band->shift;
    }
    if (shift != nullptr) {
        *shift = band->shift;
    }
    if (value > kExpArgumentMax) {
        return std::numeric_limits<int32_t>::max();
    }
    // Taylor series of base x e^(step/1024): each term is made from the last and truncated, and
    // the first zero term ends it. For x = 1024 with 10 bits, d is 512 and 6753 + 3376 + 844 + 140
    // + 17 + 1 = 11131; over 4096 that is 2.7175.
    const int64_t step = value - band->d;
    int64_t result = band->base;
    int64_t term = band->base;
    for (int64_t g = 1;; ++g) {
        term = term * step / (g * 1024);
        if (term == 0) {
            break;
        }
        result += term;
    }
    return static_cast<int32_t>(std::min<int64_t>(result, std::numeric_limits<int32_t>::max()));
}

int32_t FixedLog(int32_t a, int32_t terms) {
    if (a <= 0) {
        return std::numeric_limits<int32_t>::min();
    }
    // Splits a into c = 2^k plus r: the part for c is linear in k, and the series adds ln(1 +
    // r/c).
    const int32_t k = FloorLog2(a);
    const int64_t c = int64_t{1} << k;
    const int64_t r = a - c;
    const int32_t j = FloorLog2(static_cast<int32_t>(r));
    int64_t sum = int64_t{90853} * k - 1544487;

    // Numerator and denominator are scaled down together so that each term
    // of ln(1 + r/c) keeps about eleven significant bits.
    const int32_t e = std::min(17, k - j + 7);
    const int64_t l = c >> e;
    const int64_t m = r >> e;
    // The negative start makes the first term positive and the signs alternate. For a = 196608, e
    // is 8, l 512 and m 256: the first term, 128, adds 128 x 512 = 65536, and the second is -32.
    int64_t numerator = -(int64_t{1} << e);
    int64_t denominator = 1;
    for (int64_t i = 1; i <= terms; ++i) {
        const int64_t product = -m * numerator;
        const int32_t length = std::max(1, bitLength(l * i * denominator));
        if (length > 11) {
            const int64_t down = int64_t{1} << (length - 11);
            numerator = product / down;
            denominator = denominator * l / down;
        } else {
            const int64_t up = int64_t{1} << (11 - length);
            numerator = product * up;
            denominator = denominator * l * up;
        }
        // With r = 0 the numerator is zero at once and the linear part stands alone. A zero
        // denominator must stop here, before the division.
        if (numerator == 0 || denominator == 0) {
            break;
        }
        const int64_t term = numerator / (i * denominator);
        if (term == 0) {
            break;
        }
        sum += term * (int64_t{1} << (17 - e));
    }
    return static_cast<int32_t>(sum);
}

// Dividing by 128 first keeps the product with 7 inside 32 bits, even for the minimum FixedLog
// gives when a <= 0; that becomes -1835008, which LogAdd takes as no score. For a = 196608, 52750
// goes to 412, 2884 and 45.
int32_t FixedLogScore(int32_t a) {
    return FixedLog(a, 100) / 128 * 7 / 64;
}

int32_t IntSqrtIter(int32_t a) {
    if (a <= 0) {
        return 0;
    }
    // Newton's iteration from a start near the root: for 100 the shift is 3, so y goes 12, 10, 10.
    // It never falls to 0, so the division holds.
    uint32_t y = static_cast<uint32_t>(a) >> (FloorLog2(a) / 2);
    for (int round = 0; round < 10; ++round) {
        y = (y + static_cast<uint32_t>(a) / y) >> 1;
    }
    return static_cast<int32_t>(y);
}

int32_t FloorLog2(int32_t a) {
    int32_t halvings = 0;
    for (; a > 1; a >>= 1) {
        ++halvings;
    }
    return halvings;
}
