#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zoq::modeltool {

// A point of a stroke-font glyph in font units: x to the right of the glyph's
// centre, y downwards (capitals stand from about -12 to the baseline at 9).
struct FontPoint {
    int x = 0;
    int y = 0;
};

// One glyph: its left and right bearings and its pen strokes (pen down along
// each point list, up between lists).
struct HersheyGlyph {
    int left = 0;
    int right = 0;
    std::vector<std::vector<FontPoint>> strokes;

    int advance() const { return right - left; }
};

// A stroke font in the .jhf text format, one glyph a line: a five-column
// number, a three-column count of coordinate pairs (the bearings included),
// then the pairs, each coordinate a character whose distance from 'R' is its
// value, and " R" lifting the pen. Line i is the glyph of the ASCII character
// 32 + i, so a font holds at most the 95 printable characters and DEL.
class HersheyFont {
public:
    static constexpr char FIRST_CHARACTER = ' ';
    static constexpr std::size_t MAX_GLYPHS = 96;
    // Font files are a few kilobytes; anything far larger is not a font.
    static constexpr std::uintmax_t MAX_FILE_BYTES = 1 << 20;

    // The font in `text`, or nullopt with a message naming the line at fault in
    // `error`: a count that disagrees with the line's length, a coordinate that
    // is not a printable character, a glyph with no bearings, too many lines.
    static std::optional<HersheyFont> parse(std::string_view text, std::string* error);
    // The same for a file; a missing, unreadable or oversized file is an error.
    static std::optional<HersheyFont> read(const std::filesystem::path& file, std::string* error);

    // The font with every stroke dropped that lies wholly within three font
    // units of an earlier stroke of the same glyph: the parallel shadow
    // strokes with which the "complex" and bold fonts thicken their
    // letters, and the serifs that only repeat a stroke's end.
    HersheyFont withoutShadowStrokes() const;

    // A font of the glyphs of ' ' onwards, made elsewhere; a glyph left
    // nullopt is a character the font does not draw. At most MAX_GLYPHS.
    static HersheyFont fromGlyphs(std::vector<std::optional<HersheyGlyph>> glyphs);

    // The glyph of `c`, or nullptr when the font does not draw it.
    const HersheyGlyph* glyph(char c) const;
    std::size_t size() const { return glyphs_.size(); }

private:
    std::vector<HersheyGlyph> glyphs_;
    std::vector<bool> absent_;  // per glyph when made by fromGlyphs, else empty
};

}  // namespace zoq::modeltool
