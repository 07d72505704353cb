#include "recognition/modeltool/InkGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

#include "recognition/modeltool/tests/PackagedData.h"

using namespace zoq::modeltool;

namespace {

HersheyFont loadFont(const char* name) {
    std::string error;
    auto font = HersheyFont::read(test::FONT_DIR / (std::string(name) + ".jhf"), &error);
    if (!font) {
        ADD_FAILURE() << error;
        return *HersheyFont::parse("12345  1JZ\n", nullptr);
    }
    return *font;
}

// A steady hand: no noise, so geometry can be checked exactly.
WriterStyle steadyHand() {
    WriterStyle style;
    style.capitalHeight = 210.0;
    style.pointRate = 150.0;
    style.penSpeed = 3000.0;
    style.speedVariation = 0.0;
    return style;
}

bool sameInk(const Ink& a, const Ink& b) {
    if (a.text != b.text || a.strokes.size() != b.strokes.size()) {
        return false;
    }
    for (std::size_t s = 0; s < a.strokes.size(); ++s) {
        const auto& pa = a.strokes[s].points;
        const auto& pb = b.strokes[s].points;
        if (a.strokes[s].startTime != b.strokes[s].startTime || pa.size() != pb.size()) {
            return false;
        }
        for (std::size_t i = 0; i < pa.size(); ++i) {
            if (pa[i].x != pb[i].x || pa[i].y != pb[i].y || pa[i].charIndex != pb[i].charIndex) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

TEST(InkGenerator, SameSeedGivesIdenticalInkAndAnotherSeedOther) {
    if (!test::haveFonts()) {
        return;
    }
    const HersheyFont font = loadFont("scripts");
    const StyleRanges ranges;
    const auto render = [&](uint64_t seed) {
        Random random = Random::forTask(seed, "tiny", "ink");
        const WriterStyle style = ranges.draw(random);
        return renderText("Meeting 12/05", font, style, random);
    };
    const auto a = render(1);
    const auto b = render(1);
    const auto c = render(2);
    ASSERT_TRUE(a && b && c);
    EXPECT_TRUE(sameInk(*a, *b));
    EXPECT_FALSE(sameInk(*a, *c));
}

TEST(InkGenerator, EveryPointCarriesTheCharacterThatDrewIt) {
    if (!test::haveFonts()) {
        return;
    }
    const HersheyFont font = loadFont("futural");
    Random random(9);
    const std::string text = "il 7";
    const auto ink = renderText(text, font, steadyHand(), random);
    ASSERT_TRUE(ink);
    EXPECT_EQ(ink->text, text);

    // Characters come in writing order, each glyph's strokes together, and
    // the space draws nothing.
    std::vector<int> pointsOf(text.size(), 0);
    std::vector<int> leftmost(text.size(), INT_MAX);
    std::vector<int> rightmost(text.size(), INT_MIN);
    uint32_t previous = 0;
    for (const auto& stroke : ink->strokes) {
        ASSERT_FALSE(stroke.points.empty());
        const uint32_t index = stroke.points.front().charIndex;
        EXPECT_GE(index, previous);
        previous = index;
        for (const auto& p : stroke.points) {
            ASSERT_EQ(p.charIndex, index) << "a stroke belongs to one character";
            ++pointsOf[index];
            leftmost[index] = std::min(leftmost[index], p.x);
            rightmost[index] = std::max(rightmost[index], p.x);
        }
    }
    EXPECT_GT(pointsOf[0], 0);
    EXPECT_GT(pointsOf[1], 0);
    EXPECT_EQ(pointsOf[2], 0);
    EXPECT_GT(pointsOf[3], 0);
    // Unslanted, the glyphs do not overlap: the label matches the place.
    EXPECT_LT(rightmost[0], leftmost[1]);
    EXPECT_LT(rightmost[1], leftmost[3]);
}

TEST(InkGenerator, CoordinatesAreThousandthsOfAnInchSampledAtThePenRate) {
    if (!test::haveFonts()) {
        return;
    }
    const HersheyFont font = loadFont("futural");
    Random random(4);
    const WriterStyle style = steadyHand();
    const auto ink = renderText("H", font, style, random, 500, 1000);
    ASSERT_TRUE(ink);
    int top = INT_MAX;
    int bottom = INT_MIN;
    const double step = style.penSpeed / style.pointRate;  // 20 thousandths
    for (const auto& stroke : ink->strokes) {
        for (std::size_t i = 0; i < stroke.points.size(); ++i) {
            const auto& p = stroke.points[i];
            top = std::min(top, p.y);
            bottom = std::max(bottom, p.y);
            EXPECT_GE(p.x, 500);
            if (i > 0) {
                const auto& q = stroke.points[i - 1];
                EXPECT_LE(std::hypot(p.x - q.x, p.y - q.y), step + 1.5);
            }
        }
        EXPECT_EQ(strokeCoordinates(stroke).size(), stroke.points.size() * 2);
    }
    // A capital stands from the baseline (y = 1000) up to its height, y growing downwards.
    EXPECT_EQ(bottom, 1000);
    EXPECT_EQ(top, 1000 - 210);
    // Three strokes of 210, 210 and ~130 thousandths at 20 a point.
    ASSERT_EQ(ink->strokes.size(), 3u);
    EXPECT_EQ(ink->strokes[0].points.size(), 12u);
    EXPECT_GT(ink->strokes[1].startTime, ink->strokes[0].startTime);
}

TEST(InkGenerator, RefusesWhatItCannotDraw) {
    if (!test::haveFonts()) {
        return;
    }
    const HersheyFont font = loadFont("futural");
    Random random(1);
    EXPECT_FALSE(renderText("caf\xE9", font, steadyHand(), random));
    EXPECT_FALSE(renderText("a\nb", font, steadyHand(), random));
    WriterStyle still = steadyHand();
    still.penSpeed = 0.0;
    EXPECT_FALSE(renderText("a", font, still, random));
    WriterStyle flat = steadyHand();
    flat.capitalHeight = std::nan("");
    EXPECT_FALSE(renderText("a", font, flat, random));
}

namespace {

TEST(ScriptHand, JoinsLettersThatMeetIntoOnePenStrokeAndKeepsEachPointsCharacter) {
    const HersheyFont font = loadFont("scripts");
    WriterStyle style = steadyHand();
    Random random(3);
    const auto apart = renderText("mum", font, style, random);
    style.joinLetters = true;
    Random again(3);
    const auto joined = renderText("mum", font, style, again);
    ASSERT_TRUE(apart && joined);
    EXPECT_LT(joined->strokes.size(), apart->strokes.size());
    std::size_t apartPoints = 0;
    for (const InkStroke& s : apart->strokes) {
        apartPoints += s.points.size();
    }
    std::size_t joinedPoints = 0;
    for (const InkStroke& s : joined->strokes) {
        joinedPoints += s.points.size();
        // Within a pen stroke the characters only go forward.
        for (std::size_t i = 1; i < s.points.size(); ++i) {
            EXPECT_LE(s.points[i - 1].charIndex, s.points[i].charIndex);
        }
    }
    EXPECT_GE(joinedPoints + joined->strokes.size(), apartPoints);
    EXPECT_EQ(joined->strokes.back().points.back().charIndex, 2U);

    // A print hand's letters do not meet, so nothing is joined.
    const HersheyFont print = loadFont("futural");
    Random third(3);
    const auto printed = renderText("mum", print, style, third);
    Random fourth(3);
    style.joinLetters = false;
    const auto printedApart = renderText("mum", print, style, fourth);
    ASSERT_TRUE(printed && printedApart);
    EXPECT_EQ(printed->strokes.size(), printedApart->strokes.size());
}

}  // namespace
