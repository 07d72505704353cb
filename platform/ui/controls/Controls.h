#pragma once

#include <QListWidget>
#include <QRect>
#include <QSlider>
#include <set>
#include <string>
#include <string_view>

#include "platform/ui/framework/Window.h"
#include "platform/ui/gdi/DC.h"

// Small controls: a check-box list whose rows can be checked (0, 1, 2) and
// disabled, a slider with tick marks at free positions, and a rectangle
// tracker that draws a selection frame with handles, hit-tests it and follows
// the mouse while a drag moves or sizes it.
namespace zoq::platform::ui {

class CheckListBox : public QListWidget, public Window {
    ZOQ_UI_DECLARE_CLASS(CheckListBox)

public:
    CheckListBox();
    QWidget* widget() override { return this; }
    using Window::create;  // not QWidget::create

    int addString(std::string_view text);  // answers the new row
    void resetContent() { clear(); }
    int getCount() const { return count(); }
    std::string getText(int row) const;
    // 0 unchecked, 1 checked, 2 indeterminate; -1 for a bad row.
    void setCheck(int row, int state);
    int getCheck(int row) const;
    void enableRow(int row, bool enabled);
    bool isRowEnabled(int row) const;
};

class Slider : public QSlider, public Window {
    ZOQ_UI_DECLARE_CLASS(Slider)

public:
    Slider();
    QWidget* widget() override { return this; }
    using Window::create;  // not QWidget::create

    // Tick marks at positions of the slider's range; ends are always marked.
    void setTic(int position);
    void clearTics();
    const std::set<int>& tics() const { return tics_; }
    // The x (horizontal slider) or y of a position's tick in widget pixels.
    int ticPixel(int position) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::set<int> tics_;
};

class RectTracker {
public:
    enum : unsigned {
        solidLine = 1,
        dottedLine = 2,
        hatchedBorder = 4,
        resizeInside = 8,
        resizeOutside = 16,
        hatchInside = 32,
    };
    // Hit codes: corners and sides clockwise from the top-left, then inside.
    enum : int {
        hitNothing = -1,
        hitTopLeft = 0,
        hitTopRight = 1,
        hitBottomRight = 2,
        hitBottomLeft = 3,
        hitTop = 4,
        hitRight = 5,
        hitBottom = 6,
        hitLeft = 7,
        hitMiddle = 8,
    };

    RectTracker() = default;
    RectTracker(const Rect& rect, unsigned style) : m_rect(rect), m_nStyle(style) {}
    virtual ~RectTracker() = default;

    Rect m_rect;  // device pixels
    unsigned m_nStyle = 0;
    int m_nHandleSize = 7;

    void draw(DC& dc) const;
    int hitTest(QPoint point) const;
    // The rectangle with the handles when they lie outside it.
    Rect trueRect() const;

    // A drag: begin at a hit code, move, end. trackTo answers the new rectangle.
    bool beginTrack(int hit, QPoint point);
    Rect trackTo(QPoint point);
    bool endTrack(bool accept);
    bool tracking() const { return hit_ != hitNothing; }

    // Follows the mouse over `widget` from `point` until the left button is
    // released (a local loop with the mouse captured); Escape cancels. Answers
    // whether the rectangle changed.
    bool track(QWidget* widget, QPoint point);
    // A rubber band from `point`: the rectangle's far corner follows the
    // mouse, also above or left of the start, and comes out normalised.
    // Answers whether a non-empty rectangle came out.
    bool beginRubberBand(QPoint point);
    bool trackRubberBand(QWidget* widget, QPoint point);

    // Shows the rectangle after each step of a track (base: repaints the
    // widget, whose paint draws the tracker).
    virtual void drawTrackerRect(const Rect& rect, QWidget* widget);

protected:
    // Lets a subclass correct the rectangle while it moves (base: normalises).
    virtual void adjustRect(int hit, Rect& rect);
    virtual void onChangedRect(const Rect& oldRect);

private:
    Rect handleRect(int handle) const;
    // Runs the local loop of a track; false when Escape cancelled it.
    bool followMouse(QWidget* widget);
    int hit_ = hitNothing;
    QPoint start_;
    Rect startRect_;
};

}  // namespace zoq::platform::ui
