/*
 * Checks the recipe parser, which turns lines of "key = value" into a Recipe or returns nothing
 * and explains why in the error string. One test reads a full text and compares the fields, one
 * feeds it a table of mistakes, and the last loads the shipped recipe files from disk. The parsing
 * tests share a smallest valid text, used both to see defaults and as a base for adding one bad
 * line.
 */
#include "recognition/modeltool/Recipe.h"

#include <gtest/gtest.h>

#include <string>

using zoq::modeltool::Recipe;

namespace {

constexpr const char* MINIMAL =
    "name = t\nseed = 5\nfonts = futural\ntrain-words = 10\nvalidation-words = 2\n"
    "test-words = 3\nend-clusters = 4\n";

}  // namespace

TEST(Recipe, ParsesKeysCommentsAndDefaults) {
    std::string error;
    const auto recipe = Recipe::parse(
        "# a comment\n\nname = t   # trailing comment\nseed = 18446744073709551615\n"
        "fonts = cursive*3, futural\ntrain-words = 10\nvalidation-words = 2\ntest-words = 3\n"
        "end-clusters = 4\r\ntest-fonts = timesi-single, rowmant, truetype/x/Sans-Bold.ttf\n"
        "writer-habits = 40\nallographs = 6\ntokens = 900\n",
        &error);
    ASSERT_TRUE(recipe) << error;
    EXPECT_EQ(recipe->name, "t");
    // This is 2^64 - 1, the largest seed that fits; one more is refused in the table below.
    EXPECT_EQ(recipe->seed, UINT64_MAX);
    EXPECT_EQ(recipe->fonts, (std::vector<std::string>{"cursive", "futural"}));
    // Weights run parallel to fonts: "cursive*3" gives 3, and a font without a star gets 1.
    EXPECT_EQ(recipe->fontWeights, (std::vector<uint32_t>{3, 1}));
    EXPECT_EQ(recipe->trainWords, 10u);
    // Neither this key nor codebooks is in the text, so both values are defaults.
    EXPECT_EQ(recipe->samplesPerWord, 1u);
    EXPECT_EQ(recipe->codebooks, 1u);
    // This line ends in "\r\n", so the carriage return must not become part of the number.
    EXPECT_EQ(recipe->endClusters, 4u);
    // The "-single" suffix stays in the stored name.
    EXPECT_EQ(recipe->testFonts,
              (std::vector<std::string>{"timesi-single", "rowmant", "truetype/x/Sans-Bold.ttf"}));
    EXPECT_EQ(recipe->allographs, 6U);
    EXPECT_EQ(recipe->writerHabits, 40U);
    EXPECT_EQ(recipe->tokens, 900U);
    // A null error pointer is accepted. For tokens, 0 can only mean that the key was left out,
    // because "tokens = 0" is refused.
    EXPECT_EQ(Recipe::parse(MINIMAL, nullptr)->writerHabits, 0U);
    EXPECT_EQ(Recipe::parse(MINIMAL, nullptr)->tokens, 0U);
}

TEST(Recipe, RefusesMistakesNamingTheLine) {
    const struct {
        const char* name;
        std::string text;
        const char* expected;
    } cases[] = {
        {"unknown key", std::string(MINIMAL) + "colour = red\n", "line 8"},
        {"repeated key", std::string(MINIMAL) + "seed = 6\n", "given twice"},
        {"no equals sign", std::string(MINIMAL) + "seed\n", "key = value"},
        {"negative count", "train-words = -1\n", "line 1"},
        {"count too large", "train-words = 1000001\n", "line 1"},
        {"zero codebooks", "codebooks = 0\n", "line 1"},
        {"seed too large", "seed = 18446744073709551616\n", "line 1"},
        {"font with a path", "fonts = ../futural\n", "line 1"},
        {"empty font", "fonts = futural,,cursive\n", "line 1"},
        {"only a suffix", "test-fonts = -single\n", "line 1"},
        {"suffix inside", "test-fonts = futural-single-x\n", "line 1"},
        {"habits over all", "writer-habits = 101\n", "line 1"},
        {"outline font outside the fonts", "fonts = truetype/../../etc/x.ttf\n", "line 1"},
        {"outline font by absolute path", "fonts = /usr/share/fonts/x.ttf\n", "line 1"},
        {"weightless font", "fonts = futural*0\n", "line 1"},
        {"font weight too large", "fonts = futural*101\n", "line 1"},
        {"weight of a test font", "test-fonts = futural*2\n", "line 1"},
        {"too many allographs", "allographs = 17\n", "line 1"},
        {"no tokens", "tokens = 0\n", "line 1"},
        {"too many tokens", "tokens = 1000001\n", "line 1"},
        {"missing key", "name = t\n", "missing"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(Recipe::parse(c.text, &error)) << c.name;
        EXPECT_NE(error.find(c.expected), std::string::npos) << c.name << ": " << error;
    }
}

TEST(Recipe, ShippedRecipesParseAndGrow) {
    // MODELTOOL_RECIPES is a macro the build must define as the folder of the recipe files.
    const std::string folder = MODELTOOL_RECIPES;
    std::vector<Recipe> recipes;
    // The order matters: the comparisons after the loop rely on index 0, 1 and 2 going from
    // smallest to largest.
    for (const char* name : {"tiny", "small", "default"}) {
        std::string error;
        auto recipe = Recipe::read(folder + "/" + name + ".recipe", &error);
        // A failed assertion leaves the test at once, so the indexing below never meets a short
        // vector.
        ASSERT_TRUE(recipe) << error;
        // The name key inside each file must match its file name.
        EXPECT_EQ(recipe->name, name);
        recipes.push_back(std::move(*recipe));
    }
    EXPECT_LT(recipes[0].trainWords, recipes[1].trainWords);
    EXPECT_LT(recipes[1].trainWords, recipes[2].trainWords);
    EXPECT_EQ(recipes[0].codebooks, 1u);
}
