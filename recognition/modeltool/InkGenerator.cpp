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

// Timed sampling: the path is walked in steps of this share of a capital
// height; the pen's turning is judged over this share on either side; the
// pen reaches full speed this far from either end and never falls below
// END_SPEED of it; each radian of turning slows it by TURN_SLOWING.
constexpr double TIMED_STEP = 0.01;
constexpr double TURN_WINDOW = 0.08;
constexpr double END_RAMP = 0.15;
constexpr double END_SPEED = 0.12;
constexpr double TURN_SLOWING = 2.5;
// A stroke at least this many capital heights long may be broken by a pen
// lift; the lift falls between these shares of its points and the pen comes
// down again within LIFT_SHIFT capital heights, after LIFT_PAUSE seconds.
constexpr double LIFT_LENGTH = 0.6;
constexpr double LIFT_FIRST = 0.3;
constexpr double LIFT_LAST = 0.7;
constexpr double LIFT_SHIFT = 0.02;
constexpr double LIFT_PAUSE = 0.08;
// A baseline's wave is this many capital heights long.
constexpr double WOBBLE_PERIOD = 4.0;
constexpr double PI = 3.14159265358979323846;

double pathLength(const std::vector<Vec>& path) {
    double length = 0.0;
    for (std::size_t i = 1; i < path.size(); ++i) {
        length += std::hypot(path[i].x - path[i - 1].x, path[i].y - path[i - 1].y);
    }
    return length;
}

// The pen's positions at `rate` points a second along `path`, its speed
// `speed` on the straights, slowed towards both ends and in turns; `size`
// is the capital height the distances scale with.
std::vector<Vec> sampleInTime(const std::vector<Vec>& path, double speed, double rate,
                              double size) {
    const double step = std::max(MIN_STEP / 4.0, TIMED_STEP * size);
    std::vector<Vec> dense = resample(path, step);
    const std::size_t n = dense.size();
    if (n < 2) {
        return dense;
    }
    std::vector<double> at(n, 0.0);  // length walked
    for (std::size_t i = 1; i < n; ++i) {
        at[i] = at[i - 1] + std::hypot(dense[i].x - dense[i - 1].x, dense[i].y - dense[i - 1].y);
    }
    const double total = at.back();
    const auto window = static_cast<std::size_t>(std::max(1.0, TURN_WINDOW * size / step));
    std::vector<double> velocity(n);
    for (std::size_t i = 0; i < n; ++i) {
        const Vec& a = dense[i >= window ? i - window : 0];
        const Vec& b = dense[std::min(n - 1, i + window)];
        const Vec& c = dense[i];
        const double ax = c.x - a.x;
        const double ay = c.y - a.y;
        const double bx = b.x - c.x;
        const double by = b.y - c.y;
        double turn = 0.0;
        if ((ax != 0.0 || ay != 0.0) && (bx != 0.0 || by != 0.0)) {
            turn = std::fabs(std::atan2(ax * by - ay * bx, ax * bx + ay * by));
        }
        const double fromEnd = std::min(at[i], total - at[i]);
        const double ramp = std::clamp(fromEnd / (END_RAMP * size), 0.0, 1.0);
        velocity[i] = speed * std::max(END_SPEED, std::sqrt(ramp)) / (1.0 + TURN_SLOWING * turn);
    }
    std::vector<Vec> out{dense.front()};
    const double period = 1.0 / rate;
    double clock = 0.0;
    double next = period;
    for (std::size_t i = 1; i < n; ++i) {
        const double length = at[i] - at[i - 1];
        const double dt = length / (0.5 * (velocity[i] + velocity[i - 1]));
        while (clock + dt >= next) {
            const double t = (next - clock) / dt;
            out.push_back({dense[i - 1].x + (dense[i].x - dense[i - 1].x) * t,
                           dense[i - 1].y + (dense[i].y - dense[i - 1].y) * t});
            next += period;
        }
        clock += dt;
    }
    if (out.back().x != dense.back().x || out.back().y != dense.back().y) {
        out.push_back(dense.back());
    }
    return out;
}

// `v` turned by `angle` radians.
Vec turned(Vec v, double angle) {
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    return {v.x * c - v.y * s, v.x * s + v.y * c};
}

// The unit direction from `from` towards `to`, or nullopt where they meet.
std::optional<Vec> direction(Vec from, Vec to) {
    const double length = std::hypot(to.x - from.x, to.y - from.y);
    if (length == 0.0) {
        return std::nullopt;
    }
    return Vec{(to.x - from.x) / length, (to.y - from.y) / length};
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
          scale_(style.capitalHeight / FONT_CAPITAL_HEIGHT) {
        if (style.habits.baselineWobble > 0.0) {
            wobblePhase_ = random_.uniform(0.0, 2.0 * PI);
        }
    }

    // A new baseline starts a line, from which its tilt and wave are measured.
    void moveTo(double x, double baseline) {
        if (!placed_ || baseline != baselineY_) {
            lineStart_ = x;
            placed_ = true;
        }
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
        const WriterHabits& habits = style_.habits;
        letterScale_ = habits.letterSize > 0.0
                           ? std::max(0.5, 1.0 + random_.normal(0.0, habits.letterSize))
                           : 1.0;
        letterSlant_ = habits.letterSlant > 0.0 ? random_.normal(0.0, habits.letterSlant) : 0.0;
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
        penX_ += glyph->advance() * scale_ * letterScale_ * style_.spacing;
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
        const double scale = scale_ * letterScale_;
        const double slant = style_.slant + letterSlant_;
        for (const FontPoint& p : fontStroke) {
            const double up = (FONT_BASELINE - p.y) * scale;  // height above the baseline
            const double x = penX_ + (p.x - glyph.left) * scale * style_.spacing + up * slant;
            path.push_back({x, baselineY_ - up + baselineShift(x)});
        }
        return path;
    }

    // How far the tilted, waving baseline lies below the straight one at `x`.
    double baselineShift(double x) const {
        const WriterHabits& habits = style_.habits;
        const double along = x - lineStart_;
        double shift = habits.baselineTilt * along;
        if (habits.baselineWobble > 0.0) {
            shift +=
                habits.baselineWobble * style_.capitalHeight *
                std::sin(2.0 * PI * along / (WOBBLE_PERIOD * style_.capitalHeight) + wobblePhase_);
        }
        return shift;
    }

    // The hooks a writer's pen makes as it comes down and as it lifts: a
    // short slip into the stroke, and a flick out of it.
    void addHooks(std::vector<Vec>& path) {
        const WriterHabits& habits = style_.habits;
        if (habits.hookShare <= 0.0 || path.size() < 2) {
            return;
        }
        const double length = habits.hookLength * style_.capitalHeight;
        const auto side = [this] { return random_.uniform() < 0.5 ? -1.0 : 1.0; };
        if (random_.uniform() < habits.hookShare) {
            if (const auto d = direction(path[0], path[1])) {
                const Vec back = turned({-d->x, -d->y}, side() * random_.uniform(0.3, 1.2));
                path.insert(path.begin(),
                            {path[0].x + back.x * length, path[0].y + back.y * length});
            }
        }
        if (random_.uniform() < habits.hookShare) {
            const std::size_t n = path.size();
            if (const auto d = direction(path[n - 2], path[n - 1])) {
                const Vec flick = turned(*d, side() * random_.uniform(1.0, 2.2));
                path.push_back(
                    {path[n - 1].x + flick.x * length, path[n - 1].y + flick.y * length});
            }
        }
    }

    // One pen stroke along `path` for character `index`. A script hand goes
    // on without lifting the pen when a letter's first stroke (`joinable`)
    // starts near where the pen stopped.
    void stroke(std::vector<Vec> path, uint32_t index, bool joinable) {
        const bool join = joinable && style_.joinLetters && penDown_ && !ink_.strokes.empty() &&
                          std::hypot(path.front().x - penAt_.x, path.front().y - penAt_.y) <=
                              JOIN_DISTANCE * scale_;
        const WriterHabits& habits = style_.habits;
        if (join) {
            path.insert(path.begin(), penAt_);
        } else if (habits.reversedShare > 0.0 && random_.uniform() < habits.reversedShare) {
            std::reverse(path.begin(), path.end());
        }
        if (!join) {
            addHooks(path);
        }
        const bool lift = habits.liftShare > 0.0 &&
                          pathLength(path) >= LIFT_LENGTH * style_.capitalHeight &&
                          random_.uniform() < habits.liftShare;
        penAt_ = path.back();
        penDown_ = true;
        const double speed =
            style_.penSpeed * std::max(0.2, 1.0 + random_.normal(0.0, style_.speedVariation));
        const double step = std::max(MIN_STEP, speed / style_.pointRate);
        InkStroke fresh;
        fresh.startTime = static_cast<int32_t>(std::lround(time_ * 1000.0));
        InkStroke& target = join ? ink_.strokes.back() : fresh;
        const std::size_t before = target.points.size();
        const std::vector<Vec> points =
            habits.timedSampling ? sampleInTime(path, speed, style_.pointRate, style_.capitalHeight)
                                 : resample(path, step);
        // A joined stroke goes on from its last point, which it already has.
        const std::size_t first = join ? 1 : 0;
        std::size_t liftAt = points.size();
        if (lift && points.size() >= first + 4) {
            const auto span = static_cast<double>(points.size() - first);
            liftAt =
                first + static_cast<std::size_t>(span * random_.uniform(LIFT_FIRST, LIFT_LAST));
        }
        Vec shift;
        InkStroke rest;
        for (std::size_t i = first; i < points.size(); ++i) {
            if (i == liftAt) {
                const double drawn = static_cast<double>(target.points.size() - before);
                time_ += drawn / style_.pointRate + LIFT_PAUSE;
                rest.startTime = static_cast<int32_t>(std::lround(time_ * 1000.0));
                shift = {random_.normal(0.0, LIFT_SHIFT * style_.capitalHeight),
                         random_.normal(0.0, LIFT_SHIFT * style_.capitalHeight)};
            }
            const Vec v{points[i].x + shift.x, points[i].y + shift.y};
            tremor_.x = TREMOR_SMOOTHING * tremor_.x +
                        (1.0 - TREMOR_SMOOTHING) * random_.normal(0.0, style_.jitter);
            tremor_.y = TREMOR_SMOOTHING * tremor_.y +
                        (1.0 - TREMOR_SMOOTHING) * random_.normal(0.0, style_.jitter);
            Vec noise;
            if (habits.sensorNoise > 0.0) {
                noise = {random_.normal(0.0, habits.sensorNoise),
                         random_.normal(0.0, habits.sensorNoise)};
            }
            (i >= liftAt ? rest : target)
                .points.push_back({static_cast<int32_t>(std::lround(v.x + tremor_.x + noise.x)),
                                   static_cast<int32_t>(std::lround(v.y + tremor_.y + noise.y)),
                                   index});
        }
        if (liftAt < points.size()) {
            penAt_ = {penAt_.x + shift.x, penAt_.y + shift.y};
            if (!join) {
                ink_.strokes.push_back(std::move(fresh));
            }
            time_ += static_cast<double>(rest.points.size()) / style_.pointRate + 0.1;
            ink_.strokes.push_back(std::move(rest));
            return;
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
    double letterScale_ = 1.0;  // this letter's size against the writer's
    double letterSlant_ = 0.0;  // this letter's slant beyond the writer's
    double lineStart_ = 0.0;
    double wobblePhase_ = 0.0;
    bool placed_ = false;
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
    if (habits) {
        style.habits = habits->draw(random);
    }
    return style;
}

WriterHabits StyleRanges::Habits::draw(Random& random) const {
    WriterHabits h;
    h.timedSampling = timedSampling;
    h.hookShare = hookShare.draw(random);
    h.hookLength = hookLength.draw(random);
    h.sensorNoise = sensorNoise.draw(random);
    h.reversedShare = reversedShare.draw(random);
    h.liftShare = liftShare.draw(random);
    h.letterSize = letterSize.draw(random);
    h.letterSlant = letterSlant.draw(random);
    h.baselineTilt = baselineTilt.draw(random);
    h.baselineWobble = baselineWobble.draw(random);
    return h;
}

StyleRanges StyleRanges::neat() {
    StyleRanges r;
    r.baselineStep = {0.0, 0.0};
    r.jitter = {0.0, 0.0};
    r.delayedShare = {0.0, 0.0};
    return r;
}

const std::vector<HabitProbe>& habitProbes() {
    static const std::vector<HabitProbe> probes = {
        {"pen speed", [](WriterStyle& s, Random&) { s.habits.timedSampling = true; }},
        {"hooks",
         [](WriterStyle& s, Random& r) {
             s.habits.hookShare = 0.2;
             s.habits.hookLength = r.uniform(0.03, 0.10);
         }},
        {"sensor noise", [](WriterStyle& s, Random&) { s.habits.sensorNoise = 1.2; }},
        {"tremor", [](WriterStyle& s, Random& r) { s.jitter = r.uniform(1.0, 3.0); }},
        {"reversed strokes", [](WriterStyle& s, Random&) { s.habits.reversedShare = 0.1; }},
        {"pen lifts", [](WriterStyle& s, Random&) { s.habits.liftShare = 1.0; }},
        {"tight spacing", [](WriterStyle& s, Random& r) { s.spacing = r.uniform(0.70, 0.82); }},
        {"wide spacing", [](WriterStyle& s, Random& r) { s.spacing = r.uniform(1.22, 1.45); }},
        {"letter size and slant",
         [](WriterStyle& s, Random&) {
             s.habits.letterSize = 0.08;
             s.habits.letterSlant = 0.06;
         }},
        {"baseline tilt and wobble",
         [](WriterStyle& s, Random& r) {
             s.habits.baselineTilt = r.uniform(-0.05, 0.05);
             s.habits.baselineWobble = 0.08;
         }},
        {"delayed dots and bars", [](WriterStyle& s, Random&) { s.delayedShare = 1.0; }},
    };
    return probes;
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
