/*
 * Checks that Bytes is a handle to one shared block: a write or a length change through one value
 * shows in its copies, while equality compares contents and not pointers. The cases also cover the
 * empty states, with and without a block, and the zero bytes that fill new space. The text()
 * helper turns a value into a std::string, so the expectations can compare contents that hold
 * zeros.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "lumcore/base/Bytes.h"

namespace Lumora {
namespace {

std::string text(const Bytes& b) {
    // data() is null for a value without a block, so an empty literal takes its place; the
    // explicit length keeps embedded zero bytes.
    return std::string(b.data() ? b.data() : "", b.length());
}

TEST(BytesTest, CopiesShareTheBuffer) {
    Bytes a("abc", 3);
    Bytes copy(a);
    Bytes assigned;
    assigned = a;
    a[1] = 'X';
    EXPECT_EQ(text(copy), "aXc");
    EXPECT_EQ(text(assigned), "aXc");
    a.setLength(1);
    EXPECT_EQ(copy.length(), 1u);
}

TEST(BytesTest, EqualityTable) {
    const char data[] = "abcabd";
    Bytes shared("abc", 3);
    struct Case {
        const char* name;
        Bytes a;
        Bytes b;
        bool equal;
    };
    const Case cases[] = {
        {"shared", shared, shared, true},
        {"same bytes, other pointers", Bytes(data, 3), Bytes("abc", 3), true},
        {"different lengths", Bytes(data, 3), Bytes(data, 2), false},
        {"differing byte", Bytes(data, 3), Bytes(data + 3, 3), false},
        {"empty without block", Bytes(), Bytes(data, 0), true},
        {"empty with block", Bytes(),
         [] {
             // Shrinks a one-byte value to length 0, which must equal a value that never had a
             // block.
             Bytes b("x", 1);
             b.setLength(0);
             return b;
         }(),
         true},
        {"empty by count", Bytes(), Bytes(0u), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.a == c.b, c.equal);
        EXPECT_EQ(c.a != c.b, !c.equal);
    }
    EXPECT_EQ(Bytes().data(), nullptr);
}

TEST(BytesTest, IndexOutOfRangeIsAStandardRangeError) {
    Bytes b("abc", 3);
    EXPECT_EQ(b[2], 'c');
    try {
        b[3];
        FAIL() << "no exception";
    } catch (const std::range_error& e) {
        EXPECT_STREQ(e.what(), "Bytes::operator[](): invalid index");
    }
}

TEST(BytesTest, Concatenation) {
    EXPECT_EQ(text(Bytes(Bytes("ab", 2), Bytes("cde", 3))), "abcde");
    const Bytes empty{Bytes(), Bytes()};
    EXPECT_EQ(empty.length(), 0u);
}

TEST(BytesTest, SetLengthKeepsOrMovesTheBytes) {
    Bytes b("12345", 5);
    const char* block = b.data();
    b.setLength(2);
    EXPECT_EQ(b.data(), block);
    // Growing back within the first five bytes must bring "345" back, so shrinking may not clear
    // them; growing on to 9 adds four zeros.
    b.setLength(5);
    EXPECT_EQ(text(b), "12345");
    b.setLength(9);
    EXPECT_EQ(text(b), std::string("12345\0\0\0\0", 9));

    Bytes none;
    none.setLength(0);
    EXPECT_EQ(none.data(), nullptr);
}

TEST(BytesTest, CountConstructorZeroFills) {
    Bytes b(4u);
    EXPECT_EQ(text(b), std::string(4, '\0'));
}

}  // namespace
}  // namespace Lumora
