#include "platform/random/Random.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace zoq::platform {
namespace {

TEST(RandomTest, UuidCarriesVersionAndVariantBits) {
    std::set<Uuid> seen;
    for (int i = 0; i < 64; ++i) {
        const auto uuid = newUuid();
        ASSERT_TRUE(uuid.has_value());
        EXPECT_EQ((*uuid)[6] & 0xF0, 0x40);
        EXPECT_EQ((*uuid)[8] & 0xC0, 0x80);
        seen.insert(*uuid);
    }
    EXPECT_EQ(seen.size(), 64u);
}

TEST(RandomTest, TextAndGuidLayoutOfAKnownUuid) {
    const Uuid uuid{0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x46, 0x77,
                    0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
    EXPECT_EQ(uuidText(uuid), "00112233-4455-4677-8899-aabbccddeeff");
    const Uuid guid = guidLayout(uuid);
    EXPECT_EQ(guid, (Uuid{0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x46, 0x88, 0x99, 0xAA, 0xBB,
                          0xCC, 0xDD, 0xEE, 0xFF}));
    EXPECT_EQ(guidLayout(guid), uuid);
}

TEST(RandomTest, NewUuidTextHasTheStandardForm) {
    const std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    EXPECT_TRUE(std::regex_match(newUuidText(), form));
}

}  // namespace
}  // namespace zoq::platform
