#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "recognition/modeltool/HersheyFont.h"
#include "recognition/modeltool/Random.h"

namespace zoq::modeltool {

// Ink coordinates are thousandths of an inch, x to the right and y downwards,
// as the ink library hands strokes to the recognizer.
constexpr int32_t INK_RESOLUTION = 1000;

// A sampled pen position and the character of the text whose glyph drew it.
struct InkPoint {
    int32_t x = 0;
    int32_t y = 0;
    uint32_t charIndex = 0;  // position in the rendered text
};

struct InkStroke {
    int32_t startTime = 0;  // milliseconds from the first pen-down
    std::vector<InkPoint> points;
};

struct Ink {
    std::string text;  // Latin-1
    std::vector<InkStroke> strokes;
};

// What ordinary pens and hands do beyond size, slant and spacing. All zero
// (the default) is the neat hand, whose ink is the same as before any habit
// existed; every habit draws from the generator only when it is on.
// Lengths are thousandths of an inch unless a field says otherwise.
struct WriterHabits {
    // The pen is sampled at the point rate in time, not evenly along its
    // path: it slows towards the stroke's ends and in sharp turns, so points
    // crowd there and spread out on the straights.
    bool timedSampling = false;
    double hookShare = 0.0;       // share of stroke ends with a hook at pen-down or pen-up
    double hookLength = 0.0;      // a hook's length, in capital heights
    double sensorNoise = 0.0;     // deviation of the digitiser's white noise per point
    double reversedShare = 0.0;   // share of strokes drawn from the other end
    double liftShare = 0.0;       // share of long strokes broken by a pen lift
    double letterSize = 0.0;      // relative deviation of each letter's size
    double letterSlant = 0.0;     // deviation of each letter's slant
    double baselineTilt = 0.0;    // the baseline's slope (down per unit to the right)
    double baselineWobble = 0.0;  // amplitude of a slow wave in the baseline, in capital heights
};

// One writer's hand for one piece of text. Lengths are thousandths of an inch.
struct WriterStyle {
    double capitalHeight = 180.0;  // height of a capital letter
    double slant = 0.0;            // horizontal shift per unit of height above the baseline
    double spacing = 1.0;          // factor on each glyph's advance
    double baselineStep = 0.0;     // deviation of the baseline's random walk per character
    double jitter = 0.0;           // deviation of the low-pass pen tremor
    double pointRate = 150.0;      // points per second
    double penSpeed = 3000.0;      // mean pen speed, thousandths of an inch per second
    double speedVariation = 0.2;   // relative deviation of the speed from stroke to stroke
    // A script hand: a letter's first stroke that starts within
    // JOIN_DISTANCE font units of where the last letter's pen stopped is
    // written on without lifting the pen (the short way across is drawn).
    bool joinLetters = false;
    // Share of the dots of i and j, the bars of t and T and the apostrophes
    // that the writer adds only after finishing the word, as delayed strokes.
    double delayedShare = 0.0;
    WriterHabits habits;
};

// How close, in font units, a letter must start to the previous letter's end
// for a script hand to join them.
constexpr double JOIN_DISTANCE = 6.0;

// Closed ranges the writer's hand is drawn from, uniformly.
struct StyleRanges {
    // [lo, hi], and optionally a second interval [lo2, hi2] (used when lo2 <
    // hi2), chosen with odds by length: a range that lies on both sides of
    // another.
    struct Range {
        double lo = 0.0;
        double hi = 0.0;
        double lo2 = 0.0;
        double hi2 = 0.0;

        double draw(Random& random) const;
        bool contains(double v) const;
        bool overlaps(const Range& other) const;
    };
    Range capitalHeight{140.0, 240.0};
    Range slant{-0.10, 0.35};
    Range spacing{0.85, 1.20};
    Range baselineStep{0.0, 6.0};
    Range jitter{0.0, 3.0};
    Range pointRate{100.0, 200.0};
    Range penSpeed{2000.0, 5000.0};
    Range delayedShare{0.0, 1.0};

    // The ranges of an ordinary writer's habits. Each writer draws one value
    // per habit; timed sampling is on for every writer when `timedSampling`.
    struct Habits {
        bool timedSampling = true;
        Range hookShare{0.0, 0.3};
        Range hookLength{0.03, 0.10};
        Range sensorNoise{0.0, 2.0};  // up to 0.05 mm
        Range reversedShare{0.0, 0.15};
        Range liftShare{0.0, 0.5};
        Range letterSize{0.0, 0.08};
        Range letterSlant{0.0, 0.06};
        Range baselineTilt{-0.04, 0.04};
        Range baselineWobble{0.0, 0.08};

        WriterHabits draw(Random& random) const;
    };
    // Without habits the writers are neat, and draw exactly the numbers they
    // drew before habits existed.
    std::optional<Habits> habits;

    WriterStyle draw(Random& random) const;

    // Writers the training ranges do not cover: size, slant, spacing and
    // tremor each outside the training interval (smaller and larger hands,
    // backward and steeper slants, tighter and wider spacing, more tremor);
    // the pen and the habit of delayed strokes as in training.
    static StyleRanges heldOut();

    // A neat writer of the training ranges: no tremor, baseline walk or
    // delayed marks, the pen at an even speed.
    static StyleRanges neat();
};

// The habits a measurement applies one at a time to neat ink, by name
// ("timed sampling", "hooks", ...), each at an ordinary writer's strength;
// `apply` sets the habit on a drawn style.
struct HabitProbe {
    std::string_view name;
    void (*apply)(WriterStyle& style, Random& random);
};
const std::vector<HabitProbe>& habitProbes();

// `text` drawn in `font` by the writer `style`, starting with the baseline at
// y = `baseline` and the pen at x = `left`. Every stroke of every glyph becomes
// one pen stroke, resampled along its path at the writer's point rate and
// speed. Noise (baseline walk, tremor, speed) comes from `random`, so the same
// generator state gives the same ink. nullopt when the font lacks a character
// or the style's height, rate or speed is not positive. With joinLetters, a
// joined letter's points continue the previous pen stroke. The marks the
// writer delays (delayedShare) follow the last letter of their word, words
// being parted by blanks.
std::optional<Ink> renderText(std::string_view text, const HersheyFont& font,
                              const WriterStyle& style, Random& random, int32_t left = 0,
                              int32_t baseline = 0);

// Whether stroke `s` of the glyph of `c` is a mark a writer may add after
// the word: the dot of i and j, the bar of t and T (a stroke that fits in
// three font units, or one flat stroke at least three long), or a whole
// apostrophe.
bool isDelayableMark(char c, const HersheyGlyph& glyph, std::size_t s);

// How the lines of a page are laid out. Lengths are thousandths of an inch.
struct PageLayout {
    int32_t left = 1000;             // where the lines start
    int32_t top = 1000;              // the top of the first line's capitals
    double lineSpacing = 2.6;        // baseline to baseline, in capital heights
    double wordGap = 1.0;            // factor on the font's blank between words
    double wordGapVariation = 0.15;  // relative deviation of each gap
    double indent = 40.0;            // deviation of each line's start
};

// `lines` of words written as one page in writing order: top line first,
// each line's words left to right, each word's delayed marks after it. The
// ink's text is the words joined by blanks and the lines by '\n'; every
// point carries its character's index in that text. nullopt when a word is
// empty or holds a blank, or as renderText.
std::optional<Ink> renderPage(const std::vector<std::vector<std::string>>& lines,
                              const HersheyFont& font, const WriterStyle& style,
                              const PageLayout& layout, Random& random);

// Where a character of a page's text stands: its line from the top and its
// word over the page, both from 0; -1 for blanks and line breaks.
struct TextPlace {
    int32_t line = -1;
    int32_t word = -1;
};
std::vector<TextPlace> textPlaces(std::string_view text);

// Words drawn from `pool` into `lineCount` lines of `fewest` to `most` words
// each; a line is cut short rather than let the page's text (blanks and
// line breaks included) grow beyond `maxCharacters`. Empty pool: no lines.
std::vector<std::vector<std::string>> composePage(const std::vector<std::string>& pool,
                                                  std::size_t lineCount, std::size_t fewest,
                                                  std::size_t most, std::size_t maxCharacters,
                                                  Random& random);

// A stroke's points as the recognizer's stroke datum carries them: x, y pairs.
std::vector<int32_t> strokeCoordinates(const InkStroke& stroke);

}  // namespace zoq::modeltool
