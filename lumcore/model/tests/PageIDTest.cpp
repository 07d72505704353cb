#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "lumcore/model/Md5.h"
#include "lumcore/model/PageID.h"

namespace Lumora {
namespace {

std::string hex(const std::uint8_t* bytes, std::size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < n; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0xF];
    }
    return text;
}

std::string md5Hex(const std::string& message) {
    const auto digest =
        md5Digest(reinterpret_cast<const std::uint8_t*>(message.data()), message.size());
    return hex(digest.data(), digest.size());
}

TEST(Md5Test, MatchesTheReferenceVectors) {
    const struct {
        std::string message;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {[] {
             std::string eighty;
             for (int i = 0; i < 8; ++i) {
                 eighty += "1234567890";
             }
             return eighty;
         }(),
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(md5Hex(c.message), c.digest) << '"' << c.message << '"';
    }
}

TEST(Md5Test, PaddingSpillsIntoASecondBlockAt56Bytes) {
    // 55 bytes leave room for the length in the last block, 56 do not.
    const std::string a(55, 'x');
    const std::string b(56, 'x');
    EXPECT_EQ(md5Hex(a), "04364420e25c512fd958a70738aa8f72");
    EXPECT_EQ(md5Hex(b), "668a72d5ba17f08e62dabcafad6db14b");
}

// Fake sources for the fallback: a scripted random sequence and counters.
struct Fakes {
    static inline int uuidStatus = 0;
    static inline std::vector<std::uint8_t> uuidBytes;
    static inline int seeds = 0;
    static inline unsigned lastSeed = 0;
    static inline int draws = 0;
    static inline std::vector<int> script;  // first values of rand(), then a counter

    static int createUuid(std::uint8_t* uuid) {
        std::memcpy(uuid, uuidBytes.data(), 16);
        return uuidStatus;
    }
    static std::int64_t now() { return 1234567; }
    static void seed(unsigned s) {
        ++seeds;
        lastSeed = s;
        draws = 0;
    }
    static int random() {
        const int n = draws++;
        return n < static_cast<int>(script.size()) ? script[static_cast<std::size_t>(n)]
                                                   : (n * 7919) & 0x7FFF;
    }
};

class PageIDTest : public ::testing::Test {
protected:
    void SetUp() override {
        Fakes::uuidStatus = 0;
        Fakes::uuidBytes.assign(16, 0);
        for (int i = 0; i < 16; ++i) {
            Fakes::uuidBytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(0xA0 + i);
        }
        Fakes::seeds = 0;
        Fakes::draws = 0;
        Fakes::script.clear();
        previous_ =
            detail::setPageIDSources({Fakes::createUuid, Fakes::now, Fakes::seed, Fakes::random});
    }
    void TearDown() override { detail::setPageIDSources(previous_); }

    static std::string generated() {
        std::uint8_t id[16];
        generatePageID(id);
        return hex(id, 16);
    }

private:
    detail::PageIDSources previous_{};
};

TEST_F(PageIDTest, UsesThePlatformBytesVerbatimOnSuccessAndLocalOnly) {
    for (const int status : {0, detail::kUuidLocalOnly}) {
        Fakes::uuidStatus = status;
        EXPECT_EQ(generated(), "a0a1a2a3a4a5a6a7a8a9aaabacadaeaf");
    }
    EXPECT_EQ(Fakes::seeds, 0);
    EXPECT_EQ(Fakes::draws, 0);
}

TEST_F(PageIDTest, FallbackSeedsOnceAndContinuesTheSequence) {
    Fakes::uuidStatus = 5;
    const std::string first = generated();
    const int drawsAfterFirst = Fakes::draws;
    const std::string second = generated();
    EXPECT_NE(first, second);
    EXPECT_EQ(Fakes::seeds, 1);
    EXPECT_EQ(Fakes::lastSeed, 1234567u);
    EXPECT_GT(Fakes::draws, drawsAfterFirst);
}

TEST_F(PageIDTest, FallbackBufferLengthStaysWithin128And4096) {
    Fakes::uuidStatus = 5;
    // rand() % 3969 + 128: 0 gives the shortest buffer, 3968 the longest.
    for (const auto& [draw, length] :
         {std::pair{0, 128}, std::pair{3968, 4096}, std::pair{3969, 128}, std::pair{32767, 1143}}) {
        detail::setPageIDSources({Fakes::createUuid, Fakes::now, Fakes::seed, Fakes::random});
        Fakes::script = {draw};
        generated();
        EXPECT_EQ(Fakes::draws, 1 + length) << draw;
    }
}

TEST(PageIDKernelTest, KernelIDsAreVersion4AndDiffer) {
    std::uint8_t a[16];
    std::uint8_t b[16];
    generatePageID(a);
    generatePageID(b);
    EXPECT_NE(std::memcmp(a, b, 16), 0);
    // The version sits in the high nibble of the third (little-endian) field,
    // the variant in the top bits of the eighth-to-last byte.
    EXPECT_EQ(a[7] & 0xF0, 0x40);
    EXPECT_EQ(a[8] & 0xC0, 0x80);
}

}  // namespace
}  // namespace Lumora
