/*
 * Checks how text becomes pen ink: single lines, whole pages, marks written after their word,
 * writers outside the training ranges, and untidy habits. A font and a writer's style go into the
 * renderer with a random generator, and out come timed strokes whose points each carry the index
 * of the character that drew them. Most checks use a noiseless hand and compare two renderings
 * that differ in one setting, each with its own generator on the same seed; sharing one generator
 * would give the second rendering other numbers. Bad input gives an empty result, so results are
 * asserted before they are read.
 */
#include "recognition/modeltool/InkGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "recognition/modeltool/tests/PackagedData.h"

using namespace zoq::modeltool;

namespace {

// A helper that returns a value cannot use the ASSERT macros, so a font that fails to load is
// recorded as a failure and a font with just a blank glyph is returned. The caller can then go on
// without reading an empty optional.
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
    // Settings not assigned here keep the defaults of WriterStyle. The speed over the rate gives
    // the spacing of the points: 3000 / 150 = 20 thousandths of an inch.
    WriterStyle style;
    style.capitalHeight = 210.0;
    style.pointRate = 150.0;
    style.penSpeed = 3000.0;
    style.speedVariation = 0.0;
    return style;
}

// Exact equality of text, stroke times, coordinates and labels, with no tolerance. The sizes are
// compared before the loops, so an index taken from `a` is also good for `b`.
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

// The style and the ink are drawn from one generator, style first, so a repeat needs the same
// order of draws as well as the same seed.
TEST(InkGenerator, SameSeedGivesIdenticalInkAndAnotherSeedOther) {
    if (!test::haveFonts()) {
        return;
    }
    const HersheyFont font = loadFont("scripts");
    const StyleRanges ranges;
    const auto render = [&](uint64_t seed) {
        // A fresh generator on each call; one kept outside the lambda would have moved on by the
        // second rendering of seed 1.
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
        // Equal indices are allowed because a letter can have several strokes, as the i has its
        // body and its dot.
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
    // Index 2 is the blank: it takes up a place in the text, so the 7 is labelled 3, but it has no
    // points.
    EXPECT_EQ(pointsOf[2], 0);
    EXPECT_GT(pointsOf[3], 0);
    // Unslanted, the glyphs do not overlap: the label matches the place.
    EXPECT_LT(rightmost[0], leftmost[1]);
    // The 7 is compared with the l and not with the blank, whose limits are still INT_MAX and
    // INT_MIN and would make the check pass whatever was drawn.
    EXPECT_LT(rightmost[1], leftmost[3]);
}

TEST(InkGenerator, CoordinatesAreThousandthsOfAnInchSampledAtThePenRate) {
    if (!test::haveFonts()) {
        return;
    }
    const HersheyFont font = loadFont("futural");
    Random random(4);
    const WriterStyle style = steadyHand();
    // The last two arguments are the left edge and the baseline of the text, which the checks on x
    // and y below rely on.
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
            // Spacing is measured within a stroke; the jump between two strokes, with the pen up,
            // has no such limit.
            if (i > 0) {
                const auto& q = stroke.points[i - 1];
                // Coordinates are whole numbers. With rounding to the nearest, a difference can be
                // off by 1 on each axis, about 1.41 in length, and the 1.5 covers that.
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
    // A stroke of 210 sampled every 20 gives the points 0, 20, ... 200, which are 11, and the end
    // at 210 makes 12. The end point is kept although it is just 10 from the one before.
    EXPECT_EQ(ink->strokes[0].points.size(), 12u);
    EXPECT_GT(ink->strokes[1].startTime, ink->strokes[0].startTime);
}

// Text and style are both checked: a byte above ASCII, a line break, a pen that does not move and
// a height that is no number each give an empty result.
TEST(InkGenerator, RefusesWhatItCannotDraw) {
    if (!test::haveFonts()) {
        return;
    }
    const HersheyFont font = loadFont("futural");
    Random random(1);
    EXPECT_FALSE(renderText("caf\xE9", font, steadyHand(), random));
    EXPECT_FALSE(renderText("a\nb", font, steadyHand(), random));
    WriterStyle still = steadyHand();
    // With no speed the spacing of the points, speed over rate, is zero, and sampling could not
    // advance along a stroke.
    still.penSpeed = 0.0;
    EXPECT_FALSE(renderText("a", font, still, random));
    WriterStyle flat = steadyHand();
    // Comparisons with NaN are false, so a test such as "height <= 0" alone would let it through.
    flat.capitalHeight = std::nan("");
    EXPECT_FALSE(renderText("a", font, flat, random));
}

namespace {

// Compares the same word with and without joining, first in a script font, where joining must
// lower the stroke count, then in a print font, where it must change nothing.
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
            // One stroke may now hold several characters, so the label can change within it, but
            // it must not go back.
            EXPECT_LE(s.points[i - 1].charIndex, s.points[i].charIndex);
        }
    }
    // Joining may cost a few points where letters meet. The loss allowed is one point for each
    // stroke of the joined ink; more would mean that parts of letters went missing.
    EXPECT_GE(joinedPoints + joined->strokes.size(), apartPoints);
    EXPECT_EQ(joined->strokes.back().points.back().charIndex, 2U);

    // A print hand's letters do not meet, so nothing is joined.
    const HersheyFont print = loadFont("futural");
    Random third(3);
    // The style still has joining switched on from above; it is switched off just before the
    // second print rendering.
    const auto printed = renderText("mum", print, style, third);
    Random fourth(3);
    style.joinLetters = false;
    const auto printedApart = renderText("mum", print, style, fourth);
    ASSERT_TRUE(printed && printedApart);
    EXPECT_EQ(printed->strokes.size(), printedApart->strokes.size());
}

}  // namespace

namespace {

// Points as (x, y, character) triples, in any order.
std::vector<std::tuple<int32_t, int32_t, uint32_t>> pointSet(const Ink& ink) {
    std::vector<std::tuple<int32_t, int32_t, uint32_t>> out;
    for (const InkStroke& s : ink.strokes) {
        for (const InkPoint& p : s.points) {
            out.emplace_back(p.x, p.y, p.charIndex);
        }
    }
    // Sorting takes the writing order out of the comparison, while repeated points stay, so a lost
    // or doubled point still shows. Start times are left out because they follow the order.
    std::sort(out.begin(), out.end());
    return out;
}

TEST(DelayedStrokes, OnlyTheDotsAndBarsOfDottedAndCrossedLettersAndTheApostropheAreMarks) {
    if (!test::haveFonts()) {
        return;
    }
    for (const char* name : {"cursive", "scripts", "futural", "rowmans"}) {
        const HersheyFont font = loadFont(name);
        // Marks per character: i and j have their dot, t its bar; the
        // apostrophe is a mark as a whole; other letters have none.
        for (const auto& [c, marks] : std::vector<std::pair<char, std::size_t>>{
                 {'i', 1}, {'j', 1}, {'t', 1}, {'l', 0}, {'o', 0}, {'f', 0}, {'x', 0}, {'E', 0}}) {
            const HersheyGlyph* glyph = font.glyph(c);
            ASSERT_NE(glyph, nullptr);
            std::size_t found = 0;
            for (std::size_t s = 0; s < glyph->strokes.size(); ++s) {
                // The question is put stroke by stroke. The f and the x have strokes that cross
                // too, yet must count none, so crossing alone does not make a mark.
                found += isDelayableMark(c, *glyph, s) ? 1 : 0;
            }
            EXPECT_EQ(found, marks) << name << " '" << c << "'";
        }
        const HersheyGlyph* apostrophe = font.glyph('\'');
        ASSERT_NE(apostrophe, nullptr);
        EXPECT_TRUE(isDelayableMark('\'', *apostrophe, 0)) << name;
        // An index one past the last stroke is answered with false and not read.
        EXPECT_FALSE(isDelayableMark('\'', *apostrophe, apostrophe->strokes.size())) << name;
    }
}

TEST(DelayedStrokes, MarksFollowTheirWordWithTheSamePointsAndLabels) {
    if (!test::haveFonts()) {
        return;
    }
    const HersheyFont font = loadFont("futural");
    const std::string text = "bit it's";
    WriterStyle style = steadyHand();
    Random random(5);
    const auto inPlace = renderText(text, font, style, random);
    style.delayedShare = 1.0;
    Random again(5);
    const auto delayed = renderText(text, font, style, again);
    ASSERT_TRUE(inPlace && delayed);
    // A steady hand draws the same points either way; only their order differs.
    EXPECT_EQ(pointSet(*inPlace), pointSet(*delayed));
    EXPECT_EQ(inPlace->strokes.size(), delayed->strokes.size());

    // Stroke by stroke, the characters: the first word's letters, then its
    // dot (1) and bar (2); the second word's letters, then its dot (4), bar
    // (5) and apostrophe (6).
    std::vector<uint32_t> order;
    for (const InkStroke& s : delayed->strokes) {
        ASSERT_FALSE(s.points.empty());
        for (const InkPoint& p : s.points) {
            ASSERT_EQ(p.charIndex, s.points.front().charIndex)
                << "a print stroke is one character's";
        }
        order.push_back(s.points.front().charIndex);
    }
    // The b takes two strokes (0, 0), then come the bodies of i and t (1, 2) and their marks (1,
    // 2). In the second word the s (7) comes before the marks 4, 5 and 6, so labels go back here,
    // unlike in ink with marks in place.
    const std::vector<uint32_t> expected = {0, 0, 1, 2, 1, 2, 4, 5, 7, 4, 5, 6};
    EXPECT_EQ(order, expected);
    for (std::size_t s = 1; s < delayed->strokes.size(); ++s) {
        // Times follow the order of writing, so a delayed mark gets a later time than the letters
        // it waited for.
        EXPECT_GT(delayed->strokes[s].startTime, delayed->strokes[s - 1].startTime);
    }
}

// In "mini" the two i's are characters 1 and 3. A dot written in place would lift the pen after
// each i; held back, it leaves the letters free to join.
TEST(DelayedStrokes, AScriptHandJoinsTheLetterWhoseDotWaitsAndDotsItAfterTheWord) {
    if (!test::haveFonts()) {
        return;
    }
    const HersheyFont font = loadFont("scripts");
    WriterStyle style = steadyHand();
    style.joinLetters = true;
    style.delayedShare = 1.0;
    Random random(6);
    const auto ink = renderText("mini", font, style, random);
    ASSERT_TRUE(ink);
    // The last strokes are the two dots, each over its own i.
    ASSERT_GE(ink->strokes.size(), 3u);
    const InkStroke& lastDot = ink->strokes.back();
    const InkStroke& firstDot = ink->strokes[ink->strokes.size() - 2];
    for (const InkPoint& p : firstDot.points) {
        EXPECT_EQ(p.charIndex, 1u);
    }
    for (const InkPoint& p : lastDot.points) {
        EXPECT_EQ(p.charIndex, 3u);
    }
    // Before them the letters run on in order, and with its dot held back
    // each i's body is written on from the letter before without lifting.
    uint32_t previous = 0;
    bool joinedFirst = false;
    bool joinedSecond = false;
    // Adding 2 to the index leaves out the two dots at the end.
    for (std::size_t s = 0; s + 2 < ink->strokes.size(); ++s) {
        const auto& points = ink->strokes[s].points;
        for (const InkPoint& p : points) {
            EXPECT_GE(p.charIndex, previous);
            previous = p.charIndex;
        }
        joinedFirst =
            joinedFirst || (points.front().charIndex == 0 && points.back().charIndex >= 1);
        // The second joined stroke has to start at the n (2) and end at the i (3), so the check
        // also expects a pen lift between the first i and the n.
        joinedSecond =
            joinedSecond || (points.front().charIndex == 2 && points.back().charIndex == 3);
    }
    // The letters reach the last i before either dot is written.
    EXPECT_EQ(previous, 3u);
    EXPECT_TRUE(joinedFirst && joinedSecond);
}

// First the ranges as a whole are held against the training ranges, then 200 drawn writers, so
// that both the limits and the drawing are covered.
TEST(HeldOutWriters, DrawSizeSlantSpacingAndTremorOutsideTheTrainingRanges) {
    const StyleRanges training;
    const StyleRanges outside = StyleRanges::heldOut();
    EXPECT_FALSE(outside.capitalHeight.overlaps(training.capitalHeight));
    EXPECT_FALSE(outside.slant.overlaps(training.slant));
    EXPECT_FALSE(outside.spacing.overlaps(training.spacing));
    EXPECT_FALSE(outside.jitter.overlaps(training.jitter));
    Random random = Random::forTask(1, "tiny", "held-out");
    bool smaller = false;
    bool larger = false;
    bool backward = false;
    bool steeper = false;
    for (int i = 0; i < 200; ++i) {
        const WriterStyle w = outside.draw(random);
        EXPECT_TRUE(outside.capitalHeight.contains(w.capitalHeight));
        // Held-out heights lie on both sides of the training range, so a draw between the lowest
        // and highest of them would not be enough: it must also miss the middle.
        EXPECT_FALSE(training.capitalHeight.contains(w.capitalHeight));
        EXPECT_FALSE(training.slant.contains(w.slant));
        EXPECT_FALSE(training.spacing.contains(w.spacing));
        EXPECT_FALSE(training.jitter.contains(w.jitter));
        // The pen's sampling rate is not held out and stays within what training used.
        EXPECT_TRUE(training.pointRate.contains(w.pointRate));
        smaller = smaller || w.capitalHeight < training.capitalHeight.lo;
        larger = larger || w.capitalHeight > training.capitalHeight.hi;
        backward = backward || w.slant < training.slant.lo;
        steeper = steeper || w.slant > training.slant.hi;
    }
    // Both sides must have come up in the 200 draws; the fixed seed makes the outcome the same on
    // each run.
    EXPECT_TRUE(smaller && larger && backward && steeper);
}

class PageInk : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::haveFonts()) {
            GTEST_SKIP();
        }
    }
    // Nine words, numbered 0 to 8 through the page: 0 to 2 on the first line, 3 and 4 on the
    // second, 5 to 8 on the third.
    const std::vector<std::vector<std::string>> lines_ = {
        {"Call", "Jim", "at"}, {"12:30", "tiny"}, {"(jog)", "it's", "quiet", "x"}};
};

TEST_F(PageInk, TextPlacesNameEachCharactersLineAndWord) {
    const std::vector<TextPlace> places = textPlaces("ab c\n d\n\nef");
    const std::vector<std::pair<int32_t, int32_t>> expected = {
        {0, 0}, {0, 0},   {-1, -1}, {0, 1}, {-1, -1}, {-1, -1},
        {1, 2}, {-1, -1}, {-1, -1}, {3, 3}, {3, 3}};
    ASSERT_EQ(places.size(), expected.size());
    for (std::size_t i = 0; i < places.size(); ++i) {
        EXPECT_EQ(std::make_pair(places[i].line, places[i].word), expected[i]) << i;
    }
}

TEST_F(PageInk, EveryStrokeBelongsToOneWordAndWordsComeInWritingOrderOnTheirLines) {
    const HersheyFont font = loadFont("scripts");
    WriterStyle style = steadyHand();
    style.joinLetters = true;
    style.delayedShare = 1.0;
    Random random(7);
    const auto page = renderPage(lines_, font, style, PageLayout{}, random);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->text, "Call Jim at\n12:30 tiny\n(jog) it's quiet x");
    const std::vector<TextPlace> places = textPlaces(page->text);
    int32_t word = 0;
    std::vector<int32_t> top(3, INT_MAX);
    std::vector<int32_t> bottom(3, INT_MIN);
    std::vector<int32_t> leftOfWord(9, INT_MAX);
    std::vector<int32_t> rightOfWord(9, INT_MIN);
    for (const InkStroke& s : page->strokes) {
        ASSERT_FALSE(s.points.empty());
        // The lookup with at() throws on a label beyond the text, so a bad label cannot read
        // outside the table.
        const TextPlace first = places.at(s.points.front().charIndex);
        // A stroke labelled with a blank or a line break would give -1 here.
        ASSERT_GE(first.word, 0);
        // Words are finished, delayed marks included, before the next starts.
        EXPECT_TRUE(first.word == word || first.word == word + 1) << first.word;
        word = first.word;
        for (const InkPoint& p : s.points) {
            const TextPlace place = places.at(p.charIndex);
            // Joining may run through the letters of a word but must stop at its end.
            ASSERT_EQ(place.word, first.word);
            top[place.line] = std::min(top[place.line], p.y);
            bottom[place.line] = std::max(bottom[place.line], p.y);
            leftOfWord[place.word] = std::min(leftOfWord[place.word], p.x);
            rightOfWord[place.word] = std::max(rightOfWord[place.word], p.x);
        }
    }
    // The word number could rise by at most one per stroke, so arriving at 8 shows that none of
    // the words 1 to 8 was passed over.
    EXPECT_EQ(word, 8);
    // Lines stand apart, top first; on a line the words go left to right.
    EXPECT_LT(bottom[0], top[1]);
    EXPECT_LT(bottom[1], top[2]);
    // Words 3 and 5 open new lines and have no neighbour on their left, so they are left out.
    for (const int32_t w : {1, 2, 4, 6, 7, 8}) {
        EXPECT_LT(rightOfWord[w - 1], leftOfWord[w]) << w;
    }
    for (std::size_t s = 1; s < page->strokes.size(); ++s) {
        EXPECT_GT(page->strokes[s].startTime, page->strokes[s - 1].startTime);
    }
}

TEST_F(PageInk, TheSameSeedGivesTheSamePageAndWordsWithBlanksAreRefused) {
    const HersheyFont font = loadFont("futural");
    const StyleRanges ranges;
    const auto render = [&](uint64_t seed) {
        Random random(seed);
        const WriterStyle style = ranges.draw(random);
        return renderPage(lines_, font, style, PageLayout{}, random);
    };
    const auto a = render(1);
    const auto b = render(1);
    const auto c = render(2);
    ASSERT_TRUE(a && b && c);
    EXPECT_TRUE(sameInk(*a, *b));
    EXPECT_FALSE(sameInk(*a, *c));
    Random random(1);
    // Words are told apart by the blanks in the page's text, so a word holding a blank would be
    // counted as two and shift the numbers of those after it. An empty word is refused as well.
    EXPECT_FALSE(renderPage({{"two words"}}, font, steadyHand(), PageLayout{}, random));
    EXPECT_FALSE(renderPage({{""}}, font, steadyHand(), PageLayout{}, random));
    EXPECT_FALSE(renderPage({{"caf\xE9"}}, font, steadyHand(), PageLayout{}, random));
}

// Asks for six lines of two to five words. With 1000 characters nothing is cut: six lines of five
// times "remember" need 6 * (5 * 8 + 4) + 5 = 269.
TEST(ComposePage, StaysWithinItsCountsAndCharactersAndRepeatsForASeed) {
    const std::vector<std::string> pool = {"a", "note", "to", "remember", "12:30", "milk"};
    const auto compose = [&pool](uint64_t seed, std::size_t maxCharacters) {
        Random random(seed);
        return composePage(pool, 6, 2, 5, maxCharacters, random);
    };
    for (uint64_t seed = 1; seed <= 20; ++seed) {
        const auto lines = compose(seed, 1000);
        ASSERT_EQ(lines.size(), 6u);
        for (const auto& line : lines) {
            EXPECT_GE(line.size(), 2u);
            EXPECT_LE(line.size(), 5u);
        }
        EXPECT_EQ(lines, compose(seed, 1000));
        // A tight budget cuts the page; the text still fits it.
        const auto cut = compose(seed, 30);
        std::size_t characters = 0;
        for (std::size_t l = 0; l < cut.size(); ++l) {
            // Counted as in the page's text, with a line break between lines and a blank between
            // words: "a note" over "to milk" is 6 + 1 + 7 = 14.
            characters += l > 0 ? 1 : 0;
            for (std::size_t w = 0; w < cut[l].size(); ++w) {
                characters += cut[l][w].size() + (w > 0 ? 1 : 0);
            }
        }
        EXPECT_LE(characters, 30u);
        // The longest word of the pool has 8 characters, so a budget of 30 always has room for
        // something.
        EXPECT_FALSE(cut.empty());
    }
    Random random(1);
    // With no words to draw from, the page is empty.
    EXPECT_TRUE(composePage({}, 3, 1, 2, 100, random).empty());
}

}  // namespace

namespace {

// The steady hand's ink of `text` in `font`, with `habits` and one seed.
std::optional<Ink> withHabits(const HersheyFont& font, std::string_view text,
                              const WriterHabits& habits, bool join = false) {
    WriterStyle style = steadyHand();
    style.habits = habits;
    style.joinLetters = join;
    // Seeded anew on each call, so two results differ just by the habits and the joining passed
    // in.
    Random random(11);
    return renderText(text, font, style, random, 1000, 3000);
}

std::size_t pointCount(const Ink& ink) {
    std::size_t n = 0;
    for (const InkStroke& s : ink.strokes) {
        n += s.points.size();
    }
    return n;
}

double gap(const InkPoint& a, const InkPoint& b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

}  // namespace

// Default habits must leave the ink exactly as it is without them, and each probe must show on
// this text; one that had nothing to act on here would fail.
TEST(WriterHabits, NoHabitGivesTheNeatInkAndEveryProbeChangesIt) {
    if (!test::haveFonts()) {
        return;
    }
    const HersheyFont font = loadFont("futural");
    const auto neat = withHabits(font, "quiet jet", WriterHabits{});
    Random plain(11);
    const auto before = renderText("quiet jet", font, steadyHand(), plain, 1000, 3000);
    ASSERT_TRUE(neat && before);
    EXPECT_TRUE(sameInk(*neat, *before));
    for (const HabitProbe& probe : habitProbes()) {
        WriterStyle style = steadyHand();
        Random random(11);
        // The probe may draw from the generator, which then goes on into the rendering, so both
        // share one sequence of numbers.
        probe.apply(style, random);
        const auto ink = renderText("quiet jet", font, style, random, 1000, 3000);
        ASSERT_TRUE(ink) << probe.name;
        EXPECT_FALSE(sameInk(*ink, *neat)) << probe.name;
        for (const InkStroke& s : ink->strokes) {
            ASSERT_FALSE(s.points.empty()) << probe.name;
            for (const InkPoint& p : s.points) {
                // Strokes and points that a habit adds need the label of a real character too.
                EXPECT_LT(p.charIndex, ink->text.size()) << probe.name;
            }
        }
    }
}

// Points taken at even times lie close where the pen is slow and far apart where it is fast. The
// first and last gaps must be less than half the middle one.
TEST(WriterHabits, TimedPenCrowdsItsPointsAtTheEndsAndSpreadsThemOnTheStraight) {
    if (!test::haveFonts()) {
        return;
    }
    const HersheyFont font = loadFont("futural");
    WriterHabits habits;
    habits.timedSampling = true;
    const auto ink = withHabits(font, "l", habits);  // one straight stroke
    ASSERT_TRUE(ink);
    ASSERT_EQ(ink->strokes.size(), 1u);
    const auto& p = ink->strokes[0].points;
    // With eight points or more the middle gap is clear of both ends.
    ASSERT_GE(p.size(), 8u);
    const double middle = gap(p[p.size() / 2], p[p.size() / 2 - 1]);
    EXPECT_LT(gap(p[1], p[0]) * 2.0, middle);
    EXPECT_LT(gap(p[p.size() - 1], p[p.size() - 2]) * 2.0, middle);
    // Still the whole stroke: from the top of the l to the baseline.
    EXPECT_EQ(p.front().y, 3000 - 210);
    EXPECT_EQ(p.back().y, 3000);
}

TEST(WriterHabits, ReversedStrokesLiftsAndHooksKeepTheLettersPoints) {
    if (!test::haveFonts()) {
        return;
    }
    const HersheyFont font = loadFont("futural");
    const auto neat = withHabits(font, "Hill", WriterHabits{});
    ASSERT_TRUE(neat);
    WriterHabits reversed;
    reversed.reversedShare = 1.0;
    const auto back = withHabits(font, "Hill", reversed);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->strokes.size(), neat->strokes.size());
    for (std::size_t s = 0; s < neat->strokes.size(); ++s) {
        const auto& a = neat->strokes[s].points;
        const auto& b = back->strokes[s].points;
        // Just the ends are compared. Sampled from the other end, a stroke of 210 would have its
        // inner points at 10, 30, ... instead of 20, 40, ..., so these need not match.
        EXPECT_LE(gap(a.front(), b.back()), 1.0) << s;
        EXPECT_LE(gap(a.back(), b.front()), 1.0) << s;
    }
    WriterHabits lifts;
    lifts.liftShare = 1.0;
    const auto lifted = withHabits(font, "Hill", lifts);
    ASSERT_TRUE(lifted);
    // Every stroke of H, i and l as tall as a capital is long: each breaks in two.
    EXPECT_GT(lifted->strokes.size(), neat->strokes.size());
    // A lift cuts a stroke between two points: there are more strokes, but no point is added or
    // lost.
    EXPECT_EQ(pointCount(*lifted), pointCount(*neat));
    for (std::size_t s = 1; s < lifted->strokes.size(); ++s) {
        EXPECT_GT(lifted->strokes[s].startTime, lifted->strokes[s - 1].startTime);
    }
    WriterHabits hooks;
    hooks.hookShare = 1.0;
    hooks.hookLength = 0.08;
    const auto hooked = withHabits(font, "Hill", hooks);
    ASSERT_TRUE(hooked);
    // A hook lengthens the stroke it belongs to and is not a stroke of its own, so the stroke
    // count stays while the points grow.
    ASSERT_EQ(hooked->strokes.size(), neat->strokes.size());
    EXPECT_GT(pointCount(*hooked), pointCount(*neat));
}

TEST(WriterHabits, SensorNoiseAndTheBaselineMoveThePointsByTheirSize) {
    if (!test::haveFonts()) {
        return;
    }
    const HersheyFont font = loadFont("futural");
    const auto neat = withHabits(font, "minimum", WriterHabits{});
    WriterHabits noisy;
    noisy.sensorNoise = 2.0;
    const auto noise = withHabits(font, "minimum", noisy);
    WriterHabits tilted;
    tilted.baselineTilt = 0.05;
    const auto tilt = withHabits(font, "minimum", tilted);
    ASSERT_TRUE(neat && noise && tilt);
    // Noise moves points after they are placed and adds none, which lets the loop pair them by
    // index.
    ASSERT_EQ(pointCount(*noise), pointCount(*neat));
    double squares = 0.0;
    std::size_t n = 0;
    for (std::size_t s = 0; s < neat->strokes.size(); ++s) {
        for (std::size_t i = 0; i < neat->strokes[s].points.size(); ++i) {
            const double d = noise->strokes[s].points[i].x - neat->strokes[s].points[i].x;
            squares += d * d;
            ++n;
        }
    }
    // The root of the mean square of the shifts in x estimates the noise on one axis; the
    // tolerance leaves room for chance and for whole-number coordinates.
    EXPECT_NEAR(std::sqrt(squares / double(n)), 2.0, 0.6);
    // The last letter sits lower by the slope times the distance from the start.
    const InkPoint& a = neat->strokes.back().points.back();
    const InkPoint& b = tilt->strokes.back().points.back();
    // The text starts at x = 1000 and y grows downwards, so a point at x = 1800 would sink by 0.05
    // * 800 = 40.
    EXPECT_NEAR(b.y - a.y, 0.05 * (a.x - 1000), 3.0);
}

TEST(WriterHabits, EachWriterDrawsHisHabitsFromTheRanges) {
    StyleRanges ranges;
    // Habit ranges are optional, and a plain StyleRanges has none; setting them is what makes the
    // writers drawn below untidy.
    ranges.habits = StyleRanges::Habits{};
    Random random = Random::forTask(1, "tiny", "habits");
    for (int i = 0; i < 100; ++i) {
        const WriterStyle w = ranges.draw(random);
        EXPECT_TRUE(w.habits.timedSampling);
        EXPECT_TRUE(ranges.habits->hookShare.contains(w.habits.hookShare));
        EXPECT_TRUE(ranges.habits->sensorNoise.contains(w.habits.sensorNoise));
        EXPECT_TRUE(ranges.habits->baselineTilt.contains(w.habits.baselineTilt));
        EXPECT_TRUE(ranges.habits->liftShare.contains(w.habits.liftShare));
    }
    // Without habit ranges a writer is drawn as before habits existed.
    Random a = Random::forTask(1, "tiny", "habits");
    Random b = Random::forTask(1, "tiny", "habits");
    const WriterStyle neat = StyleRanges{}.draw(a);
    const WriterStyle habitual = ranges.draw(b);
    // Both writers start from the same seed. Were the habits drawn ahead of these fields, they
    // would use up numbers and the height and share would differ, so switching habits on must not
    // disturb the rest of the style.
    EXPECT_EQ(neat.capitalHeight, habitual.capitalHeight);
    EXPECT_EQ(neat.delayedShare, habitual.delayedShare);
    EXPECT_FALSE(neat.habits.timedSampling);
}
