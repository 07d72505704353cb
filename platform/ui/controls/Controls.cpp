/*
 * Implements a check-box list, a slider with free tick marks and a rectangle tracker. The list and
 * slider build on Qt widgets, while the tracker is a plain object that works on its own rectangle.
 * A drag runs through beginTrack, trackTo and endTrack, which share the hit code, start point and
 * start rectangle. The modal calls track and trackRubberBand drive these same steps from a local
 * event loop, with an event filter passing on the mouse.
 */
#include "platform/ui/controls/Controls.h"

#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionSlider>

#include "platform/ui/framework/Messages.h"

namespace zoq::platform::ui {

ZOQ_UI_IMPLEMENT_CREATABLE(CheckListBox, Window)
ZOQ_UI_IMPLEMENT_CREATABLE(Slider, Window)

// --- CheckListBox ---------------------------------------------------------

CheckListBox::CheckListBox() = default;

int CheckListBox::addString(std::string_view text) {
    auto* item = new QListWidgetItem(
        QString::fromUtf8(text.data(), qsizetype(text.size())));  // the list owns it
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    // Setting a state is what makes the view draw a check box, so it is done even for the
    // unchecked start.
    item->setCheckState(Qt::Unchecked);
    addItem(item);
    return count() - 1;
}

std::string CheckListBox::getText(int row) const {
    const QListWidgetItem* it = item(row);
    return it != nullptr ? it->text().toStdString() : std::string();
}

// States other than 1 and 2 uncheck the row, and a bad row is ignored.
void CheckListBox::setCheck(int row, int state) {
    QListWidgetItem* it = item(row);
    if (it == nullptr) {
        return;
    }
    if (state == 2) {
        // The flag is added the first time a row becomes indeterminate and stays set afterwards.
        it->setFlags(it->flags() | Qt::ItemIsAutoTristate);
    }
    it->setCheckState(state == 1 ? Qt::Checked : state == 2 ? Qt::PartiallyChecked : Qt::Unchecked);
}

int CheckListBox::getCheck(int row) const {
    const QListWidgetItem* it = item(row);
    if (it == nullptr) {
        return -1;
    }
    switch (it->checkState()) {
        case Qt::Checked:
            return 1;
        case Qt::PartiallyChecked:
            return 2;
        default:
            return 0;
    }
}

// Changes the enabled flag alone, so a disabled row keeps its check state.
void CheckListBox::enableRow(int row, bool enabled) {
    if (QListWidgetItem* it = item(row)) {
        it->setFlags(enabled ? it->flags() | Qt::ItemIsEnabled : it->flags() & ~Qt::ItemIsEnabled);
    }
}

bool CheckListBox::isRowEnabled(int row) const {
    const QListWidgetItem* it = item(row);
    return it != nullptr && (it->flags() & Qt::ItemIsEnabled) != 0;
}

// --- Slider ---------------------------------------------------------------

Slider::Slider() : QSlider(Qt::Horizontal) {
    // Qt's own evenly spaced ticks are off; paintEvent draws the marks instead.
    setTickPosition(QSlider::NoTicks);
}

void Slider::setTic(int position) {
    tics_.insert(position);
    update();
}

void Slider::clearTics() {
    tics_.clear();
    update();
}

// The handle's centre travels the widget's length less one handle, so a tick is placed where that
// centre would be. With a width of 200, a handle of 10 and a range of 0 to 100, position 50 gives
// 5 + 95 = 100.
int Slider::ticPixel(int position) const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect handle =
        style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    const bool horizontal = orientation() == Qt::Horizontal;
    const int handleLength = horizontal ? handle.width() : handle.height();
    const int span = (horizontal ? width() : height()) - handleLength;
    return handleLength / 2 + QStyle::sliderPositionFromValue(minimum(), maximum(), position, span,
                                                              invertedAppearance());
}

void Slider::paintEvent(QPaintEvent* event) {
    QSlider::paintEvent(event);
    QPainter painter(this);
    painter.setPen(palette().windowText().color());
    // The ends go into a copy, so they follow later range changes and tics() answers only what
    // setTic added; the set also draws a tick at an end just once.
    std::set<int> marks = tics_;
    marks.insert(minimum());
    marks.insert(maximum());
    for (int position : marks) {
        const int p = ticPixel(position);
        if (orientation() == Qt::Horizontal) {
            painter.drawLine(p, height() - 4, p, height() - 1);
        } else {
            painter.drawLine(width() - 4, p, width() - 1, p);
        }
    }
}

// --- RectTracker ----------------------------------------------------------

Rect RectTracker::handleRect(int handle) const {
    // Works on the normalised rectangle, as a subclass's adjustRect may leave the edges swapped.
    // For the rectangle 10,10 to 50,30 and size 7, the top-left handle is 3,3 to 10,10 outside or
    // 10,10 to 17,17 inside.
    const Rect r = m_rect.normalized();
    const int size = m_nHandleSize;
    const bool outside = (m_nStyle & resizeOutside) != 0;
    const int cx = (r.left + r.right) / 2;
    const int cy = (r.top + r.bottom) / 2;
    QPoint corner;
    switch (handle) {
        case hitTopLeft:
            corner = {r.left, r.top};
            break;
        case hitTopRight:
            corner = {r.right, r.top};
            break;
        case hitBottomRight:
            corner = {r.right, r.bottom};
            break;
        case hitBottomLeft:
            corner = {r.left, r.bottom};
            break;
        case hitTop:
            corner = {cx, r.top};
            break;
        case hitRight:
            corner = {r.right, cy};
            break;
        case hitBottom:
            corner = {cx, r.bottom};
            break;
        default:
            corner = {r.left, cy};
            break;
    }
    // Outside handles sit beyond the edge they belong to, inside ones within it.
    int x = corner.x() - size / 2;
    int y = corner.y() - size / 2;
    const bool atLeft = corner.x() == r.left;
    const bool atRight = corner.x() == r.right;
    const bool atTop = corner.y() == r.top;
    const bool atBottom = corner.y() == r.bottom;
    if (atLeft) {
        x = outside ? r.left - size : r.left;
    } else if (atRight) {
        x = outside ? r.right : r.right - size;
    }
    if (atTop) {
        y = outside ? r.top - size : r.top;
    } else if (atBottom) {
        y = outside ? r.bottom : r.bottom - size;
    }
    return {x, y, x + size, y + size};
}

// Grows by one handle size on each side, the area to repaint when outside handles are shown.
Rect RectTracker::trueRect() const {
    const Rect r = m_rect.normalized();
    if ((m_nStyle & resizeOutside) != 0) {
        return r.inflated(m_nHandleSize, m_nHandleSize);
    }
    return r;
}

void RectTracker::draw(DC& dc) const {
    const Rect r = m_rect.normalized();
    // The caller's mapping is set aside because m_rect is in device pixels; restoreDC puts it back
    // with the pen and brush.
    const int saved = dc.saveDC();
    dc.setMapMode(MM_TEXT);
    dc.setViewportOrg(0, 0);
    dc.setWindowOrg(0, 0);
    if ((m_nStyle & (solidLine | dottedLine)) != 0) {
        dc.selectPen({(m_nStyle & dottedLine) != 0 ? PS_DOT : PS_SOLID, 0, Qt::black});
        dc.selectStockObject(NULL_BRUSH);
        dc.rectangle(r);
    }
    if ((m_nStyle & hatchedBorder) != 0) {
        dc.frameRect(r.inflated(3, 3), Brush{false, Qt::darkGray});
    }
    // Handles come last so that they lie over the outline and the border.
    if ((m_nStyle & (resizeInside | resizeOutside)) != 0) {
        for (int handle = hitTopLeft; handle <= hitLeft; ++handle) {
            dc.fillSolidRect(handleRect(handle), Qt::black);
        }
    }
    dc.restoreDC(saved);
}

// Handles are tested before the inside, and corners (0 to 3) before sides (4 to 7), so a corner
// wins where handles overlap on a small rectangle.
int RectTracker::hitTest(QPoint point) const {
    if ((m_nStyle & (resizeInside | resizeOutside)) != 0) {
        for (int handle = hitTopLeft; handle <= hitLeft; ++handle) {
            if (handleRect(handle).contains(point)) {
                return handle;
            }
        }
    }
    return m_rect.normalized().contains(point) ? hitMiddle : hitNothing;
}

bool RectTracker::beginTrack(int hit, QPoint point) {
    if (hit == hitNothing) {
        return false;
    }
    hit_ = hit;
    start_ = point;
    startRect_ = m_rect;
    return true;
}

// Each step starts from the rectangle at the start of the drag, not from the last one, so
// corrections by adjustRect do not add up. With edges 10 to 50 and the right side hit, a move of
// 20 gives 10 to 70 however many steps led there. Outside a drag it answers the rectangle
// unchanged.
Rect RectTracker::trackTo(QPoint point) {
    if (hit_ == hitNothing) {
        return m_rect;
    }
    const QPoint d = point - start_;
    Rect r = startRect_;
    // A corner sets two of these flags and so moves two edges; a side sets one.
    const bool left = hit_ == hitTopLeft || hit_ == hitBottomLeft || hit_ == hitLeft;
    const bool right = hit_ == hitTopRight || hit_ == hitBottomRight || hit_ == hitRight;
    const bool top = hit_ == hitTopLeft || hit_ == hitTopRight || hit_ == hitTop;
    const bool bottom = hit_ == hitBottomLeft || hit_ == hitBottomRight || hit_ == hitBottom;
    if (hit_ == hitMiddle) {
        r = r.offset(d.x(), d.y());
    } else {
        r.left += left ? d.x() : 0;
        r.right += right ? d.x() : 0;
        r.top += top ? d.y() : 0;
        r.bottom += bottom ? d.y() : 0;
    }
    adjustRect(hit_, r);
    m_rect = r;
    return m_rect;
}

bool RectTracker::endTrack(bool accept) {
    if (hit_ == hitNothing) {
        return false;
    }
    // Cleared before the hook runs, so onChangedRect sees tracking() as false and may begin
    // another drag.
    hit_ = hitNothing;
    if (!accept) {
        m_rect = startRect_;
        return false;
    }
    // A drag that ends where it began calls no hook and counts as no change.
    if (m_rect == startRect_) {
        return false;
    }
    // The hook gets the old rectangle; the new one is already in m_rect.
    onChangedRect(startRect_);
    return true;
}

// Dragging an edge past its opposite swaps them: 10 to 50 with the right side moved by -60 becomes
// -10 to 10.
void RectTracker::adjustRect(int, Rect& rect) {
    rect = rect.normalized();
}
void RectTracker::onChangedRect(const Rect&) {}

namespace {
// Feeds the mouse over one widget to a tracker until the button comes up.
class TrackFilter : public QObject {
public:
    TrackFilter(RectTracker& tracker, QEventLoop& loop, QWidget* widget)
        : tracker_(tracker), loop_(loop), widget_(widget) {}
    // Set by the button release alone, so leaving the loop by Escape reads as cancelled.
    bool accepted = false;

    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
            case QEvent::MouseMove:
                tracker_.trackTo(static_cast<QMouseEvent*>(event)->position().toPoint());
                tracker_.drawTrackerRect(tracker_.m_rect, widget_);
                // Answering true keeps the event from the widget, whose own mouse handling would
                // otherwise run during the drag.
                return true;
            case QEvent::MouseButtonRelease:
                // The release position counts as a last move, since no move event need have come
                // for it.
                tracker_.trackTo(static_cast<QMouseEvent*>(event)->position().toPoint());
                accepted = true;
                loop_.quit();
                return true;
            case QEvent::KeyPress:
                if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
                    loop_.quit();
                }
                // Other keys are swallowed as well, so they do not act on the widget in mid-drag.
                return true;
            default:
                return false;
        }
    }

private:
    RectTracker& tracker_;
    QEventLoop& loop_;
    QWidget* widget_;
};
}  // namespace

bool RectTracker::track(QWidget* widget, QPoint point) {
    if (!beginTrack(hitTest(point), point)) {
        return false;
    }
    return endTrack(followMouse(widget));
}

// Starts from a rectangle without extent whose bottom-right corner is the moving one; adjustRect
// lets it cross the start point.
bool RectTracker::beginRubberBand(QPoint point) {
    m_rect = {point.x(), point.y(), point.x(), point.y()};
    return beginTrack(hitBottomRight, point);
}

bool RectTracker::trackRubberBand(QWidget* widget, QPoint point) {
    beginRubberBand(point);
    const bool accepted = followMouse(widget);
    // endTrack stands first so that the drag is closed in every case. A plain click leaves the
    // rectangle unchanged and answers false; a purely horizontal drag changes it but leaves it
    // without height, which the second test catches.
    return endTrack(accepted) && !m_rect.normalized().isEmpty();
}

// The filter and loop live on this stack frame, so the call returns only after the drag is over.
// The filter is in place before the mouse is captured, so no captured event slips past it.
bool RectTracker::followMouse(QWidget* widget) {
    QEventLoop loop;
    TrackFilter filter(*this, loop, widget);
    widget->installEventFilter(&filter);
    setCapture(widget);
    loop.exec();
    releaseCapture();
    widget->removeEventFilter(&filter);
    // Shows the state after the last step, which the release handler does not draw. After Escape
    // the base's update() only schedules a paint, by which time endTrack has put the old rectangle
    // back.
    drawTrackerRect(m_rect, widget);
    return filter.accepted;
}

void RectTracker::drawTrackerRect(const Rect&, QWidget* widget) {
    if (widget != nullptr) {
        widget->update();
    }
}

}  // namespace zoq::platform::ui
