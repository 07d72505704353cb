#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPoint>
#include <QSize>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

class QPainter;
class QPaintDevice;

// A device context over QPainter that keeps GDI's drawing model, because the
// drawing code computes its coordinates for it: mapping modes with window and
// viewport extents and origins, logical/device conversion with rounding,
// lines that leave out their end point, pen widths scaled by the mapping
// (0 is one pixel), the null pen and its smaller rectangles, stock objects,
// DrawText flags, SaveDC/RestoreDC and clip boxes in logical units. It draws
// into a QImage, with anti-aliasing off, so pixels can be read back.
namespace zoq::platform::ui {

// A GDI rectangle: right and bottom are exclusive.
struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool isEmpty() const { return right <= left || bottom <= top; }
    Rect normalized() const;
    Rect intersected(const Rect& other) const;  // empty (all 0) when apart
    bool intersects(const Rect& other) const { return !intersected(other).isEmpty(); }
    Rect inflated(int dx, int dy) const { return {left - dx, top - dy, right + dx, bottom + dy}; }
    Rect offset(int dx, int dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
    bool contains(QPoint p) const {
        return p.x() >= left && p.x() < right && p.y() >= top && p.y() < bottom;
    }
    bool operator==(const Rect&) const = default;
};

enum : int { MM_TEXT = 1, MM_ANISOTROPIC = 8 };
enum : int { TRANSPARENT = 1, OPAQUE = 2 };
enum : int { PS_SOLID = 0, PS_DASH = 1, PS_DOT = 2, PS_NULL = 5 };
enum : int {
    WHITE_BRUSH = 0,
    BLACK_BRUSH = 4,
    NULL_BRUSH = 5,
    WHITE_PEN = 6,
    BLACK_PEN = 7,
    NULL_PEN = 8,
};
enum : unsigned {
    DT_TOP = 0x0,
    DT_LEFT = 0x0,
    DT_CENTER = 0x1,
    DT_RIGHT = 0x2,
    DT_VCENTER = 0x4,
    DT_BOTTOM = 0x8,
    DT_WORDBREAK = 0x10,
    DT_SINGLELINE = 0x20,
    DT_EXPANDTABS = 0x40,
    DT_NOCLIP = 0x100,
    DT_CALCRECT = 0x400,
    DT_NOPREFIX = 0x800,
    DT_END_ELLIPSIS = 0x8000,
};
enum : int {
    HORZRES = 8,
    VERTRES = 10,
    BITSPIXEL = 12,
    PLANES = 14,
    RASTERCAPS = 38,
    LOGPIXELSX = 88,
    LOGPIXELSY = 90,
    PHYSICALOFFSETX = 112,
    PHYSICALOFFSETY = 113,
};
enum : int { RC_PALETTE = 0x100 };
enum class Rop { SrcCopy, SrcInvert, SrcPaint, SrcAnd };

struct Pen {
    int style = PS_SOLID;
    int width = 0;  // logical units; 0 is always one device pixel
    QColor color = Qt::black;
};

struct Brush {
    bool null = false;
    QColor color = Qt::white;
};

struct Font {
    QString family;    // empty: the application's font family
    int height = -13;  // logical units; negative: character height
    int weight = 400;
    bool italic = false;
    bool underline = false;
};

class DC {
public:
    // Draws into `target`; the image must outlive the DC. Tests fix DPI at 96.
    explicit DC(QImage& target, int dpiX = 96, int dpiY = 96);
    // Draws on a printer page: `printable` pixels at `dpi`, whose corner lies
    // `physicalOffset` pixels from the paper's.
    DC(QPaintDevice& printer, QSize printable, int dpi, QPoint physicalOffset);
    ~DC();
    DC(const DC&) = delete;
    DC& operator=(const DC&) = delete;

    // The image drawn into; null on a printer.
    QImage* image() { return image_; }
    bool isPrinting() const { return image_ == nullptr; }

    // Mapping. In MM_TEXT extents are 1:1 and setting them is ignored.
    int setMapMode(int mode);
    int mapMode() const { return state_.mapMode; }
    QSize setWindowExt(int cx, int cy);
    QSize setViewportExt(int cx, int cy);
    QPoint setWindowOrg(int x, int y);
    QPoint setViewportOrg(int x, int y);
    QPoint offsetViewportOrg(int dx, int dy);
    QSize windowExt() const;
    QSize viewportExt() const;
    QPoint windowOrg() const { return state_.windowOrg; }
    QPoint viewportOrg() const { return state_.viewportOrg; }

    QPoint lpToDp(QPoint p) const;
    QPoint dpToLp(QPoint p) const;
    Rect lpToDp(const Rect& r) const;
    Rect dpToLp(const Rect& r) const;
    QSize lpToDpSize(QSize s) const;  // extents only, signs kept
    QSize dpToLpSize(QSize s) const;

    // State.
    int saveDC();                    // answers the saved level (1 for the first)
    bool restoreDC(int level = -1);  // -1: the last saved state
    Pen selectPen(const Pen& pen);   // answers the previous one
    Brush selectBrush(const Brush& brush);
    Font selectFont(const Font& font);
    void selectStockObject(int object);
    const Pen& pen() const { return state_.pen; }
    const Brush& brush() const { return state_.brush; }
    const Font& font() const { return state_.font; }
    QColor setTextColor(QColor color);
    QColor setBkColor(QColor color);
    int setBkMode(int mode);

    // Clipping in logical units.
    Rect clipBox() const;
    void intersectClipRect(const Rect& r);

    int deviceCaps(int index) const;

    // Drawing, in logical units.
    QPoint moveTo(int x, int y);
    QPoint currentPosition() const { return position_; }
    void lineTo(int x, int y);                      // leaves out the end point
    void polyline(std::span<const QPoint> points);  // leaves out the last point
    void polyBezier(std::span<const QPoint> points);
    void rectangle(const Rect& r);  // null pen: one pixel less right and bottom
    void ellipse(const Rect& r);
    void fillRect(const Rect& r, const Brush& brush);
    void fillSolidRect(const Rect& r, QColor color) { fillRect(r, Brush{false, color}); }
    void frameRect(const Rect& r, const Brush& brush);
    void invertRect(const Rect& r);
    // Blends `color` over `r` at the constant opacity `alpha` (0 to 255), as
    // AlphaBlend does with a solid source and no per-pixel alpha: every
    // channel becomes dst + (src - dst) * alpha / 255.
    void alphaBlend(const Rect& r, QColor color, int alpha);
    void setPixel(int x, int y, QColor color);
    QColor getPixel(int x, int y) const;
    // Answers the text's height in logical units; DT_CALCRECT only measures,
    // setting the rectangle's right and bottom.
    int drawText(std::string_view text, Rect& rect, unsigned format);
    void textOut(int x, int y, std::string_view text);
    QSize textExtent(std::string_view text) const;  // logical units
    // Copies a w × h block of `source` (device pixels of its image) to (x, y).
    void bitBlt(int x, int y, int w, int h, const DC& source, int sx, int sy, Rop rop);
    void drawImage(int x, int y, const QImage& image);

private:
    struct State {
        int mapMode = MM_TEXT;
        QSize windowExt{1, 1};
        QSize viewportExt{1, 1};
        QPoint windowOrg{0, 0};
        QPoint viewportOrg{0, 0};
        Pen pen;
        Brush brush;
        Font font;
        QColor textColor = Qt::black;
        QColor bkColor = Qt::white;
        int bkMode = OPAQUE;
        std::optional<QRect> clip;  // device pixels
    };

    int devicePenWidth() const;
    QFont deviceFont() const;
    void applyClip();
    void strokeCosmetic(QPoint from, QPoint to);
    double scaleX() const;
    double scaleY() const;

    QImage* image_ = nullptr;
    std::unique_ptr<QPainter> painter_;
    QRect deviceRect_;
    int dpiX_;
    int dpiY_;
    QPoint physicalOffset_;
    State state_;
    std::vector<State> saved_;
    QPoint position_{0, 0};
};

}  // namespace zoq::platform::ui
