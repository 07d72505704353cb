#pragma once

#include <QImage>
#include <cstdint>
#include <memory>

#include "platform/ui/gdi/DC.h"

class QPainter;
class QWidget;

// The drawing surfaces of a view: an off-screen image the ink is drawn into,
// and the window it is copied to in one step, so the view never flickers.
// Each keeps its pen and brush and remakes them only when colour, width or
// style change.
class Canvas {
public:
    // A Windows colour reference: red in the low byte.
    using COLORREF = std::uint32_t;

    explicit Canvas(QWidget* window) : window_(window) {}
    virtual ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    QWidget* window() const { return window_; }
    // The context drawn into; null for a window canvas.
    zoq::platform::ui::DC* dc() const { return dc_.get(); }

    // Pen of that colour, width and style, and a solid brush of the colour.
    void SetPen(COLORREF color, int width, int style);
    COLORREF penColor() const { return penColor_; }
    int penWidth() const { return penWidth_; }
    void FillRect(const zoq::platform::ui::Rect& rect, COLORREF color);

    static QColor toColor(COLORREF color) {
        return {static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                static_cast<int>((color >> 16) & 0xFF)};
    }

protected:
    void applyPen();

    QWidget* window_;
    std::unique_ptr<zoq::platform::ui::DC> dc_;

private:
    COLORREF penColor_ = 0;
    int penWidth_ = 0;
    int penStyle_ = 0;
};

// The off-screen image (32-bit RGB) of one view.
class CanvasOSB : public Canvas {
public:
    explicit CanvasOSB(QWidget* window) : Canvas(window) {}
    ~CanvasOSB() override;

    // A new white image of cx × cy pixels in place of the old one; 0 when it
    // cannot be made (the canvas then has none), else 1.
    int SetSize(int cx, int cy);
    QImage* image() { return image_.isNull() ? nullptr : &image_; }

private:
    QImage image_;
};

// The window itself: only the target of CopyTo. Qt paints a widget only
// inside its paint event, so the copy happens there; outside one, the
// rectangle is marked for the next paint.
class CanvasGDI : public Canvas {
public:
    explicit CanvasGDI(QWidget* window) : Canvas(window) {}
    ~CanvasGDI() override;

    // The painter of the paint event under way, or null when it ends.
    void setPainter(QPainter* painter) { painter_ = painter; }
    // Copies exactly `rect` of `source` to the same place in the window.
    void CopyTo(CanvasOSB& source, const zoq::platform::ui::Rect& rect);

private:
    QPainter* painter_ = nullptr;
};
