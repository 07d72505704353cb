/*
 * Checks the stroke-font reader on small fixtures, damaged text, files on disk and the packaged
 * fonts, then the thinning that drops doubled strokes. Line n of a font text holds the n-th
 * character counted from the blank, and each pair of characters is a coordinate pair measured from
 * 'R', so 'F' (70) less 'R' (82) is -12. Parsing and reading give an empty result on bad input and
 * leave the reason in the error string, which the tests search. Tests on the packaged fonts end
 * early where these are not installed.
 */
#include "recognition/modeltool/HersheyFont.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <string_view>

#include "platform/testing/TempDir.h"
#include "recognition/modeltool/tests/PackagedData.h"

using zoq::modeltool::HersheyFont;

namespace {

// ' ', '!' and '"' of a print font.
constexpr const char* FIXTURE =
    "12345  1JZ\n"
    "12345  9MWRFRT RRYQZR[SZRY\n"
    "12345  6JZNFNM RVFVM\n";

}  // namespace

// The count in a line covers the bearings, the points and the pen-up pairs " R": the 9 of the '!'
// line is MW, two points, one pen-up and five points.
TEST(HersheyFont, ParsesBearingsAndStrokes) {
    std::string error;
    const auto font = HersheyFont::parse(FIXTURE, &error);
    ASSERT_TRUE(font) << error;
    EXPECT_EQ(font->size(), 3u);
    ASSERT_NE(font->glyph(' '), nullptr);
    EXPECT_TRUE(font->glyph(' ')->strokes.empty());
    // The bearings 'J' and 'Z' lie at -8 and 8 from 'R'; the advance is their difference.
    EXPECT_EQ(font->glyph(' ')->advance(), 16);

    const auto* bang = font->glyph('!');
    ASSERT_NE(bang, nullptr);
    EXPECT_EQ(bang->left, -5);
    EXPECT_EQ(bang->right, 5);
    ASSERT_EQ(bang->strokes.size(), 2u);
    ASSERT_EQ(bang->strokes[0].size(), 2u);
    EXPECT_EQ(bang->strokes[0][0].y, -12);
    EXPECT_EQ(bang->strokes[0][1].y, 2);
    EXPECT_EQ(bang->strokes[1].size(), 5u);

    // Three lines cover ' ' to '"', so '#' is one past the end and '\x1F' one before the start.
    // '\xE9' is negative where char is signed and must not become an index.
    EXPECT_EQ(font->glyph('#'), nullptr);
    EXPECT_EQ(font->glyph('\x1F'), nullptr);
    EXPECT_EQ(font->glyph('\xE9'), nullptr);
}

TEST(HersheyFont, RefusesDamagedLines) {
    const std::string tooMany = [] {
        std::string text;
        // One line more than the 96 characters from the blank to 127, so the 97th is the one
        // refused.
        for (int i = 0; i < 97; ++i) {
            text += "12345  1JZ\n";
        }
        return text;
    }();
    const struct {
        const char* name;
        std::string text;
        const char* line;
    } cases[] = {
        {"count larger than the line", "12345  1JZ\n12345 99MWRFRT\n", "line 2"},
        {"count smaller than the line", "12345  1JZRF\n", "line 1"},
        {"count not a number", "12345  xJZ\n", "line 1"},
        {"zero count", "12345  0\n", "line 1"},
        {"control character", std::string("12345  2JZR\x01\n", 13), "line 1"},
        {"byte above ASCII", "12345  2JZR\xC3\n", "line 1"},
        {"line too short", "12\n", "line 1"},
        {"more glyphs than ASCII", tooMany, "line 97"},
    };
    // The two bad-byte cases have a count of 2 that matches their two pairs, so the byte itself
    // has to be what is refused.
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(HersheyFont::parse(c.text, &error)) << c.name;
        EXPECT_NE(error.find(c.line), std::string::npos) << c.name << ": " << error;
    }
    std::string error;
    // Empty text has no line to name, so just some message is asked for.
    EXPECT_FALSE(HersheyFont::parse("", &error));
    EXPECT_FALSE(error.empty());
}

TEST(HersheyFont, ReadRefusesMissingAndOversizedFiles) {
    zoq::test::TempDir dir;
    std::string error;
    EXPECT_FALSE(HersheyFont::read(dir / "none.jhf", &error));
    EXPECT_NE(error.find("none.jhf"), std::string::npos);

    // The temporary stream closes at the end of the statement, so the file, one byte over the
    // limit, is complete on disk before it is read.
    std::ofstream(dir / "big.jhf") << std::string(HersheyFont::MAX_FILE_BYTES + 1, '1');
    error.clear();
    EXPECT_FALSE(HersheyFont::read(dir / "big.jhf", &error));
    EXPECT_NE(error.find("too large"), std::string::npos) << error;
}

// The packaged fonts the models are made from: every ASCII glyph, and the
// stroke structure the training relies on (single-line script letters, the
// thickened complex designs).
TEST(HersheyFont, ReadsThePackagedTrainingFonts) {
    if (!zoq::modeltool::test::haveFonts()) {
        return;
    }
    for (const char* name : {"cursive", "scripts", "scriptc", "futural", "rowmans", "timesr"}) {
        std::string error;
        const auto font = HersheyFont::read(
            zoq::modeltool::test::FONT_DIR / (std::string(name) + ".jhf"), &error);
        ASSERT_TRUE(font) << name << ": " << error;
        EXPECT_EQ(font->size(), HersheyFont::MAX_GLYPHS) << name;
    }
    std::string error;
    const auto scripts = HersheyFont::read(zoq::modeltool::test::FONT_DIR / "scripts.jhf", &error);
    const auto scriptc = HersheyFont::read(zoq::modeltool::test::FONT_DIR / "scriptc.jhf", &error);
    const auto timesr = HersheyFont::read(zoq::modeltool::test::FONT_DIR / "timesr.jhf", &error);
    ASSERT_TRUE(scripts && scriptc && timesr) << error;
    EXPECT_EQ(scripts->glyph('a')->strokes.size(), 1u);
    EXPECT_EQ(scriptc->glyph('a')->strokes.size(), 4u);
    EXPECT_EQ(timesr->glyph('l')->strokes.size(), 4u);
}

namespace {

TEST(ShadowStrokes, AStrokeWithinThreeUnitsOfAnEarlierOneIsDroppedAndOneFurtherIsKept) {
    // One glyph: a vertical from (0,-5) to (0,5); then shadows one and three
    // units to the right; then a stroke four units to the left; then the
    // first again. Coordinates are characters at their distance from 'R'.
    const auto font = HersheyFont::parse("    1 15JZRMRW RSMSW RUMUW RNMNW RRMRW\n", nullptr);
    ASSERT_TRUE(font);
    ASSERT_EQ(font->glyph(' ')->strokes.size(), 5u);
    const HersheyFont thin = font->withoutShadowStrokes();
    ASSERT_EQ(thin.glyph(' ')->strokes.size(), 2u);
    EXPECT_EQ(thin.glyph(' ')->strokes[1].front().x, -4);
}

TEST(ShadowStrokes, TheThickenedFontsComeCloseToTheirSingleStrokeDesigns) {
    if (!zoq::modeltool::test::haveFonts()) {
        GTEST_SKIP();
    }
    std::string error;
    const auto scriptc = HersheyFont::read(zoq::modeltool::test::FONT_DIR / "scriptc.jhf", &error);
    const auto timesr = HersheyFont::read(zoq::modeltool::test::FONT_DIR / "timesr.jhf", &error);
    ASSERT_TRUE(scriptc && timesr) << error;
    // The thinned font is a separate object and the one read stays as it was, so the two can be
    // compared below.
    const HersheyFont thinScript = scriptc->withoutShadowStrokes();
    const HersheyFont thinTimes = timesr->withoutShadowStrokes();
    EXPECT_LT(thinScript.glyph('a')->strokes.size(), scriptc->glyph('a')->strokes.size());
    EXPECT_LT(thinTimes.glyph('l')->strokes.size(), timesr->glyph('l')->strokes.size());
    // The bold italic's letters come down to one pen's strokes: an l and an
    // o are one stroke each, as a writer draws them.
    const auto timesib = HersheyFont::read(zoq::modeltool::test::FONT_DIR / "timesib.jhf", &error);
    ASSERT_TRUE(timesib) << error;
    const HersheyFont thinBold = timesib->withoutShadowStrokes();
    EXPECT_EQ(thinBold.glyph('l')->strokes.size(), 1u);
    EXPECT_EQ(thinBold.glyph('o')->strokes.size(), 1u);
    // The training fonts, drawn with single strokes, lose nothing.
    for (const char* name : {"futural", "rowmans", "cursive"}) {
        const auto single = HersheyFont::read(
            zoq::modeltool::test::FONT_DIR / (std::string(name) + ".jhf"), &error);
        ASSERT_TRUE(single) << error;
        const HersheyFont same = single->withoutShadowStrokes();
        for (const char c :
             std::string_view("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789")) {
            EXPECT_EQ(same.glyph(c)->strokes.size(), single->glyph(c)->strokes.size())
                << name << " " << c;
        }
    }
}

}  // namespace
