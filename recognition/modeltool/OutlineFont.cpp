#include "recognition/modeltool/OutlineFont.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <system_error>
#include <vector>

#include "recognition/modeltool/Skeleton.h"

namespace zoq::modeltool {

namespace {

// The em square in pixels: capitals come out about a hundred pixels tall,
// so the thinning sees even a serif font's hairlines several pixels wide.
constexpr unsigned EM_PIXELS = 150;
constexpr double STROKE_FONT_CAPITAL = 21.0;
constexpr double STROKE_FONT_BASELINE = 9.0;
// The border kept round a glyph's bitmap so that thinning sees its edges.
constexpr int PAD = 2;
// Coverage from which a pixel counts as ink.
constexpr unsigned char INK_LEVEL = 128;
// Stubs shorter than this many stroke widths, or this share of a capital,
// are thinning artefacts, not strokes.
constexpr double SPUR_WIDTHS = 2.0;
constexpr double SPUR_CAPITALS = 0.06;
// How far, in font units, a simplified stroke may leave the centre line.
constexpr double SIMPLIFY_UNITS = 0.35;
// Outline font files run to a few megabytes at most.
constexpr std::uintmax_t MAX_OUTLINE_BYTES = 32U << 20U;

struct LibraryDone {
    void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};
struct FaceDone {
    void operator()(FT_Face face) const { FT_Done_Face(face); }
};
using LibraryHandle = std::unique_ptr<FT_LibraryRec_, LibraryDone>;
using FaceHandle = std::unique_ptr<FT_FaceRec_, FaceDone>;

struct RenderedGlyph {
    Bitmap ink{0, 0};
    int left = 0;  // pixels from the pen to the bitmap's first column
    int top = 0;   // pixels from the baseline up to the bitmap's first row
    double advance = 0.0;
};

std::optional<RenderedGlyph> renderGlyph(FT_Face face, char c) {
    const FT_UInt index = FT_Get_Char_Index(face, static_cast<unsigned char>(c));
    if (index == 0 || FT_Load_Glyph(face, index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) {
        return std::nullopt;
    }
    const FT_GlyphSlot slot = face->glyph;
    // A glyph far larger than its em is a damaged font, not a letter: its
    // bitmap is never made.
    constexpr FT_Pos MOST_PIXELS = FT_Pos{8} * FT_Pos{EM_PIXELS};
    if (slot->metrics.width / 64 > MOST_PIXELS || slot->metrics.height / 64 > MOST_PIXELS ||
        FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) {
        return std::nullopt;
    }
    const FT_Bitmap& b = slot->bitmap;
    RenderedGlyph out;
    out.ink = Bitmap(static_cast<int>(b.width) + 2 * PAD, static_cast<int>(b.rows) + 2 * PAD);
    for (unsigned row = 0; row < b.rows; ++row) {
        const unsigned char* line = b.buffer + static_cast<std::ptrdiff_t>(row) * b.pitch;
        for (unsigned col = 0; col < b.width; ++col) {
            const bool on = b.pixel_mode == FT_PIXEL_MODE_MONO
                                ? (line[col / 8] & (0x80U >> (col % 8))) != 0
                                : line[col] >= INK_LEVEL;
            out.ink.set(static_cast<int>(col) + PAD, static_cast<int>(row) + PAD, on);
        }
    }
    out.left = slot->bitmap_left - PAD;
    out.top = slot->bitmap_top + PAD;
    out.advance = static_cast<double>(slot->advance.x) / 64.0;
    return out;
}

// How pixels above the baseline map to font units: the centre lines of a
// capital H span the stroke fonts' capital height, from its baseline.
struct FontScale {
    double unitsPerPixel = 1.0;
    double baseline = 0.0;  // pixels above the baseline where the H's centre line ends
};

// A dot: a stroke that stays within this many font units of its start.
constexpr int DOT_UNITS = 2;

// A dot as the stroke fonts draw it and a pen dabs it: a small loop round
// its centre. Thinned, a dot is a point or a stub, which the recognizer
// would learn as a short down-stroke, like the foot of a '1' or an 'l'.
std::vector<FontPoint> dotLoop(const std::vector<FontPoint>& stub) {
    double x = 0.0;
    double y = 0.0;
    for (const FontPoint& p : stub) {
        x += p.x;
        y += p.y;
    }
    const int cx = static_cast<int>(std::lround(x / double(stub.size())));
    const int cy = static_cast<int>(std::lround(y / double(stub.size())));
    return {{cx, cy - 1}, {cx - 1, cy}, {cx, cy + 1}, {cx + 1, cy}, {cx, cy - 1}};
}

bool isDot(const std::vector<FontPoint>& stroke) {
    return std::all_of(stroke.begin(), stroke.end(), [&stroke](const FontPoint& p) {
        return std::abs(p.x - stroke.front().x) <= DOT_UNITS &&
               std::abs(p.y - stroke.front().y) <= DOT_UNITS;
    });
}

// Pixel strokes in font units, rounded, repeated points dropped; a dot
// becomes the stroke fonts' small loop.
std::vector<FontPoint> toFontUnits(const std::vector<PixelPoint>& stroke, const RenderedGlyph& g,
                                   const FontScale& scale) {
    std::vector<FontPoint> out;
    for (const PixelPoint& p : stroke) {
        const double above = g.top - p.y - 0.5;
        const FontPoint f{
            static_cast<int>(
                std::lround((g.left + p.x + 0.5 - g.advance / 2.0) * scale.unitsPerPixel)),
            static_cast<int>(std::lround(STROKE_FONT_BASELINE -
                                         (above - scale.baseline) * scale.unitsPerPixel))};
        if (out.empty() || out.back().x != f.x || out.back().y != f.y) {
            out.push_back(f);
        }
    }
    return !out.empty() && isDot(out) ? dotLoop(out) : out;
}

// A glyph's centre lines as pixel strokes, in writing order.
std::vector<std::vector<PixelPoint>> centreLines(const RenderedGlyph& rendered,
                                                 double capitalPixels) {
    Bitmap skeleton = rendered.ink;
    const std::size_t inked = skeleton.count();
    if (inked == 0) {
        return {};
    }
    thin(skeleton);
    const double width = double(inked) / double(std::max<std::size_t>(1, skeleton.count()));
    const double spur = std::max(SPUR_WIDTHS * width, SPUR_CAPITALS * capitalPixels);
    return traceStrokes(skeleton, spur);
}

HersheyGlyph strokeGlyph(const RenderedGlyph& rendered, double capitalPixels,
                         const FontScale& scale) {
    HersheyGlyph glyph;
    const int half = static_cast<int>(std::lround(rendered.advance * scale.unitsPerPixel / 2.0));
    glyph.left = -half;
    glyph.right = half;
    for (const auto& stroke : centreLines(rendered, capitalPixels)) {
        glyph.strokes.push_back(toFontUnits(
            simplifyStroke(stroke, SIMPLIFY_UNITS / scale.unitsPerPixel), rendered, scale));
    }
    return glyph;
}

std::optional<FontScale> capitalScale(const RenderedGlyph& capital) {
    double top = -1e9;
    double bottom = 1e9;
    for (const auto& stroke : centreLines(capital, capital.top - PAD)) {
        for (const PixelPoint& p : stroke) {
            top = std::max(top, capital.top - p.y - 0.5);
            bottom = std::min(bottom, capital.top - p.y - 0.5);
        }
    }
    if (top <= bottom) {
        return std::nullopt;
    }
    return FontScale{STROKE_FONT_CAPITAL / (top - bottom), bottom};
}

}  // namespace

bool isOutlineFontName(const std::string& name) {
    return name.ends_with(".ttf") || name.ends_with(".otf");
}

std::optional<HersheyFont> parseOutlineFont(std::string_view bytes, std::string* error) {
    const auto fail = [error](const std::string& why) -> std::optional<HersheyFont> {
        if (error) {
            *error = why;
        }
        return std::nullopt;
    };
    if (bytes.size() > MAX_OUTLINE_BYTES) {
        return fail("too large for a font");
    }
    FT_Library rawLibrary = nullptr;
    if (FT_Init_FreeType(&rawLibrary) != 0) {
        return fail("the font library did not start");
    }
    const LibraryHandle library(rawLibrary);
    FT_Face rawFace = nullptr;
    if (FT_New_Memory_Face(library.get(), reinterpret_cast<const FT_Byte*>(bytes.data()),
                           static_cast<FT_Long>(bytes.size()), 0, &rawFace) != 0) {
        return fail("not a font FreeType reads");
    }
    const FaceHandle face(rawFace);
    if (FT_Set_Pixel_Sizes(face.get(), 0, EM_PIXELS) != 0) {
        return fail("the font cannot be drawn at " + std::to_string(EM_PIXELS) + " pixels");
    }
    const std::optional<RenderedGlyph> capital = renderGlyph(face.get(), 'H');
    const std::optional<FontScale> scale =
        capital ? capitalScale(*capital) : std::optional<FontScale>();
    if (!scale) {
        return fail("the font draws no capital H");
    }
    const double capitalPixels = capital->top - PAD;
    std::vector<std::optional<HersheyGlyph>> glyphs;
    for (int c = HersheyFont::FIRST_CHARACTER; c < 127; ++c) {
        const std::optional<RenderedGlyph> rendered = renderGlyph(face.get(), static_cast<char>(c));
        if (!rendered) {
            glyphs.emplace_back();
            continue;
        }
        glyphs.emplace_back(strokeGlyph(*rendered, capitalPixels, *scale));
    }
    return HersheyFont::fromGlyphs(std::move(glyphs));
}

std::optional<HersheyFont> readOutlineFont(const std::filesystem::path& file, std::string* error) {
    std::error_code ec;
    const std::uintmax_t bytes = std::filesystem::file_size(file, ec);
    std::string why = ec ? ec.message() : std::string();
    if (!ec && bytes > MAX_OUTLINE_BYTES) {
        why = "too large for a font";
    }
    std::string text;
    if (why.empty()) {
        std::ifstream in(file, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), {});
        if (!in.good() && !in.eof()) {
            why = "cannot be read";
        }
    }
    std::optional<HersheyFont> font;
    if (why.empty()) {
        font = parseOutlineFont(text, &why);
    }
    if (!font && error) {
        *error = file.string() + ": " + why;
    }
    return font;
}

}  // namespace zoq::modeltool
