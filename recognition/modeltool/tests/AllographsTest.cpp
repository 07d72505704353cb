#include "recognition/modeltool/Allographs.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "recognition/modeltool/tests/PackagedData.h"

using zoq::modeltool::AllographTable;
using zoq::modeltool::HersheyFont;

namespace {

HersheyFont allographFont(const char* name) {
    std::string error;
    auto f =
        HersheyFont::read(zoq::modeltool::test::FONT_DIR / (std::string(name) + ".jhf"), &error);
    EXPECT_TRUE(f) << error;
    return f ? std::move(*f) : HersheyFont::fromGlyphs({});
}

// A font whose only glyph, of 'a', is one stroke through `points`.
HersheyFont oneGlyphFont(std::vector<zoq::modeltool::FontPoint> points) {
    std::vector<std::optional<zoq::modeltool::HersheyGlyph>> glyphs('a' - ' ' + 1);
    glyphs.back() = zoq::modeltool::HersheyGlyph{-5, 5, {std::move(points)}};
    return HersheyFont::fromGlyphs(std::move(glyphs));
}

}  // namespace

TEST(Allographs, ByDesignNumbersEachCharactersDesignsInTurn) {
    const AllographTable t = AllographTable::byDesign(3, 2, {0, 1, 1, 0});
    EXPECT_EQ(t.lexemeCount(), 6U);
    EXPECT_EQ(t.lexemesOf(1), (std::vector<uint16_t>{2, 3}));
    EXPECT_EQ(t.lexeme(2, 0), 4);
    EXPECT_EQ(t.lexeme(2, 2), 5);
}

// The script fonts draw the letters alike, and so do the two print fonts:
// however many copies of them train, a letter has two allographs.
TEST(Allographs, ClusteringGrowsWithVarietyNotWithFonts) {
    if (!zoq::modeltool::test::haveFonts()) {
        GTEST_SKIP();
    }
    const HersheyFont cursive = allographFont("cursive");
    const HersheyFont scripts = allographFont("scripts");
    const HersheyFont futural = allographFont("futural");
    const HersheyFont rowmans = allographFont("rowmans");
    const std::string letters = "abcxyzAQ";
    const std::vector<const HersheyFont*> fonts = {&cursive, &futural, &scripts, &rowmans,
                                                   &cursive, &futural, &scripts, &rowmans};
    const AllographTable t = AllographTable::clustered(letters, fonts, 6);
    EXPECT_EQ(t.lexemeCount(), 2 * letters.size());
    for (std::size_t c = 0; c < letters.size(); ++c) {
        SCOPED_TRACE(letters.substr(c, 1));
        ASSERT_EQ(t.lexemesOf(c).size(), 2U);
        EXPECT_EQ(t.lexeme(c, 0), t.lexeme(c, 2));
        EXPECT_EQ(t.lexeme(c, 1), t.lexeme(c, 3));
        EXPECT_NE(t.lexeme(c, 0), t.lexeme(c, 1));
        for (std::size_t f = 0; f < fonts.size(); ++f) {
            EXPECT_EQ(t.lexeme(c, f), t.lexeme(c, f % 4));
        }
    }
    // Pinned fonts keep their group's allograph, numbered first; the others
    // are clustered after it.
    const AllographTable pinned = AllographTable::clustered(
        letters, {&cursive, &futural, &scripts, &rowmans}, 6, {0, -1, 0, -1});
    for (std::size_t c = 0; c < letters.size(); ++c) {
        const std::vector<uint16_t> own = pinned.lexemesOf(c);
        ASSERT_EQ(own.size(), 2U);
        EXPECT_EQ(pinned.lexeme(c, 0), own[0]);
        EXPECT_EQ(pinned.lexeme(c, 2), own[0]);
        EXPECT_EQ(pinned.lexeme(c, 1), own[1]);
        EXPECT_EQ(pinned.lexeme(c, 3), own[1]);
    }
    // Never more than asked for.
    const AllographTable one = AllographTable::clustered(letters, fonts, 1);
    EXPECT_EQ(one.lexemeCount(), letters.size());
    EXPECT_EQ(one.lexemesOf(3), (std::vector<uint16_t>{3}));
}

// Each allograph is learned from the ink of the fonts it holds: an odd
// design alone, or nearly alone, joins the nearest allograph instead of
// keeping one of its own.
TEST(Allographs, AnAllographHoldsAtLeastThreeFonts) {
    const HersheyFont box = oneGlyphFont({{-4, -4}, {4, -4}, {4, 4}, {-4, 4}, {-4, -4}});
    const HersheyFont wideBox = oneGlyphFont({{-5, -4}, {5, -4}, {5, 4}, {-5, 4}, {-5, -4}});
    const HersheyFont bar = oneGlyphFont({{0, -9}, {0, 9}});
    const HersheyFont slantedBar = oneGlyphFont({{-2, -9}, {2, 9}});
    struct Case {
        const char* what;
        std::vector<const HersheyFont*> fonts;
        std::size_t allographs;
    };
    const std::vector<Case> cases = {
        {"five boxes and a bar", {&box, &wideBox, &box, &bar, &wideBox, &box}, 1},
        {"four boxes and two bars", {&box, &bar, &wideBox, &slantedBar, &box, &wideBox}, 1},
        {"three boxes and three bars", {&box, &bar, &wideBox, &slantedBar, &box, &bar}, 2},
        {"two fonts", {&box, &bar}, 1},
    };
    for (const Case& c : cases) {
        const AllographTable t = AllographTable::clustered("a", c.fonts, 4);
        ASSERT_EQ(t.lexemesOf(0).size(), c.allographs) << c.what;
        if (c.allographs == 2) {
            EXPECT_NE(t.lexeme(0, 0), t.lexeme(0, 1)) << c.what;
            EXPECT_EQ(t.lexeme(0, 0), t.lexeme(0, 2)) << c.what;
            EXPECT_EQ(t.lexeme(0, 1), t.lexeme(0, 3)) << c.what;
        }
    }
}
