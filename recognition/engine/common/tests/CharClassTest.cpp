/*
 * Checks the character classes and case mappings of a single-byte character set, first on chosen
 * codes with known answers and then over all 256 codes. The second pass ties the predicates to the
 * lookup tables, so a changed table entry must agree with both the predicates and the entry
 * totals.
 */
#include "recognition/engine/common/CharClass.h"

#include <gtest/gtest.h>

namespace {

TEST(CharClassTest, CaseMappingAndClasses) {
    struct Case {
        int code;
        int lower;
        // The upper-case form, for capitals too: both 'a' and 'A' give 'A'.
        int counterpart;
        int letter;
        int printable;
        int punct;
    };
    // Letter and printable are independent: 0x8A is a letter but not printable, while 0xDF is
    // printable punctuation and not a letter. 0x9F maps up to 0xBE, yet 0xBE maps down to 0xFF, so
    // that pair does not round-trip.
    const Case cases[] = {
        {'A', 'a', 'A', 1, 1, 0},    {'a', 'a', 'A', 1, 1, 0},    {'1', '1', '1', 0, 1, 0},
        {'5', '5', '5', 0, 1, 0},    {' ', ' ', ' ', 0, 1, 0},    {'.', '.', '.', 0, 1, 1},
        {0x40, 0x40, 0x40, 0, 1, 1}, {'~', '~', '~', 0, 1, 1},    {0x7F, 0x7F, 0x7F, 0, 0, 0},
        {0x80, 0x80, 0x80, 0, 0, 0}, {0x8A, 0x9A, 0x8A, 1, 0, 0}, {0x9A, 0x9A, 0x8A, 1, 0, 0},
        {0x9F, 0x9F, 0xBE, 1, 0, 0}, {0xA3, 0xA3, 0xA3, 0, 1, 1}, {0xA6, 0xA8, 0xA6, 1, 0, 0},
        {0xA8, 0xA8, 0xA6, 1, 0, 0}, {0xB4, 0xB8, 0xB4, 1, 0, 0}, {0xB8, 0xB8, 0xB4, 1, 0, 0},
        {0xBC, 0xBD, 0xBC, 1, 0, 0}, {0xBD, 0xBD, 0xBC, 1, 0, 0}, {0xBE, 0xFF, 0xBE, 1, 0, 0},
        {0xC9, 0xE9, 0xC9, 1, 1, 0}, {0xD0, 0xF0, 0xD0, 1, 0, 0}, {0xD7, 0xD7, 0xD7, 0, 0, 0},
        {0xD8, 0xF8, 0xD8, 1, 0, 0}, {0xDE, 0xFE, 0xDE, 1, 0, 0}, {0xDF, 0xDF, 0xDF, 0, 1, 1},
        {0xE2, 0xE2, 0xC2, 1, 1, 0}, {0xF7, 0xF7, 0xF7, 0, 0, 0}, {0xFF, 0xFF, 0xBE, 1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(CharToLower(c.code), c.lower);
        EXPECT_EQ(BSCaseCounterpart(c.code), c.counterpart);
        EXPECT_EQ(CharIsLetter(c.code), c.letter);
        EXPECT_EQ(CharIsPrintable(c.code), c.printable);
        EXPECT_EQ(CharIsUnprintable(c.code), 1 - c.printable);
        EXPECT_EQ(CharIsPunct(c.code), c.punct);
    }
}

TEST(CharClassTest, TablesHoldExactlyTheListedEntries) {
    int lowerEntries = 0;
    int upperEntries = 0;
    int printable = 0;
    for (int code = 0; code < 256; ++code) {
        // A zero entry means no mapping, so a code counts as upper case exactly when it has a
        // lower-case form, and the reverse.
        lowerEntries += CharLowerTable()[code] != 0;
        upperEntries += CharUpperTable()[code] != 0;
        printable += CharPrintableTable()[code];
        EXPECT_EQ(CharIsUpper(code), CharLowerTable()[code] != 0);
        EXPECT_EQ(CharIsLower(code), CharUpperTable()[code] != 0);
        EXPECT_EQ(CharIsVisible(code), CharIsPrintable(code) && code != ' ');
        EXPECT_EQ(CharIsAlnum(code), (code >= '0' && code <= '9') || CharIsLetter(code));
    }
    // 26 ASCII, 30 Latin-1, 3 Windows-1252 and 4 ISO 8859-15 pairs; 0x9F maps up too.
    EXPECT_EQ(lowerEntries, 63);
    // One more than the 63 pairs, because 0x9F and 0xFF share the capital 0xBE.
    EXPECT_EQ(upperEntries, 64);
    EXPECT_EQ(printable, 95 + 2 + 10 + 16 + 6 + 5 + 1 + 16 + 6 + 5 + 1);
}

}  // namespace
