#pragma once

namespace Lumora {

class PageSet;
class PageSize;

// Where the vector writers (PDF, PostScript) put an ink page. Ink coordinates
// are centimetres from the top left of the page, y growing downwards; the
// writers give them as device points (hundredths of a centimetre) and set a
// matrix that maps device points to the document's points (1/72 inch) with y
// turned upwards from the bottom of the output page.
class VectorPage {
public:
    static constexpr int pointsPerInch = 72;
    static constexpr int devicePointsPerInch = 254;
    static constexpr int devicePointsPerCentimetre = 100;
    static constexpr int letterWidthPoints = 612;
    static constexpr int letterHeightPoints = 792;
    static constexpr float deviceToPoints =
        static_cast<float>(pointsPerInch) / static_cast<float>(devicePointsPerInch);

    // A US Letter output page.
    static VectorPage letter();
    // An output page of the ink page's own size, so that no ink within the
    // page is cut off; a dimension that is not positive is taken from letter.
    static VectorPage forSize(const PageSize& size);
    // The widest and the highest of the pages' sizes; letter for no pages.
    static VectorPage largestOf(const PageSet& pages);

    // Device points of a centimetre value, cut toward zero or rounded half
    // up; values beyond int's range stop at its ends.
    static int cutDevicePoints(float centimetres);
    static int roundedDevicePoints(float centimetres);

    // The output page's size in whole points, at most 14400 (200 inches,
    // the largest page that document readers promise to show).
    int width() const { return width_; }
    int height() const { return height_; }
    // How far the device origin (the ink page's top left) lies above the
    // bottom of the output page, in points.
    float yShift() const { return static_cast<float>(height_); }

private:
    VectorPage(int width, int height) : width_(width), height_(height) {}

    int width_;
    int height_;
};

}  // namespace Lumora
