/*
 * Draws one line of text with FreeType and packs the pixels into byte bands. The raster's
 * constructor gets a shared Face for the font, places each code point's glyph on a surface eight
 * rows taller than the raster, then packs the lower rows and works out the two fit flags. Faces
 * are kept for the life of the process and shared between threads, so there are two kinds of lock:
 * one for the table of faces, and one in each face for its FreeType state and glyph cache.
 */
#include "device/glyphon/menubitmaps/Text2Raster.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "platform/text/Utf8.h"

namespace glyphon {
namespace {

// The index of pixel (x, y) in rows of `width` pixels; all non-negative.
std::size_t pixel(int x, int y, int width) {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
           static_cast<std::size_t>(x);
}

// The defaults describe an empty glyph, which draws nothing and does not move the pen; render
// returns it when the character cannot be loaded.
struct Glyph {
    int left = 0;  // from the pen position to the first column
    int top = 0;   // from the baseline up to the first row
    int width = 0;
    int rows = 0;
    int advance = 0;          // whole pixels
    std::vector<bool> black;  // rows × width
};

// One loaded face and the glyphs rendered from it. FreeType faces are not
// thread-safe, so every use holds the lock; rendered glyphs are kept, as a
// name is measured and drawn many times while it is cleaned.
class Face {
public:
    // A failure is not reported: face_ stays null, both metrics stay 0 and every glyph comes out
    // empty.
    explicit Face(const LineFont& font) {
        if (FT_Init_FreeType(&library_) != 0) {
            library_ = nullptr;
            return;
        }
        if (FT_New_Face(library_, font.path, 0, &face_) != 0) {
            face_ = nullptr;
            return;
        }
        if (FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(font.pixelSize)) != 0) {
            FT_Done_Face(face_);
            face_ = nullptr;
            return;
        }
        // The metrics are in 1/64 pixel and are rounded up, so the cell is not too small: 705
        // (11.02 pixels) gives 12. The descender is negative below the baseline, hence the sign
        // change.
        ascent_ = static_cast<int>((face_->size->metrics.ascender + 63) >> 6);
        descent_ = static_cast<int>((-face_->size->metrics.descender + 63) >> 6);
    }
    ~Face() {
        if (face_ != nullptr) {
            FT_Done_Face(face_);
        }
        if (library_ != nullptr) {
            FT_Done_FreeType(library_);
        }
    }
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;

    std::mutex& mutex() { return mutex_; }
    int ascent() const { return ascent_; }
    int descent() const { return descent_; }

    // Under the lock. Device text has few distinct characters; other text
    // is rendered without keeping what the cache has no room for.
    const Glyph& glyph(char32_t c) {
        auto found = glyphs_.find(c);
        if (found != glyphs_.end()) {
            return found->second;
        }
        if (glyphs_.size() >= kMaxKept) {
            // The returned reference points at scratch_, so its content holds only until the next
            // character that is not kept. References into the map stay valid, as nothing is
            // erased.
            scratch_ = render(c);
            return scratch_;
        }
        return glyphs_.emplace(c, render(c)).first->second;
    }

private:
    Glyph render(char32_t c) {
        Glyph g;
        if (face_ == nullptr ||
            FT_Load_Char(face_, c, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) !=
                0) {
            return g;
        }
        const FT_GlyphSlot slot = face_->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        g.left = slot->bitmap_left;
        g.top = slot->bitmap_top;
        // Rounded to the nearest whole pixel: 480 (7.5 pixels) gives 8, 479 gives 7.
        g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
        if (bitmap.pixel_mode != FT_PIXEL_MODE_MONO) {
            return g;
        }
        g.width = static_cast<int>(bitmap.width);
        g.rows = static_cast<int>(bitmap.rows);
        g.black.resize(static_cast<std::size_t>(g.width) * static_cast<std::size_t>(g.rows));
        for (int y = 0; y < g.rows; ++y) {
            // pitch is the byte step to the next row, padding included, so it cannot be worked out
            // from the width.
            const unsigned char* row =
                bitmap.buffer + static_cast<std::ptrdiff_t>(y) * bitmap.pitch;
            for (int x = 0; x < g.width; ++x) {
                // The leftmost pixel is the highest bit: column 10 is bit 5 of byte 1.
                g.black[pixel(x, y, g.width)] = ((row[x >> 3] >> (7 - (x & 7))) & 1) != 0;
            }
        }
        return g;
    }

    std::mutex mutex_;
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
    int ascent_ = 0;
    int descent_ = 0;
    static constexpr std::size_t kMaxKept = 1024;
    std::map<char32_t, Glyph> glyphs_;
    Glyph scratch_;
};

// The faces in use, made at their first use.
Face& faceFor(const LineFont& font) {
    static std::mutex mutex;
    static std::map<std::pair<std::string, int>, std::unique_ptr<Face>> faces;
    // Held while the font loads, so two threads do not load it twice. The Face is held by pointer
    // and not removed, so the reference stays good after the lock is released.
    const std::lock_guard lock(mutex);
    auto& face = faces[{font.path, font.pixelSize}];
    if (!face) {
        face = std::make_unique<Face>(font);
    }
    return *face;
}

}  // namespace

std::vector<char32_t> codePoints(std::string_view utf8) {
    namespace text = zoq::platform::text;
    std::vector<char32_t> out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const std::size_t length = text::utf8SequenceLength(utf8, i);
        if (length == 0) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(text::decodeUtf8(utf8, i, length));
        i += length;
    }
    return out;
}

std::vector<std::uint8_t> packBands(const std::vector<bool>& surface, int width, int height) {
    const auto at = [&](int x, int y) { return surface[pixel(x, y, width)]; };
    const int bands = height / 8;
    std::vector<std::uint8_t> bits(static_cast<std::size_t>(bands) *
                                   static_cast<std::size_t>(width));
    for (int r = 0; r < bands; ++r) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t byte = 0;
            for (int j = 0; j < 8; ++j) {
                // The first 8 surface rows are skipped. On a surface 64 pixels wide, black at
                // column 5 of row 18 sets bit 2 of byte 69, which lies in band 1.
                if (at(x, 8 * r + 8 + j)) {
                    byte = static_cast<std::uint8_t>(byte | (1u << j));
                }
            }
            bits[pixel(x, r, width)] = byte;
        }
    }
    return bits;
}

CW32Text2Raster::CW32Text2Raster(std::string_view text, int width, int height,
                                 const LineFont& font) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    const int surfaceRows = height + 8;
    std::vector<bool> surface(static_cast<std::size_t>(width) *
                              static_cast<std::size_t>(surfaceRows));
    Face& face = faceFor(font);
    const int cellHeight = face.ascent() + face.descent();
    // Bottom alignment: the cell's last row is the surface's last row.
    const int baseline = surfaceRows - face.descent();
    int penX = 0;
    {
        // One lock covers the whole line, as a glyph reference may be scratch_, which another
        // thread's lookup would overwrite.
        const std::lock_guard lock(face.mutex());
        for (const char32_t c : codePoints(text)) {
            const Glyph& g = face.glyph(c);
            const int x0 = penX + g.left;
            const int y0 = baseline - g.top;
            penX += g.advance;
            if (x0 >= width) {
                continue;  // clipped; still measured
            }
            for (int y = 0; y < g.rows; ++y) {
                const int sy = y0 + y;
                if (sy < 0 || sy >= surfaceRows) {
                    continue;
                }
                for (int x = 0; x < g.width; ++x) {
                    const int sx = x0 + x;
                    if (sx >= 0 && sx < width && g.black[pixel(x, y, g.width)]) {
                        surface[pixel(sx, sy, width)] = true;
                    }
                }
            }
        }
    }
    bits_ = packBands(surface, width, height);
    // Measured by pen advance, not by ink, with clipped characters included: 64 fits a width of
    // 64, 65 does not.
    fitsHorizontally_ = penX <= width;
    // The surface always has the 8 dropped rows above the kept ones.
    const auto dropped = surface.begin() + static_cast<std::ptrdiff_t>(pixel(0, 8, width));
    const bool droppedRowsBlank = std::find(surface.begin(), dropped, true) == dropped;
    // The cell may reach into the 8 dropped rows, up to 24 rows for a height of 16, as long as no
    // ink lands there.
    fitsVertically_ = cellHeight <= surfaceRows && droppedRowsBlank;
}

}  // namespace glyphon
