#include "recognition/engine/lm/CharNgram.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/testing/TempDir.h"

namespace {

uint16_t pat(uint16_t cls, uint16_t selectors, uint16_t step) {
    return static_cast<uint16_t>(cls | selectors << 6 | step << 9);
}

// An order-3 table:
//   root: t (-8) -> [h, digit]; . (-16) -> [a]; , (-24); symbol (-56)
//   after t: h -> [e (-40), . (-48)]; digit (-32) -> [digit (-8)]
//   after .: a -> [x]
std::string tableBytes() {
    const std::vector<std::pair<uint16_t, uint16_t>> root = {
        {pat(19, 7, 1), 0}, {pat(27, 0, 2), 2}, {pat(28, 0, 3), 3}, {pat(37, 0, 7), 3}};
    const std::vector<std::pair<uint16_t, uint16_t>> level1 = {
        {pat(7, 7, 0), 0}, {pat(26, 0, 4), 2}, {pat(0, 7, 0), 3}};
    const std::vector<uint16_t> final = {pat(4, 7, 5), pat(27, 0, 6), pat(26, 0, 1), pat(23, 7, 2)};
    std::string out;
    const auto u16 = [&](uint16_t v) { out.append(reinterpret_cast<const char*>(&v), 2); };
    const auto u32 = [&](uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); };
    out += '\3';
    out += '\0';
    u16(static_cast<uint16_t>(root.size()));
    const uint32_t first = 4 + 12;
    u32(first);
    u32(first + 4 * static_cast<uint32_t>(root.size()));
    u32(first + 4 * static_cast<uint32_t>(root.size() + level1.size()));
    for (const auto& [p, c] : root) {
        u16(p);
        u16(c);
    }
    for (const auto& [p, c] : level1) {
        u16(p);
        u16(c);
    }
    for (const uint16_t p : final) {
        u16(p);
    }
    return out;
}

class CharNgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string bytes = tableBytes();
        std::ofstream(dir_ / "ngramx86.lut", std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        ASSERT_EQ(NgramLUTLoad(dir_.path().c_str(), &table_), REC_SUCCESS);
    }
    void TearDown() override { NgramLUTFree(&table_); }

    std::string next(const std::string& context) {
        char chars[NGRAM_MAX_CANDIDATES];
        int32_t scores[NGRAM_MAX_CANDIDATES];
        uint32_t count = 0;
        EXPECT_EQ(NgramLUTNext(context.c_str(), static_cast<uint32_t>(context.size()), &table_,
                               chars, scores, &count, nullptr),
                  REC_SUCCESS);
        return std::string(chars, count);
    }

    zoq::test::TempDir dir_;
    NgramTable table_{};
};

TEST(NgramCodesTest, ClassesAndCaseSelectors) {
    const struct {
        const char* text;
        std::vector<uint16_t> codes;
    } cases[] = {
        {"aB.c", {0 | 7 << 6 | 1 << 8, 1 | 3 << 6 | 2 << 8, 27, 2 | 7 << 6 | 1 << 8}},
        {"ABb", {0 | 7 << 6 | 2 << 8, 1 | 1 << 6 | 2 << 8, 1 | 5 << 6 | 1 << 8}},
        {"ab", {0 | 7 << 6 | 1 << 8, 1 | 1 << 6 | 1 << 8}},
        {"9,-'?:;! ", {26, 28, 29, 30, 31, 32, 33, 34, 62}},
        {"#~\"\xe9", {37, 37, 37, 63}},
    };
    for (const auto& c : cases) {
        const auto length = static_cast<uint32_t>(std::strlen(c.text));
        std::vector<uint16_t> codes(length + 1, 0xFFFF);
        NgramResolveCodes(c.text, length, codes.data());
        std::vector<uint16_t> expected = c.codes;
        expected.push_back(0);
        EXPECT_EQ(codes, expected) << c.text;
    }
}

TEST_F(CharNgramTest, ScoresACharacterAfterItsContext) {
    const struct {
        const char* text;
        int32_t score;
        int32_t found;
        uint32_t used;
    } cases[] = {
        {"the", -40, 1, 2},   {"thE", -40, 1, 2}, {"th", 0, 1, 1},   {"ath", -1024, 0, 0},
        {"th.", -48, 1, 2},   {"t7", -32, 1, 1},  {"t77", -8, 1, 2}, {"zz.", -16, 1, 0},
        {"thq", -1024, 0, 0}, {"x,", -24, 1, 0},  {"a#", -56, 1, 0}, {".ax", -16, 1, 2},
    };
    for (const auto& c : cases) {
        int32_t score = 0;
        int32_t found = -1;
        uint32_t used = 99;
        EXPECT_EQ(NgramLUTScore(c.text, static_cast<uint32_t>(std::strlen(c.text)), &table_, &score,
                                &found, &used),
                  REC_SUCCESS)
            << c.text;
        EXPECT_EQ(score, c.score) << c.text;
        EXPECT_EQ(found, c.found) << c.text;
        EXPECT_EQ(used, c.used) << c.text;
    }
    int32_t score = 0;
    int32_t found = 0;
    EXPECT_EQ(NgramLUTScore("", 0, &table_, &score, &found, nullptr), 1);
}

TEST_F(CharNgramTest, CandidatesExpandCasesDigitsAndSymbols) {
    EXPECT_EQ(next("th"), "eE.");
    EXPECT_EQ(next("t"), "hH0123456789");
    EXPECT_EQ(next("xth"), "eE.");  // only the last two codes count
    EXPECT_EQ(next(""), std::string("tT.,") + "\"#$%&()*+/<=>@[\\]^_`{|}~");
    EXPECT_EQ(next("q"), "");

    int32_t score = 0;
    EXPECT_EQ(NgramLUTSingle(',', &table_, &score), REC_SUCCESS);
    EXPECT_EQ(score, -24);
    EXPECT_EQ(NgramLUTSingle('q', &table_, &score), 1);
}

TEST(CharNgramLoadTest, InconsistentTablesAreRefused) {
    const std::string good = tableBytes();
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"order 5", std::string("\5") + good.substr(1)},
        {"order 0", std::string(1, '\0') + good.substr(1)},
        {"offsets past the end", good.substr(0, 20)},
        {"header only", good.substr(0, 10)},
    };
    for (const auto& c : cases) {
        zoq::test::TempDir dir;
        std::ofstream(dir / "ngramx86.lut", std::ios::binary)
            .write(c.bytes.data(), static_cast<std::streamsize>(c.bytes.size()));
        NgramTable table{};
        EXPECT_EQ(NgramLUTLoad(dir.path().c_str(), &table), REC_FILE_ERROR) << c.what;
    }
    NgramTable table{};
    EXPECT_EQ(NgramLUTLoad("/nonexistent", &table), REC_FILE_ERROR);
}

}  // namespace
