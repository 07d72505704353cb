/*
 * Answers case and class questions about 8-bit codes from three 256-entry tables that are built at
 * compile time and not changed afterwards. The case tables hold 0 where a code has no partner, so
 * one lookup both maps a letter and tells whether it is one. The combined tests, such as
 * punctuation, are built from the simpler ones.
 */
#include "recognition/engine/common/CharClass.h"

#include <array>

namespace {

using Table = std::array<uint8_t, 256>;

// Enters both directions at once, so a code counts as upper case exactly when some pair lists it
// as `big`.
constexpr void pair(Table& lower, Table& upper, int big, int small) {
    lower[big] = static_cast<uint8_t>(small);
    upper[small] = static_cast<uint8_t>(big);
}

struct CaseTables {
    Table lower{};
    Table upper{};
};

constexpr CaseTables makeCaseTables() {
    CaseTables t;
    for (int c = 'A'; c <= 'Z'; ++c) {
        pair(t.lower, t.upper, c, c + 0x20);
    }
    for (int c = 0xC0; c <= 0xDE; ++c) {
        // 0xD7 is the multiplication sign and 0xF7 the division sign, so they are not a case pair.
        if (c != 0xD7) {
            pair(t.lower, t.upper, c, c + 0x20);
        }
    }
    pair(t.lower, t.upper, 0x8A, 0x9A);
    pair(t.lower, t.upper, 0x8C, 0x9C);
    pair(t.lower, t.upper, 0x8E, 0x9E);
    pair(t.lower, t.upper, 0xA6, 0xA8);
    pair(t.lower, t.upper, 0xB4, 0xB8);
    pair(t.lower, t.upper, 0xBC, 0xBD);
    pair(t.lower, t.upper, 0xBE, 0xFF);
    // The Windows-1252 y with diaeresis has its capital at 0xBE as well.
    t.upper[0x9F] = 0xBE;
    return t;
}

constexpr Table makePrintableTable() {
    Table t{};
    auto mark = [&t](int from, int to) {
        for (int c = from; c <= to; ++c) {
            t[c] = 1;
        }
    };
    mark(0x20, 0x7E);
    mark(0xA3, 0xA4);
    mark(0xAA, 0xB3);
    mark(0xC0, 0xCF);
    mark(0xD1, 0xD6);
    mark(0xD9, 0xDD);
    mark(0xDF, 0xEF);
    mark(0xF1, 0xF6);
    mark(0xF9, 0xFD);
    mark(0xFF, 0xFF);
    return t;
}

constexpr CaseTables kCase = makeCaseTables();
constexpr Table kPrintable = makePrintableTable();

// The cast keeps the lookup inside the table: a negative char such as -28 becomes 228 (0xE4).
constexpr uint8_t index(int code) {
    return static_cast<uint8_t>(code);
}

}  // namespace

const uint8_t* CharLowerTable() {
    return kCase.lower.data();
}
const uint8_t* CharUpperTable() {
    return kCase.upper.data();
}
const uint8_t* CharPrintableTable() {
    return kPrintable.data();
}

int CharToLower(int code) {
    const uint8_t mapped = kCase.lower[index(code)];
    return mapped != 0 ? mapped : code;
}

// Maps only towards upper case: 'a' gives 'A', while 'A' has no entry in this table and comes back
// unchanged.
int BSCaseCounterpart(int code) {
    const uint8_t mapped = kCase.upper[index(code)];
    return mapped != 0 ? mapped : code;
}

int CharIsLetter(int code) {
    return CharIsUpper(code) || CharIsLower(code);
}

int CharIsAlnum(int code) {
    const uint8_t c = index(code);
    return (c >= '0' && c <= '9') || CharIsLetter(c);
}

int CharIsUnprintable(int code) {
    return !CharIsPrintable(code);
}

int CharIsVisible(int code) {
    return CharIsPrintable(code) && index(code) != ' ';
}

int CharIsLower(int code) {
    return kCase.upper[index(code)] != 0;
}

int CharIsPrintable(int code) {
    return kPrintable[index(code)];
}

int CharIsPunct(int code) {
    return CharIsVisible(code) && !CharIsAlnum(code);
}

int CharIsUpper(int code) {
    return kCase.lower[index(code)] != 0;
}
