#include "recognition/modeltool/InkGenerator.h"

#include <algorithm>
#include <cmath>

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

}  // namespace

WriterStyle StyleRanges::draw(Random& random) const {
    const auto pick = [&random](const Range& r) { return random.uniform(r.lo, r.hi); };
    WriterStyle style;
    style.capitalHeight = pick(capitalHeight);
    style.slant = pick(slant);
    style.spacing = pick(spacing);
    style.baselineStep = pick(baselineStep);
    style.jitter = pick(jitter);
    style.pointRate = pick(pointRate);
    style.penSpeed = pick(penSpeed);
    return style;
}

std::optional<Ink> renderText(std::string_view text, const HersheyFont& font,
                              const WriterStyle& style, Random& random, int32_t left,
                              int32_t baseline) {
    if (!(style.capitalHeight > 0.0) || !(style.pointRate > 0.0) || !(style.penSpeed > 0.0)) {
        return std::nullopt;
    }
    Ink ink;
    ink.text = std::string(text);
    const double scale = style.capitalHeight / FONT_CAPITAL_HEIGHT;
    double penX = left;
    double baselineY = baseline;
    double time = 0.0;  // seconds
    Vec tremor;
    Vec penAt;             // where the pen stopped, in ink units
    bool penDown = false;  // a letter has been drawn
    for (std::size_t index = 0; index < text.size(); ++index) {
        const HersheyGlyph* glyph = font.glyph(text[index]);
        if (!glyph) {
            return std::nullopt;
        }
        baselineY += random.normal(0.0, style.baselineStep);
        for (std::size_t s = 0; s < glyph->strokes.size(); ++s) {
            const auto& fontStroke = glyph->strokes[s];
            std::vector<Vec> path;
            path.reserve(fontStroke.size() + 1);
            for (const FontPoint& p : fontStroke) {
                const double up = (FONT_BASELINE - p.y) * scale;  // height above the baseline
                path.push_back(
                    {penX + (p.x - glyph->left) * scale * style.spacing + up * style.slant,
                     baselineY - up});
            }
            const bool join = style.joinLetters && s == 0 && penDown && !ink.strokes.empty() &&
                              std::hypot(path.front().x - penAt.x, path.front().y - penAt.y) <=
                                  JOIN_DISTANCE * scale;
            if (join) {
                path.insert(path.begin(), penAt);
            }
            penAt = path.back();
            penDown = true;
            const double speed =
                style.penSpeed * std::max(0.2, 1.0 + random.normal(0.0, style.speedVariation));
            const double step = std::max(MIN_STEP, speed / style.pointRate);
            InkStroke fresh;
            fresh.startTime = static_cast<int32_t>(std::lround(time * 1000.0));
            InkStroke& stroke = join ? ink.strokes.back() : fresh;
            const std::size_t before = stroke.points.size();
            const std::vector<Vec> points = resample(path, step);
            // A joined stroke goes on from its last point, which it already has.
            for (std::size_t i = join ? 1 : 0; i < points.size(); ++i) {
                const Vec& v = points[i];
                tremor.x = TREMOR_SMOOTHING * tremor.x +
                           (1.0 - TREMOR_SMOOTHING) * random.normal(0.0, style.jitter);
                tremor.y = TREMOR_SMOOTHING * tremor.y +
                           (1.0 - TREMOR_SMOOTHING) * random.normal(0.0, style.jitter);
                stroke.points.push_back({static_cast<int32_t>(std::lround(v.x + tremor.x)),
                                         static_cast<int32_t>(std::lround(v.y + tremor.y)),
                                         static_cast<uint32_t>(index)});
            }
            const auto drawn = static_cast<double>(stroke.points.size() - before);
            if (join) {
                time += drawn / style.pointRate;
                continue;
            }
            // The pen is up for a tenth of a second between strokes.
            time += drawn / style.pointRate + 0.1;
            ink.strokes.push_back(std::move(fresh));
        }
        penX += glyph->advance() * scale * style.spacing;
    }
    return ink;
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
