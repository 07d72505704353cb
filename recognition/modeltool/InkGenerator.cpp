#include "recognition/modeltool/InkGenerator.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace zoq::modeltool {

namespace {

// Font units from the baseline to the top of a capital.
constexpr double FONT_CAPITAL_HEIGHT = 21.0;
constexpr int FONT_BASELINE = 9;
// Weight of the previous tremor offset: keeps the tremor slow against the
// sampling rate, as a hand's is.
constexpr double TREMOR_SMOOTHING = 0.8;
// No device samples finer than this; also bounds the points of a stroke.
constexpr double MIN_STEP = 1.0;

struct Vec {
    double x = 0.0;
    double y = 0.0;
};

// Walks a polyline at a fixed step along its length, keeping both ends.
std::vector<Vec> resample(const std::vector<Vec>& path, double step) {
    std::vector<Vec> out{path.front()};
    double carried = 0.0;  // length walked since the last sample
    for (std::size_t i = 1; i < path.size(); ++i) {
        const Vec a = path[i - 1];
        const Vec b = path[i];
        const double length = std::hypot(b.x - a.x, b.y - a.y);
        if (length == 0.0) {
            continue;
        }
        double at = step - carried;
        while (at < length) {
            const double t = at / length;
            out.push_back({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t});
            at += step;
        }
        carried = length - (at - step);
    }
    const Vec last = path.back();
    if (path.size() > 1 && (out.back().x != last.x || out.back().y != last.y)) {
        out.push_back(last);
    }
    return out;
}

// Characters whose dot or bar a writer may add after the word.
constexpr std::string_view DOTTED_OR_CROSSED = "ijtT";
// Font units: a dot fits in a square this size; a bar is no taller than
// BAR_HEIGHT and at least BAR_LENGTH long.
constexpr int DOT_SIZE = 3;
constexpr int BAR_HEIGHT = 1;
constexpr int BAR_LENGTH = 3;
// Seconds the pen is up after a word, and before a new line.
constexpr double WORD_PAUSE = 0.25;
constexpr double LINE_PAUSE = 0.6;
// Every gap between words keeps at least this share of its nominal width.
constexpr double NARROWEST_GAP = 0.3;

// A writer's pen over one piece of ink: its place on the line, the time,
// the slow tremor, where it last stopped, and the marks held back until the
// end of the current word.
class Writer {
public:
    Writer(const HersheyFont& font, const WriterStyle& style, Random& random, Ink& ink)
        : font_(font),
          style_(style),
          random_(random),
          ink_(ink),
          scale_(style.capitalHeight / FONT_CAPITAL_HEIGHT) {}

    void moveTo(double x, double baseline) {
        penX_ = x;
        baselineY_ = baseline;
    }
    double x() const { return penX_; }
    double baseline() const { return baselineY_; }
    double scale() const { return scale_; }

    // Draws character `index` of the ink's text at the pen and moves on by
    // its advance; false when the font does not draw it.
    bool character(std::size_t index) {
        const char c = ink_.text[index];
        const HersheyGlyph* glyph = font_.glyph(c);
        if (!glyph) {
            return false;
        }
        baselineY_ += random_.normal(0.0, style_.baselineStep);
        bool first = true;
        for (std::size_t s = 0; s < glyph->strokes.size(); ++s) {
            std::vector<Vec> path = place(*glyph, glyph->strokes[s]);
            const auto at = static_cast<uint32_t>(index);
            if (style_.delayedShare > 0.0 && isDelayableMark(c, *glyph, s) &&
                random_.uniform() < style_.delayedShare) {
                pending_.push_back({std::move(path), at});
                continue;
            }
            stroke(std::move(path), at, first);
            first = false;
        }
        penX_ += glyph->advance() * scale_ * style_.spacing;
        return true;
    }

    // The end of a word: the marks held back, then the pen goes up for
    // `pause` seconds, so the next word starts a stroke of its own.
    void endWord(double pause) {
        for (Mark& mark : pending_) {
            stroke(std::move(mark.path), mark.index, false);
        }
        pending_.clear();
        time_ += pause;
        penDown_ = false;
    }

private:
    struct Mark {
        std::vector<Vec> path;
        uint32_t index = 0;
    };

    std::vector<Vec> place(const HersheyGlyph& glyph,
                           const std::vector<FontPoint>& fontStroke) const {
        std::vector<Vec> path;
        path.reserve(fontStroke.size() + 1);
        for (const FontPoint& p : fontStroke) {
            const double up = (FONT_BASELINE - p.y) * scale_;  // height above the baseline
            path.push_back(
                {penX_ + (p.x - glyph.left) * scale_ * style_.spacing + up * style_.slant,
                 baselineY_ - up});
        }
        return path;
    }

    // One pen stroke along `path` for character `index`. A script hand goes
    // on without lifting the pen when a letter's first stroke (`joinable`)
    // starts near where the pen stopped.
    void stroke(std::vector<Vec> path, uint32_t index, bool joinable) {
        const bool join = joinable && style_.joinLetters && penDown_ && !ink_.strokes.empty() &&
                          std::hypot(path.front().x - penAt_.x, path.front().y - penAt_.y) <=
                              JOIN_DISTANCE * scale_;
        if (join) {
            path.insert(path.begin(), penAt_);
        }
        penAt_ = path.back();
        penDown_ = true;
        const double speed =
            style_.penSpeed * std::max(0.2, 1.0 + random_.normal(0.0, style_.speedVariation));
        const double step = std::max(MIN_STEP, speed / style_.pointRate);
        InkStroke fresh;
        fresh.startTime = static_cast<int32_t>(std::lround(time_ * 1000.0));
        InkStroke& target = join ? ink_.strokes.back() : fresh;
        const std::size_t before = target.points.size();
        const std::vector<Vec> points = resample(path, step);
        // A joined stroke goes on from its last point, which it already has.
        for (std::size_t i = join ? 1 : 0; i < points.size(); ++i) {
            const Vec& v = points[i];
            tremor_.x = TREMOR_SMOOTHING * tremor_.x +
                        (1.0 - TREMOR_SMOOTHING) * random_.normal(0.0, style_.jitter);
            tremor_.y = TREMOR_SMOOTHING * tremor_.y +
                        (1.0 - TREMOR_SMOOTHING) * random_.normal(0.0, style_.jitter);
            target.points.push_back({static_cast<int32_t>(std::lround(v.x + tremor_.x)),
                                     static_cast<int32_t>(std::lround(v.y + tremor_.y)), index});
        }
        const auto drawn = static_cast<double>(target.points.size() - before);
        if (join) {
            time_ += drawn / style_.pointRate;
            return;
        }
        // The pen is up for a tenth of a second between strokes.
        time_ += drawn / style_.pointRate + 0.1;
        ink_.strokes.push_back(std::move(fresh));
    }

    const HersheyFont& font_;
    const WriterStyle& style_;
    Random& random_;
    Ink& ink_;
    double scale_ = 1.0;
    double penX_ = 0.0;
    double baselineY_ = 0.0;
    double time_ = 0.0;  // seconds
    Vec tremor_;
    Vec penAt_;             // where the pen stopped, in ink units
    bool penDown_ = false;  // a letter of this word has been drawn
    std::vector<Mark> pending_;
};

bool styleDraws(const WriterStyle& style) {
    return style.capitalHeight > 0.0 && style.pointRate > 0.0 && style.penSpeed > 0.0;
}

}  // namespace

double StyleRanges::Range::draw(Random& random) const {
    if (!(lo2 < hi2)) {
        return random.uniform(lo, hi);
    }
    const double first = hi - lo;
    const double u = random.uniform(0.0, first + (hi2 - lo2));
    return u < first ? lo + u : lo2 + (u - first);
}

bool StyleRanges::Range::contains(double v) const {
    return (v >= lo && v <= hi) || (lo2 < hi2 && v >= lo2 && v <= hi2);
}

bool StyleRanges::Range::overlaps(const Range& other) const {
    const auto meet = [](double a0, double a1, double b0, double b1) {
        return a0 <= b1 && b0 <= a1;
    };
    const bool second = lo2 < hi2;
    const bool otherSecond = other.lo2 < other.hi2;
    return meet(lo, hi, other.lo, other.hi) || (second && meet(lo2, hi2, other.lo, other.hi)) ||
           (otherSecond && meet(lo, hi, other.lo2, other.hi2)) ||
           (second && otherSecond && meet(lo2, hi2, other.lo2, other.hi2));
}

WriterStyle StyleRanges::draw(Random& random) const {
    WriterStyle style;
    style.capitalHeight = capitalHeight.draw(random);
    style.slant = slant.draw(random);
    style.spacing = spacing.draw(random);
    style.baselineStep = baselineStep.draw(random);
    style.jitter = jitter.draw(random);
    style.pointRate = pointRate.draw(random);
    style.penSpeed = penSpeed.draw(random);
    style.delayedShare = delayedShare.draw(random);
    return style;
}

StyleRanges StyleRanges::heldOut() {
    StyleRanges r;
    r.capitalHeight = {100.0, 135.0, 250.0, 320.0};
    r.slant = {-0.30, -0.15, 0.38, 0.50};
    r.spacing = {0.72, 0.82, 1.22, 1.40};
    r.jitter = {3.2, 5.0};
    return r;
}

bool isDelayableMark(char c, const HersheyGlyph& glyph, std::size_t s) {
    if (s >= glyph.strokes.size()) {
        return false;
    }
    if (c == '\'') {
        return true;
    }
    if (DOTTED_OR_CROSSED.find(c) == std::string_view::npos || glyph.strokes.size() < 2 ||
        glyph.strokes[s].empty()) {
        return false;
    }
    const auto& points = glyph.strokes[s];
    const auto [left, right] =
        std::minmax_element(points.begin(), points.end(),
                            [](const FontPoint& a, const FontPoint& b) { return a.x < b.x; });
    const auto [top, bottom] =
        std::minmax_element(points.begin(), points.end(),
                            [](const FontPoint& a, const FontPoint& b) { return a.y < b.y; });
    const int width = right->x - left->x;
    const int height = bottom->y - top->y;
    return (width <= DOT_SIZE && height <= DOT_SIZE) ||
           (height <= BAR_HEIGHT && width >= BAR_LENGTH);
}

std::optional<Ink> renderText(std::string_view text, const HersheyFont& font,
                              const WriterStyle& style, Random& random, int32_t left,
                              int32_t baseline) {
    if (!styleDraws(style)) {
        return std::nullopt;
    }
    Ink ink;
    ink.text = std::string(text);
    Writer writer(font, style, random, ink);
    writer.moveTo(left, baseline);
    for (std::size_t index = 0; index < text.size(); ++index) {
        if (text[index] == ' ') {
            writer.endWord(0.0);
        }
        if (!writer.character(index)) {
            return std::nullopt;
        }
    }
    writer.endWord(0.0);
    return ink;
}

std::optional<Ink> renderPage(const std::vector<std::vector<std::string>>& lines,
                              const HersheyFont& font, const WriterStyle& style,
                              const PageLayout& layout, Random& random) {
    if (!styleDraws(style)) {
        return std::nullopt;
    }
    Ink ink;
    for (std::size_t l = 0; l < lines.size(); ++l) {
        for (std::size_t w = 0; w < lines[l].size(); ++w) {
            const std::string& word = lines[l][w];
            if (word.empty() || word.find_first_of(" \n") != std::string::npos) {
                return std::nullopt;
            }
            ink.text += word;
            ink.text += w + 1 < lines[l].size() ? " " : "";
        }
        ink.text += l + 1 < lines.size() ? "\n" : "";
    }
    Writer writer(font, style, random, ink);
    const HersheyGlyph* blank = font.glyph(' ');
    const double blankWidth =
        (blank ? blank->advance() : FONT_CAPITAL_HEIGHT) * writer.scale() * style.spacing;
    std::size_t index = 0;
    for (std::size_t l = 0; l < lines.size(); ++l) {
        const double baseline =
            layout.top + style.capitalHeight * (1.0 + layout.lineSpacing * double(l));
        writer.moveTo(layout.left + random.normal(0.0, layout.indent), baseline);
        for (std::size_t w = 0; w < lines[l].size(); ++w) {
            if (w > 0) {
                const double gap =
                    blankWidth * layout.wordGap *
                    std::max(NARROWEST_GAP, 1.0 + random.normal(0.0, layout.wordGapVariation));
                writer.moveTo(writer.x() + gap, writer.baseline());
                ++index;  // the blank
            }
            for (std::size_t k = 0; k < lines[l][w].size(); ++k) {
                if (!writer.character(index++)) {
                    return std::nullopt;
                }
            }
            writer.endWord(w + 1 < lines[l].size() ? WORD_PAUSE : LINE_PAUSE);
        }
        ++index;  // the line break
    }
    return ink;
}

std::vector<TextPlace> textPlaces(std::string_view text) {
    std::vector<TextPlace> out(text.size());
    int32_t line = 0;
    int32_t word = -1;
    bool inWord = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ' ' || c == '\n') {
            inWord = false;
            line += c == '\n' ? 1 : 0;
            continue;
        }
        if (!inWord) {
            ++word;
            inWord = true;
        }
        out[i] = {line, word};
    }
    return out;
}

std::vector<std::vector<std::string>> composePage(const std::vector<std::string>& pool,
                                                  std::size_t lineCount, std::size_t fewest,
                                                  std::size_t most, std::size_t maxCharacters,
                                                  Random& random) {
    std::vector<std::vector<std::string>> lines;
    if (pool.empty()) {
        return lines;
    }
    std::size_t used = 0;
    for (std::size_t l = 0; l < lineCount; ++l) {
        const auto count = static_cast<std::size_t>(random.between(
            static_cast<int64_t>(fewest), static_cast<int64_t>(std::max(fewest, most))));
        std::vector<std::string> line;
        for (std::size_t k = 0; k < count; ++k) {
            const std::string& word = pool[random.below(pool.size())];
            // A blank before every word but a line's first, a break before every line but the
            // first.
            const std::size_t before = line.empty() ? (lines.empty() ? 0 : 1) : 1;
            if (used + before + word.size() > maxCharacters) {
                break;
            }
            used += before + word.size();
            line.push_back(word);
        }
        if (line.empty()) {
            break;
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

std::vector<int32_t> strokeCoordinates(const InkStroke& stroke) {
    std::vector<int32_t> out;
    out.reserve(stroke.points.size() * 2);
    for (const InkPoint& p : stroke.points) {
        out.push_back(p.x);
        out.push_back(p.y);
    }
    return out;
}

}  // namespace zoq::modeltool
