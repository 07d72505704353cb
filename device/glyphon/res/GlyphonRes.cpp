// Glyphon's English language resources: the unfiled folder's name, the LCD
// message pictures and the table that places them on the notepad.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <vector>

#include "platform/resources/ResourceExports.h"

// C linkage keeps the plain function name and default visibility exports it, so the function can
// be looked up by name in the shared library.
#define GLYPHON_RES_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Sizes the message table and bounds its lookups, so valid indexes run from 0 to 32.
constexpr std::uint32_t kMessageCount = 33;
constexpr std::uint32_t kVariants = 3;
constexpr int kWidth = 64;
constexpr int kHeight = 32;

const zoq::platform::ResourceStringEntry kStrings[] = {
    {164, "General"},
};

// Entries 0 and 1 stand for no picture, 125, 128 and 129 repeat the last
// one; the rest are picture ids.
constexpr std::int32_t kMessageTable[kMessageCount][kVariants] = {
    {0, 0, 0},   {128, 168, 1}, {129, 165, 1}, {129, 167, 1}, {1, 168, 1}, {1, 214, 215},
    {0, 0, 0},   {203, 211, 1}, {0, 0, 0},     {0, 0, 0},     {0, 0, 0},   {0, 0, 0},
    {1, 209, 1}, {0, 0, 0},     {0, 0, 0},     {0, 0, 0},     {0, 0, 0},   {0, 0, 0},
    {0, 0, 0},   {0, 0, 0},     {129, 166, 1}, {1, 209, 1},   {0, 0, 0},   {0, 0, 0},
    {0, 0, 0},   {0, 0, 0},     {0, 0, 0},     {0, 0, 0},     {0, 0, 0},   {0, 0, 0},
    {0, 0, 0},   {129, 168, 1}, {203, 212, 1},
};

// A 64 × 32 canvas that the pictures are drawn on.
class Canvas {
public:
    // Points off the canvas are dropped, so the shapes below need no clipping of their own. Pixels
    // are stored row by row: (3, 2) is element 2 * 64 + 3 = 131.
    void dot(int x, int y) {
        if (x >= 0 && x < kWidth && y >= 0 && y < kHeight) {
            black_[static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)] = true;
        }
    }
    // Bresenham's line with both end points drawn. Thickness adds dots to the right only, so it
    // widens steep strokes but does not make a horizontal line taller.
    void line(int x0, int y0, int x1, int y1, int thickness = 1) {
        const int dx = std::abs(x1 - x0);
        const int dy = -std::abs(y1 - y0);
        const int sx = x0 < x1 ? 1 : -1;
        const int sy = y0 < y1 ? 1 : -1;
        int err = dx + dy;
        for (;;) {
            for (int t = 0; t < thickness; ++t) {
                dot(x0 + t, y0);
            }
            // Tested after drawing, so the last point is included and a line of zero length still
            // gives a dot.
            if (x0 == x1 && y0 == y1) {
                return;
            }
            // Taken once for both tests, so one pass can step in x and y together. For (18, 16) to
            // (27, 26), dx is 9, dy is -10 and err starts at -1; e2 is -2, both tests hold, and
            // the next point is (19, 17).
            const int e2 = 2 * err;
            if (e2 >= dy) {
                err += dy;
                x0 += sx;
            }
            if (e2 <= dx) {
                err += dx;
                y0 += sy;
            }
        }
    }
    // Corners are inclusive. Dashes are three dots on and three off, counted from the canvas
    // origin and not from the corner: with x0 = 12, columns 12 to 14 are drawn and 15 to 17 are
    // left out.
    void frame(int x0, int y0, int x1, int y1, bool dashed = false) {
        for (int x = x0; x <= x1; ++x) {
            if (!dashed || (x / 3) % 2 == 0) {
                dot(x, y0);
                dot(x, y1);
            }
        }
        for (int y = y0; y <= y1; ++y) {
            if (!dashed || (y / 3) % 2 == 0) {
                dot(x0, y);
                dot(x1, y);
            }
        }
    }
    void fill(int x0, int y0, int x1, int y1) {
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                dot(x, y);
            }
        }
    }
    // Keeps the dots whose squared distance lies above (r - 1)² and up to r², a ring about one dot
    // thick. For r = 3 that is 5 to 9: offset (2, 2) gives 8 and is drawn, (2, 0) gives 4 and is
    // not.
    void circle(int cx, int cy, int r) {
        for (int y = -r; y <= r; ++y) {
            for (int x = -r; x <= r; ++x) {
                const int d = x * x + y * y;
                if (d <= r * r && d > (r - 1) * (r - 1)) {
                    dot(cx + x, cy + y);
                }
            }
        }
    }

    // The picture as a bottom-up 1-bit BMP file whose index 0 is black.
    std::vector<unsigned char> bmp() const {
        // BMP rows must be a multiple of four bytes. 64 pixels make 8 bytes, so no padding is
        // written; another width could need some.
        constexpr std::uint32_t kRow = kWidth / 8;
        // File header, info header and two palette entries take 62 bytes; with 256 bytes of pixels
        // the file is 318 bytes long.
        constexpr std::uint32_t kPixels = 14 + 40 + 8;
        constexpr std::uint32_t kSize = kPixels + kRow * kHeight;
        std::vector<unsigned char> file(kSize, 0);
        // Writes the low byte first, as BMP requires, whatever the byte order of the host: 318
        // becomes 3E 01 00 00.
        const auto put32 = [&](std::size_t at, std::uint32_t v) {
            for (int i = 0; i < 4; ++i) {
                file[at + static_cast<std::size_t>(i)] = static_cast<unsigned char>(v >> (8 * i));
            }
        };
        file[0] = 'B';
        file[1] = 'M';
        put32(2, kSize);
        put32(10, kPixels);
        put32(14, 40);
        put32(18, kWidth);
        put32(22, kHeight);
        file[26] = 1;  // planes
        file[28] = 1;  // bits a pixel
        put32(34, kRow * kHeight);
        put32(46, 2);
        // Palette: black, then white.
        file[58] = file[59] = file[60] = 0xFF;
        for (int y = 0; y < kHeight; ++y) {
            // A positive height means the bottom row comes first: canvas row 31 starts at offset
            // 62 and row 0 at 310.
            const std::size_t row = kPixels + static_cast<std::size_t>(kHeight - 1 - y) * kRow;
            for (int x = 0; x < kWidth; ++x) {
                // A set bit selects white, so undrawn pixels set bits and drawn ones stay 0.
                if (!black_[static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)]) {
                    // The leftmost pixel is the highest bit: x = 10 lands in byte 1 as 0x20.
                    file[row + static_cast<std::size_t>(x / 8)] |=
                        static_cast<unsigned char>(0x80 >> (x % 8));
                }
            }
        }
        return file;
    }

private:
    std::array<bool, std::size_t{kWidth} * kHeight> black_{};
};

Canvas roundWithBars() {  // 165
    Canvas c;
    c.circle(32, 16, 14);
    c.fill(20, 6, 22, 8);
    c.line(24, 14, 40, 14);
    c.line(24, 18, 40, 18);
    return c;
}

Canvas frameWithStroke() {  // 166
    Canvas c;
    c.frame(12, 2, 52, 29, true);
    c.circle(17, 7, 3);
    c.line(22, 24, 44, 8, 3);
    return c;
}

Canvas frameWithStrokeEnd() {  // 167
    Canvas c;
    c.frame(12, 2, 52, 29, true);
    c.line(18, 6, 42, 22, 3);
    c.circle(46, 24, 3);
    return c;
}

Canvas checkMark() {  // 168
    Canvas c;
    c.line(18, 16, 27, 26, 3);
    c.line(27, 26, 46, 5, 3);
    return c;
}

Canvas warning() {  // 203
    Canvas c;
    c.line(32, 2, 14, 29);
    c.line(32, 2, 50, 29);
    c.line(14, 29, 50, 29);
    c.fill(31, 10, 33, 21);
    c.fill(31, 24, 33, 26);
    return c;
}

Canvas hourglass() {  // 209
    Canvas c;
    c.line(22, 2, 42, 2);
    c.line(22, 29, 42, 29);
    c.line(23, 3, 41, 28);
    c.line(41, 3, 23, 28);
    c.fill(28, 24, 36, 28);
    return c;
}

Canvas cup() {  // 211
    Canvas c;
    c.frame(24, 6, 40, 30);
    c.line(20, 1, 30, 12, 2);
    // Dots forming a triangle that widens downwards: one at row 14, two at row 17 (31 and 33), up
    // to seven at row 26 (26 to 38).
    for (int y = 14; y <= 26; y += 3) {
        for (int x = 32 - (y - 14) / 2; x <= 32 + (y - 14) / 2; x += 2) {
            c.dot(x, y);
        }
    }
    return c;
}

Canvas battery() {  // 212
    Canvas c;
    c.frame(10, 8, 50, 24);
    c.fill(51, 13, 54, 19);
    c.line(16, 16, 22, 16);
    c.line(19, 13, 19, 19);
    c.line(40, 16, 46, 16);
    return c;
}

Canvas pageTop() {  // 214
    Canvas c;
    c.line(14, 4, 50, 4);
    // The sides run to the last canvas row without a bottom edge; pageBottom likewise starts at
    // row 0 without a top edge. The two are used together in one table row.
    c.line(14, 4, 14, 31);
    c.line(50, 4, 50, 31);
    for (int y = 10; y <= 28; y += 6) {
        c.line(18, y, 36, y);
    }
    c.line(38, 14, 38, 26);
    c.line(38, 14, 46, 22);
    c.line(38, 26, 41, 23);
    c.line(46, 22, 42, 22);
    return c;
}

Canvas pageBottom() {  // 215
    Canvas c;
    c.line(14, 0, 14, 27);
    c.line(50, 0, 50, 27);
    c.line(14, 27, 50, 27);
    for (int y = 4; y <= 22; y += 6) {
        c.line(18, y, 46, y);
    }
    return c;
}

const std::map<unsigned, std::vector<unsigned char>>& pictures() {
    // Drawn and encoded once, on the first call. The map is never changed afterwards, so pointers
    // into its vectors stay good until the program's static objects are destroyed.
    static const std::map<unsigned, std::vector<unsigned char>> all = {
        {165, roundWithBars().bmp()},
        {166, frameWithStroke().bmp()},
        {167, frameWithStrokeEnd().bmp()},
        {168, checkMark().bmp()},
        {203, warning().bmp()},
        {209, hourglass().bmp()},
        {211, cup().bmp()},
        {212, battery().bmp()},
        {214, pageTop().bmp()},
        {215, pageBottom().bmp()},
    };
    return all;
}

}  // namespace

extern "C" const char* ZoqResourceString(unsigned id) {
    return zoq::platform::findResourceString(kStrings, id);
}

extern "C" int ZoqResourcePicture(unsigned id, const unsigned char** data, size_t* size) {
    const auto& all = pictures();
    const auto found = all.find(id);
    // On failure neither output is written. On success the bytes still belong to the map, and the
    // caller must not free them.
    if (found == all.end() || data == nullptr || size == nullptr) {
        return 0;
    }
    *data = found->second.data();
    *size = found->second.size();
    return 1;
}

// The language the pictures are for: English.
GLYPHON_RES_EXPORT std::uint16_t GetLanguage() {
    return 9;
}

GLYPHON_RES_EXPORT std::int32_t GetMessageCount() {
    return static_cast<std::int32_t>(kMessageCount);
}

GLYPHON_RES_EXPORT std::int32_t GetMessageID(std::uint32_t index, std::uint32_t variant) {
    // Both arguments are unsigned, so a negative number passed in turns large and is refused.
    // Index 5 with variant 2 gives 215; an index of 33 gives 0, the same answer as an entry
    // without a picture.
    if (index >= kMessageCount || variant >= kVariants) {
        return 0;
    }
    return kMessageTable[index][variant];
}
