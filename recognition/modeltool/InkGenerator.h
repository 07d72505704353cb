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
};

// How close, in font units, a letter must start to the previous letter's end
// for a script hand to join them.
constexpr double JOIN_DISTANCE = 6.0;

// Closed ranges the writer's hand is drawn from, uniformly.
struct StyleRanges {
    struct Range {
        double lo = 0.0;
        double hi = 0.0;
    };
    Range capitalHeight{140.0, 240.0};
    Range slant{-0.10, 0.35};
    Range spacing{0.85, 1.20};
    Range baselineStep{0.0, 6.0};
    Range jitter{0.0, 3.0};
    Range pointRate{100.0, 200.0};
    Range penSpeed{2000.0, 5000.0};

    WriterStyle draw(Random& random) const;
};

// `text` drawn in `font` by the writer `style`, starting with the baseline at
// y = `baseline` and the pen at x = `left`. Every stroke of every glyph becomes
// one pen stroke, resampled along its path at the writer's point rate and
// speed. Noise (baseline walk, tremor, speed) comes from `random`, so the same
// generator state gives the same ink. nullopt when the font lacks a character
// or the style's height, rate or speed is not positive. With joinLetters, a
// joined letter's points continue the previous pen stroke.
std::optional<Ink> renderText(std::string_view text, const HersheyFont& font,
                              const WriterStyle& style, Random& random, int32_t left = 0,
                              int32_t baseline = 0);

// A stroke's points as the recognizer's stroke datum carries them: x, y pairs.
std::vector<int32_t> strokeCoordinates(const InkStroke& stroke);

}  // namespace zoq::modeltool
