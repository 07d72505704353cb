#include "recognition/modeltool/HersheyFont.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>

namespace zoq::modeltool {

namespace {

constexpr std::size_t NUMBER_COLUMNS = 5;
constexpr std::size_t COUNT_COLUMNS = 3;
constexpr std::size_t HEADER_COLUMNS = NUMBER_COLUMNS + COUNT_COLUMNS;

bool isCoordinate(char c) {
    return c >= ' ' && c <= '~';
}

int coordinate(char c) {
    return c - 'R';
}

// A fixed-width decimal field, leading blanks allowed.
std::optional<int> field(std::string_view text) {
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<HersheyGlyph> parseGlyph(std::string_view line, std::string& why) {
    if (line.size() < HEADER_COLUMNS + 2) {
        why = "line too short";
        return std::nullopt;
    }
    if (!field(line.substr(0, NUMBER_COLUMNS))) {
        why = "bad glyph number";
        return std::nullopt;
    }
    const auto count = field(line.substr(NUMBER_COLUMNS, COUNT_COLUMNS));
    if (!count || *count < 1) {
        why = "bad coordinate count";
        return std::nullopt;
    }
    const std::string_view pairs = line.substr(HEADER_COLUMNS);
    if (pairs.size() != static_cast<std::size_t>(*count) * 2) {
        why = "coordinate count does not match the line's length";
        return std::nullopt;
    }
    for (const char c : pairs) {
        if (!isCoordinate(c)) {
            why = "coordinate outside the printable characters";
            return std::nullopt;
        }
    }
    HersheyGlyph glyph;
    glyph.left = coordinate(pairs[0]);
    glyph.right = coordinate(pairs[1]);
    std::vector<FontPoint> stroke;
    for (std::size_t i = 2; i < pairs.size(); i += 2) {
        if (pairs[i] == ' ' && pairs[i + 1] == 'R') {
            if (!stroke.empty()) {
                glyph.strokes.push_back(std::move(stroke));
                stroke.clear();
            }
            continue;
        }
        stroke.push_back({coordinate(pairs[i]), coordinate(pairs[i + 1])});
    }
    if (!stroke.empty()) {
        glyph.strokes.push_back(std::move(stroke));
    }
    return glyph;
}

}  // namespace

std::optional<HersheyFont> HersheyFont::parse(std::string_view text, std::string* error) {
    HersheyFont font;
    std::size_t lineNumber = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (line.empty()) {
            continue;
        }
        std::string why;
        if (font.glyphs_.size() == MAX_GLYPHS) {
            why = "more glyphs than the ASCII characters";
        }
        std::optional<HersheyGlyph> glyph;
        if (why.empty()) {
            glyph = parseGlyph(line, why);
        }
        if (!glyph) {
            if (error) {
                *error = "line " + std::to_string(lineNumber) + ": " + why;
            }
            return std::nullopt;
        }
        font.glyphs_.push_back(std::move(*glyph));
    }
    if (font.glyphs_.empty()) {
        if (error) {
            *error = "no glyphs";
        }
        return std::nullopt;
    }
    return font;
}

std::optional<HersheyFont> HersheyFont::read(const std::filesystem::path& file,
                                             std::string* error) {
    std::error_code ec;
    const auto bytes = std::filesystem::file_size(file, ec);
    if (ec || bytes > MAX_FILE_BYTES) {
        if (error) {
            *error = file.string() + ": " + (ec ? ec.message() : "too large for a font");
        }
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(in), {}};
    if (!in && !in.eof()) {
        if (error) {
            *error = file.string() + ": cannot be read";
        }
        return std::nullopt;
    }
    std::string why;
    auto font = parse(text, &why);
    if (!font && error) {
        *error = file.string() + ": " + why;
    }
    return font;
}

HersheyFont HersheyFont::fromGlyphs(std::vector<std::optional<HersheyGlyph>> glyphs) {
    HersheyFont font;
    glyphs.resize(std::min(glyphs.size(), MAX_GLYPHS));
    for (std::optional<HersheyGlyph>& g : glyphs) {
        font.absent_.push_back(!g.has_value());
        font.glyphs_.push_back(g ? std::move(*g) : HersheyGlyph{});
    }
    return font;
}

const HersheyGlyph* HersheyFont::glyph(char c) const {
    const int index = static_cast<unsigned char>(c) - static_cast<unsigned char>(FIRST_CHARACTER);
    if (index < 0 || static_cast<std::size_t>(index) >= glyphs_.size()) {
        return nullptr;
    }
    const auto at = static_cast<std::size_t>(index);
    if (at < absent_.size() && absent_[at]) {
        return nullptr;
    }
    return &glyphs_[at];
}

namespace {

double distanceToSegment(const FontPoint& p, const FontPoint& a, const FontPoint& b) {
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double length = dx * dx + dy * dy;
    double t = length == 0.0 ? 0.0 : ((p.x - a.x) * dx + (p.y - a.y) * dy) / length;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

double distanceToStroke(const FontPoint& p, const std::vector<FontPoint>& stroke) {
    if (stroke.size() == 1) {
        return std::hypot(p.x - stroke[0].x, p.y - stroke[0].y);
    }
    double best = std::numeric_limits<double>::infinity();
    for (std::size_t i = 1; i < stroke.size(); ++i) {
        best = std::min(best, distanceToSegment(p, stroke[i - 1], stroke[i]));
    }
    return best;
}

bool shadows(const std::vector<FontPoint>& stroke, const std::vector<FontPoint>& earlier) {
    // The complex fonts' shadows run a unit from their stroke, the bold
    // ones' up to three; no single-stroke font draws two strokes so close.
    constexpr double SHADOW_REACH = 3.0;
    return !earlier.empty() &&
           std::all_of(stroke.begin(), stroke.end(), [&earlier](const FontPoint& p) {
               return distanceToStroke(p, earlier) <= SHADOW_REACH;
           });
}

}  // namespace

HersheyFont HersheyFont::withoutShadowStrokes() const {
    HersheyFont out = *this;
    for (HersheyGlyph& glyph : out.glyphs_) {
        std::vector<std::vector<FontPoint>> kept;
        for (const auto& stroke : glyph.strokes) {
            const bool shadow = std::any_of(
                kept.begin(), kept.end(), [&stroke](const auto& k) { return shadows(stroke, k); });
            if (!shadow) {
                kept.push_back(stroke);
            }
        }
        glyph.strokes = std::move(kept);
    }
    return out;
}

}  // namespace zoq::modeltool
