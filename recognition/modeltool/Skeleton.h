#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zoq::modeltool {

// A two-level image, row by row from the top; anything outside is unset.
class Bitmap {
public:
    Bitmap(int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }
    bool at(int x, int y) const {
        return x >= 0 && y >= 0 && x < width_ && y < height_ &&
               bits_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                     static_cast<std::size_t>(x)] != 0;
    }
    void set(int x, int y, bool on);
    std::size_t count() const;

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<uint8_t> bits_;
};

// Thins the shapes of `image` to lines one pixel wide along their centres
// (Zhang and Suen's two sub-iterations), keeping each shape's connections.
void thin(Bitmap& image);

struct PixelPoint {
    double x = 0.0;
    double y = 0.0;
};

// The lines of a thinned image as pen strokes, in pixel units, in the order
// and direction a writer draws them: branches shorter than `spur` pixels at
// a line's end dropped (the thinning's stubs at corners and serif ends),
// the branches then joined into as few strokes as the shape allows, going
// straight on at a crossing; each stroke drawn down when it runs mostly
// down, to the right otherwise, a closed loop from its top anticlockwise;
// the strokes ordered top-left first, small marks (dots) last.
std::vector<std::vector<PixelPoint>> traceStrokes(const Bitmap& skeleton, double spur);

// `stroke` with every point dropped that lies within `tolerance` of the
// line through the points kept on either side (Douglas and Peucker).
std::vector<PixelPoint> simplifyStroke(const std::vector<PixelPoint>& stroke, double tolerance);

}  // namespace zoq::modeltool
