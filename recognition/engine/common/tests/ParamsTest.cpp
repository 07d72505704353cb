/*
 * Checks how values are read from the text file named params in a model folder. The fixture tests
 * write that file, or leave it out on purpose, then read keys with GetParam or GetParamNumber and
 * compare the result with the written value or the key's default. Destinations are often preset to
 * a marker value, so that a test can tell an untouched destination from a written one. The last
 * test passes its words straight to GetParamArray and needs no file.
 */
#include "recognition/engine/common/Params.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/testing/TempDir.h"

namespace {

namespace fs = std::filesystem;

class ParamsTest : public ::testing::Test {
protected:
    // Writes `text` as the params file of the test's folder.
    void writeParams(const std::string& text, const fs::path& folder) {
        fs::create_directories(folder);
        // Binary mode keeps "\r\n" as written. The temporary stream truncates an earlier file,
        // which the looping tests rely on, and closes at the end of the statement, before anything
        // reads the file.
        std::ofstream(folder / "params", std::ios::binary) << text;
    }
    void writeParams(const std::string& text) { writeParams(text, dir_.path()); }
    // Returns a temporary, so folder().c_str() is valid only within the full expression that uses
    // it.
    std::string folder() const { return dir_.path().string(); }

    // Reads a 16-bit key that must succeed. The result stays 0xBEEF when GetParam succeeds without
    // writing, as it does for an unknown key.
    uint16_t u16(const char* key) {
        uint16_t value = 0xBEEF;
        EXPECT_EQ(GetParam(folder().c_str(), key, &value, 0), REC_SUCCESS) << key;
        return value;
    }

    zoq::test::TempDir dir_;
};

// HALFWIN yields its default 20 because its only line is commented out, and the first SEARCH_WIDTH
// line gives 12 although a later one says 30.
TEST_F(ParamsTest, FirstLineWithTheKeyWinsAndCommentsAreSkipped) {
    writeParams(
        "#set HALFWIN = 3\n"
        "set SEARCH_WIDTH = 12\n"
        "set SEARCH_WIDTH = 30\n");
    EXPECT_EQ(u16("SEARCH_WIDTH"), 12);
    EXPECT_EQ(u16("HALFWIN"), 20);
}

// SEARCH_WIDTH stands behind the empty line, so its default 70 is returned instead of 12.
TEST_F(ParamsTest, ReadingStopsAtTheFirstEmptyLine) {
    writeParams("set SCALEX = 5\n\nset SEARCH_WIDTH = 12\n");
    EXPECT_EQ(u16("SCALEX"), 5);
    EXPECT_EQ(u16("SEARCH_WIDTH"), 70);
}

// A line holding only "\r" counts as empty too, so SCALEY keeps its default 100 instead of 7.
TEST_F(ParamsTest, WindowsLineEndsReadLikeUnixOnes) {
    writeParams("set SCALEX = 5\r\n\r\nset SCALEY = 7\r\n");
    EXPECT_EQ(u16("SCALEX"), 5);
    EXPECT_EQ(u16("SCALEY"), 100);
}

TEST_F(ParamsTest, ActiveCodebooksAreCountedAndReadWhateverTheSeparators) {
    for (const char* line : {"set CB_ACTIVE = 0 3 5\n", "set\tCB_ACTIVE = (0,3, 5)\n"}) {
        SCOPED_TRACE(line);
        writeParams(line);
        // CB_ACTIVE_NUM is not written in the file: it is counted from the words of CB_ACTIVE,
        // here 0, 3 and 5.
        EXPECT_EQ(u16("CB_ACTIVE_NUM"), 3);
        std::array<uint16_t, 3> active{};
        ASSERT_EQ(GetParam(folder().c_str(), "CB_ACTIVE", active.data(), 3), REC_SUCCESS);
        EXPECT_EQ(active, (std::array<uint16_t, 3>{0, 3, 5}));
    }
}

// Without a CB_ACTIVE line the count is 1. The default of CB_EIGENS is each element's own index,
// and that of CB_SPHERING is 1.0.
TEST_F(ParamsTest, ArrayDefaultsAndCountWithoutALine) {
    writeParams("set SCALEX = 5\n");
    EXPECT_EQ(u16("CB_ACTIVE_NUM"), 1);
    std::array<uint16_t, 9> eigens{};
    ASSERT_EQ(GetParam(folder().c_str(), "CB_EIGENS", eigens.data(), 9), REC_SUCCESS);
    EXPECT_EQ(eigens, (std::array<uint16_t, 9>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    std::array<double, 1> sphering{};
    ASSERT_EQ(GetParam(folder().c_str(), "CB_SPHERING", sphering.data(), 1), REC_SUCCESS);
    EXPECT_EQ(sphering[0], 1.0);
}

TEST_F(ParamsTest, ShortArrayKeepsTheRestAndSucceeds) {
    writeParams("set CB_DIM = 7\n");
    // Two values are asked for and the line has one: the second element keeps 222, and the status
    // does not tell the shortage.
    std::array<uint16_t, 2> dims{111, 222};
    EXPECT_EQ(GetParam(folder().c_str(), "CB_DIM", dims.data(), 2), REC_SUCCESS);
    EXPECT_EQ(dims, (std::array<uint16_t, 2>{7, 222}));
}

TEST_F(ParamsTest, LongerArrayFillsWhatWasAsked) {
    writeParams("set ENDCLUS = 1 2 3 4\n");
    // The array has one element more than is asked for; its 9 must survive, which shows that
    // nothing is written past the count.
    std::array<uint16_t, 3> clusters{9, 9, 9};
    EXPECT_EQ(GetParam(folder().c_str(), "ENDCLUS", clusters.data(), 2), REC_SUCCESS);
    EXPECT_EQ(clusters, (std::array<uint16_t, 3>{1, 2, 9}));
}

// Weights are scaled so that they add up to 64: 1 1 2 has the sum 4 and gives 16, 16 and 32. A
// zero, a negative value, 65 or a count of 0 is refused with the destination untouched. Without a
// line a single weight is 64.
TEST_F(ParamsTest, MixtureWeightsAreScaledToSixtyFour) {
    struct Case {
        const char* line;
        uint16_t count;
        int32_t status;
        std::array<int32_t, 3> weights;
    };
    const Case cases[] = {
        {"set CB_MIXCOEFF = 1 1 2\n", 3, REC_SUCCESS, {16, 16, 32}},
        {"set CB_MIXCOEFF = 1 3\n", 2, REC_SUCCESS, {16, 48, -1}},
        {"set CB_MIXCOEFF = 1 0\n", 2, REC_INVALID_ARGUMENT, {-1, -1, -1}},
        {"set CB_MIXCOEFF = 1 -2\n", 2, REC_INVALID_ARGUMENT, {-1, -1, -1}},
        {"set CB_MIXCOEFF = 1 65\n", 2, REC_INVALID_ARGUMENT, {-1, -1, -1}},
        {"set CB_MIXCOEFF = 2\n", 0, REC_INVALID_ARGUMENT, {-1, -1, -1}},
        // Too few coefficients: nothing is converted.
        {"set CB_MIXCOEFF = 2\n", 2, REC_SUCCESS, {-1, -1, -1}},
        {"set SCALEX = 1\n", 1, REC_SUCCESS, {64, -1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        writeParams(c.line);
        std::array<int32_t, 3> weights{-1, -1, -1};
        EXPECT_EQ(GetParam(folder().c_str(), "CB_MIXCOEFF", weights.data(), c.count), c.status);
        EXPECT_EQ(weights, c.weights);
    }
}

// Integer keys drop the fraction and then keep 16 bits even when the destination is wider: 70000 -
// 65536 = 4464, -1 becomes 65535, and 65537.5 becomes 65537 and then 1. Text ends at the first
// blank.
TEST_F(ParamsTest, ValuesConvertByType) {
    writeParams(
        "set SEARCH_DELTA = 70000\n"
        "set SEARCH_THR_A = -1\n"
        "set SEARCH_WIDTH = 12.9\n"
        "set HALFWIN = 65537.5\n"
        "set AREA = 3.99\n"
        "set RADIUS1 = 2.5e-1\n"
        "set SPLICEMETHOD = New.40 ignored\n"
        "set INTFACT =\n");
    int32_t delta = 0;
    ASSERT_EQ(GetParam(folder().c_str(), "SEARCH_DELTA", &delta, 0), REC_SUCCESS);
    EXPECT_EQ(delta, 4464);
    int32_t thrA = 0;
    ASSERT_EQ(GetParam(folder().c_str(), "SEARCH_THR_A", &thrA, 0), REC_SUCCESS);
    EXPECT_EQ(thrA, 65535);
    EXPECT_EQ(u16("SEARCH_WIDTH"), 12);
    EXPECT_EQ(u16("HALFWIN"), 1);
    EXPECT_EQ(u16("INTFACT"), 10);  // a key without a value keeps its default
    uint32_t area = 0;
    ASSERT_EQ(GetParam(folder().c_str(), "AREA", &area, 0), REC_SUCCESS);
    EXPECT_EQ(area, 3u);
    double radius = 0;
    ASSERT_EQ(GetParam(folder().c_str(), "RADIUS1", &radius, 0), REC_SUCCESS);
    EXPECT_EQ(radius, 0.25);
    char splice[100] = {};
    ASSERT_EQ(GetParam(folder().c_str(), "SPLICEMETHOD", splice, sizeof splice), REC_SUCCESS);
    EXPECT_STREQ(splice, "New.40");
}

// GetParamNumber skips the narrowing that GetParam does, so -1 stays -1.0. A word that spells no
// number counts as found with NaN, while a key without a value or without a line reports 0 and
// leaves the preset 7.0.
TEST_F(ParamsTest, NumbersAreReadAsWrittenBeforeAnyConversion) {
    writeParams(
        "set SEARCH_LMWEIGHT = -1\n"
        "set SEARCH_FMWEIGHT = inf\n"
        "set SEARCH_DMWEIGHT = +2.5\n"
        "set SEARCH_WORDWEIGHT = sheep\n"
        "set DM_DICTSIZE =\n");
    const struct {
        const char* key;
        int32_t found;
        double value;  // NaN: spells no number
    } cases[] = {{"SEARCH_LMWEIGHT", 1, -1.0}, {"SEARCH_FMWEIGHT", 1, HUGE_VAL},
                 {"SEARCH_DMWEIGHT", 1, 2.5},  {"SEARCH_WORDWEIGHT", 1, NAN},
                 {"DM_DICTSIZE", 0, 7.0},      {"SEARCH_WIDTH", 0, 7.0}};
    for (const auto& c : cases) {
        double value = 7.0;
        int32_t found = -1;
        ASSERT_EQ(GetParamNumber(folder().c_str(), c.key, &value, &found), REC_SUCCESS) << c.key;
        EXPECT_EQ(found, c.found) << c.key;
        // NaN never compares equal, not even to itself, so it needs its own check.
        if (std::isnan(c.value)) {
            EXPECT_TRUE(std::isnan(value)) << c.key;
        } else {
            EXPECT_EQ(value, c.value) << c.key;
        }
    }
    double value = 0;
    int32_t found = 0;
    EXPECT_EQ(GetParamNumber((folder() + "/none").c_str(), "SEARCH_WIDTH", &value, &found),
              REC_FILE_ERROR);
}

TEST_F(ParamsTest, DefaultsOfAnEmptyFile) {
    writeParams("");
    int32_t delta = 0;
    ASSERT_EQ(GetParam(folder().c_str(), "SEARCH_DELTA", &delta, 0), REC_SUCCESS);
    EXPECT_EQ(delta, 1500);
    double radius = 0;
    ASSERT_EQ(GetParam(folder().c_str(), "RADIUS1", &radius, 0), REC_SUCCESS);
    EXPECT_EQ(radius, 1.41421);
    double mixcut = 0;
    ASSERT_EQ(GetParam(folder().c_str(), "MIXCUTA", &mixcut, 0), REC_SUCCESS);
    EXPECT_EQ(mixcut, 1e-10);
    char splice[PARAM_TEXT_SIZE] = "x";
    // A size of 0 for a text key stands for a buffer of PARAM_TEXT_SIZE characters, so the caller
    // must supply one that large.
    ASSERT_EQ(GetParam(folder().c_str(), "SPLICEMETHOD", splice, 0), REC_SUCCESS);
    EXPECT_STREQ(splice, "Original.60");
    char ngram[8] = "x";
    ASSERT_EQ(GetParam(folder().c_str(), "FSNGRAM", ngram, sizeof ngram), REC_SUCCESS);
    EXPECT_STREQ(ngram, "");
    EXPECT_EQ(u16("WINGAP"), 5);
}

// The cut leaves room for the terminator: a buffer of 8 receives seven characters.
TEST_F(ParamsTest, TextIsCutToTheCallersBuffer) {
    writeParams("set MERGE_METRIC = " + std::string(300, 'm') + "\n");
    char small[8];
    ASSERT_EQ(GetParam(folder().c_str(), "MERGE_METRIC", small, sizeof small), REC_SUCCESS);
    EXPECT_STREQ(small, "mmmmmmm");
    char whole[PARAM_TEXT_SIZE];
    ASSERT_EQ(GetParam(folder().c_str(), "MERGE_METRIC", whole, 0), REC_SUCCESS);
    EXPECT_EQ(std::strlen(whole), PARAM_TEXT_SIZE - 1u);
}

TEST_F(ParamsTest, UnknownKeyLeavesTheDestination) {
    writeParams("set NOT_A_KEY = 5\n");
    EXPECT_EQ(u16("NOT_A_KEY"), 0xBEEF);
    EXPECT_EQ(u16("search_width"), 0xBEEF);  // keys compare case-sensitively
}

// No file is written here. The read fails before the key matters, so even an unknown key reports
// the file error, and the destination stays 7.
TEST_F(ParamsTest, MissingFileFailsForEveryKey) {
    for (const char* key : {"SEARCH_WIDTH", "CB_ACTIVE_NUM", "NOT_A_KEY"}) {
        uint16_t value = 7;
        EXPECT_EQ(GetParam(folder().c_str(), key, &value, 1), REC_FILE_ERROR) << key;
        EXPECT_EQ(value, 7);
    }
}

// Both a folder name of 200 characters and a line of over 1000 must pass; the line after the long
// one still has to be found whole.
TEST_F(ParamsTest, LongFoldersAndLinesWork) {
    const fs::path deep = dir_.path() / std::string(200, 'f');
    writeParams("set LONG_UNKNOWN = " + std::string(1000, '1') + "\nset SCALEY = 9\n", deep);
    uint16_t scale = 0;
    ASSERT_EQ(GetParam(deep.c_str(), "SCALEY", &scale, 0), REC_SUCCESS);
    EXPECT_EQ(scale, 9);
}

// The complete flag tells what the status does not: too few words still succeed but set it to 0. A
// scalar type is refused, as only array types are accepted.
TEST(ParamsArrayTest, ConvertsTheGivenWords) {
    std::array<double, 2> values{};
    int32_t complete = 0;
    ASSERT_EQ(
        GetParamArray(PARAM_DOUBLE_ARRAY, "FRACEUCL", values.data(), 2, "(0.5, 2)", &complete),
        REC_SUCCESS);
    EXPECT_EQ(complete, 1);
    EXPECT_EQ(values, (std::array<double, 2>{0.5, 2.0}));
    EXPECT_EQ(GetParamArray(PARAM_U16_ARRAY, "CB_DIM", values.data(), 2, "", &complete),
              REC_SUCCESS);
    EXPECT_EQ(complete, 0);
    EXPECT_EQ(GetParamArray(PARAM_U16, "CB_DIM", values.data(), 2, "1", &complete),
              REC_INVALID_ARGUMENT);
}

}  // namespace
