#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace glyphon {

// The font of the menu item lines: DejaVu Sans Bold at one pixel size,
// loaded by its absolute path, so item bitmaps are the same on every machine.
struct LineFont {
    const char* path = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
    int pixelSize = 11;
};

// One text line rendered in black on white, monochrome. The text is drawn
// on a surface of width × (height + 8) with its cell ending on the last row;
// the top 8 rows are dropped. `bits` holds height / 8 bands of `width` bytes,
// band 0 on top; byte x of band r holds column x of surface rows 8r + 8 to
// 8r + 15, bit 0 the top row, a set bit black.
class CW32Text2Raster {
public:
    // `text` is UTF-8; every code point is one character.
    CW32Text2Raster(std::string_view text, int width, int height, const LineFont& font = {});
    virtual ~CW32Text2Raster() = default;
    CW32Text2Raster(const CW32Text2Raster&) = default;
    CW32Text2Raster& operator=(const CW32Text2Raster&) = default;

    // The text's width is at most the raster's.
    bool fitsHorizontally() const { return fitsHorizontally_; }
    // The text's height fits and nothing was drawn in the dropped rows.
    bool fitsVertically() const { return fitsVertically_; }
    const std::vector<std::uint8_t>& bits() const { return bits_; }
    std::size_t size() const { return bits_.size(); }

private:
    bool fitsVertically_ = false;
    bool fitsHorizontally_ = false;
    std::vector<std::uint8_t> bits_;
};

// The kept bands of a drawn surface of width × (height + 8) pixels, row by
// row, true for black.
std::vector<std::uint8_t> packBands(const std::vector<bool>& surface, int width, int height);

// The code points of UTF-8 text; a byte that starts no valid sequence is
// taken as U+FFFD.
std::vector<char32_t> codePoints(std::string_view utf8);

}  // namespace glyphon
