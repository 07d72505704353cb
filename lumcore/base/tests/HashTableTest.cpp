/*
 * Checks a hash table with string keys that also remembers the order of insertion. The entries()
 * helper walks an enumeration into a vector, so one comparison covers keys, values and order.
 * Other cases fix the hash values themselves, the errors for missing keys and finished walks, and
 * the independence of a copy from its source.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "lumcore/base/HashTable.h"

namespace Lumora {
namespace {

std::vector<std::pair<std::string, int>> entries(const HashTable<int>& table) {
    std::vector<std::pair<std::string, int>> out;
    for (auto e = table.getEnumeration(); e.hasMore(); e.advance()) {
        out.emplace_back(e.key(), e.value());
    }
    return out;
}

using Entries = std::vector<std::pair<std::string, int>>;

TEST(HashTableTest, PutKeepsInsertionOrderOnReplace) {
    HashTable<int> table;
    EXPECT_EQ(table.bucketCount(), 17);
    table.put("a", 1);
    table.put("b", 2);
    // Replacing returns the value now stored and leaves "a" in its first place; only removing it
    // and putting it again, as below, moves it to the end.
    EXPECT_EQ(table.put("a", 3), 3);
    EXPECT_EQ(table.count(), 2);
    EXPECT_EQ(entries(table), (Entries{{"a", 3}, {"b", 2}}));

    table.remove("a");
    EXPECT_EQ(entries(table), (Entries{{"b", 2}}));
    table.remove("missing");
    EXPECT_EQ(table.count(), 1);
    table.put("a", 4);
    EXPECT_EQ(entries(table), (Entries{{"b", 2}, {"a", 4}}));
}

TEST(HashTableTest, MissingKeyAndExhaustedEnumeration) {
    HashTable<int> table;
    try {
        table.get("c");
        FAIL() << "no exception";
    } catch (const KeyNotFoundException& e) {
        EXPECT_STREQ(e.what(), "c was not found");
    }
    // find() reports the same missing key with a null pointer, for callers that do not want an
    // exception.
    EXPECT_EQ(table.find("c"), nullptr);

    auto e = table.getEnumeration();
    EXPECT_FALSE(e.hasMore());
    try {
        // Unlike an enumeration of handles, which answers null, this one throws when read past its
        // end.
        e.key();
        FAIL() << "no exception";
    } catch (const HashTableException& ex) {
        EXPECT_EQ(ex.getMessage(), "no more entries!");
    }
    EXPECT_THROW(e.value(), HashTableException);
}

TEST(HashTableTest, HashTakesBytesAsSigned) {
    EXPECT_EQ(detail::hashKey(""), 0u);
    EXPECT_EQ(detail::hashKey("a"), 0x61u);
    // The first byte moves up one hex digit before the second is added: 0x61 * 16 + 0x62 = 0x672.
    EXPECT_EQ(detail::hashKey("ab"), 0x672u);
    // 0xE9 counts as -23: h = 0xFFFFFFE9, folded with its top nibble (0xF0) and
    // then cleared of it.
    EXPECT_EQ(detail::hashKey("\xE9"), 0x0FFFFF19u);
}

TEST(HashTableTest, KeysDifferingInAHighByteAreFound) {
    HashTable<int> table;
    // Bytes from 0x80 up are negative as signed chars, with 0x7F as the largest positive one. The
    // last two keys differ only in their final byte, so each lookup must compare whole keys and
    // return its own index.
    const std::vector<std::string> keys = {"x\x80", "x\xFF", "x\x7F", "\xC3\xA9t\xC3\xA9",
                                           "\xC3\xA9t\xC3\xA8"};
    for (int i = 0; i < static_cast<int>(keys.size()); ++i) {
        table.put(keys[i], i);
    }
    for (int i = 0; i < static_cast<int>(keys.size()); ++i) {
        EXPECT_EQ(table.get(keys[i]), i);
    }
    EXPECT_EQ(table.count(), 5);
}

TEST(HashTableTest, ManyEntriesShareBucketsAndCopy) {
    HashTable<int> table;
    // Two hundred keys are far more than the 17 buckets a table starts with, so removal has to
    // work among entries that share a bucket.
    for (int i = 0; i < 200; ++i) {
        table.put("k" + std::to_string(i), i);
    }
    for (int i = 0; i < 200; i += 2) {
        table.remove("k" + std::to_string(i));
    }
    HashTable<int> copy = table;
    // The copy must own its entries: emptying the source leaves all 100 odd-numbered ones in it,
    // still in order of insertion.
    table.removeAll();
    EXPECT_EQ(table.count(), 0);
    EXPECT_FALSE(table.getEnumeration().hasMore());
    ASSERT_EQ(copy.count(), 100);
    auto e = copy.getEnumeration();
    for (int i = 1; i < 200; i += 2, e.advance()) {
        ASSERT_TRUE(e.hasMore());
        EXPECT_EQ(e.value(), i);
    }
    EXPECT_EQ(*copy.find("k199"), 199);
}

}  // namespace
}  // namespace Lumora
