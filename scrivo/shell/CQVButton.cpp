/*
 * Paints an owner-drawn button in a flat or a raised style, with an optional bitmap and icon, and
 * tracks hovering and pressing. Mouse moves start a timer on flat buttons, and each tick compares
 * the cursor with the button's screen area to set the hover flag. Painting turns that flag and the
 * selected bit into one of three states, which a state lock can override. Return and Enter are
 * turned into a posted mouse click, so they take the same path as the mouse.
 */
#include "scrivo/shell/CQVButton.h"

#include <QCoreApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <memory>

#include "platform/ui/framework/Messages.h"
#include "platform/ui/gdi/FrameControl.h"
#include "platform/ui/gdi/SystemLook.h"

namespace ui = zoq::platform::ui;

// Without tracking, Qt sends move events only while a mouse button is held, and plain hovering
// would never start the timer.
CQVButton::CQVButton(QWidget* parent) : OwnerDrawButton(parent) {
    setMouseTracking(true);
}

// The timer's callback captures this, so it must not outlive the button.
CQVButton::~CQVButton() {
    ui::killTimer(this, kHoverTimer);
}

// A lock takes effect at the next paint. Unlocking keeps the stored state until DrawButton
// overwrites it with the state it is given.
void CQVButton::SetStateLock(bool locked, int state) {
    stateLocked_ = locked;
    if (locked) {
        storedState_ = state;
    }
}

void CQVButton::drawItem(ui::DC& dc, const ui::Rect& rect, unsigned state) {
    // Qt repaints a widget whenever it likes, so a repaint while the mouse
    // rests on a flat button keeps its hover border.
    const bool selected = (state & ui::ODS_SELECTED) != 0;
    // Pressed outranks hover: a selected button with the hover flag still set is drawn as Pressed.
    const int drawn = selected ? Pressed : hot_ ? Hot : Normal;
    const int level = dc.saveDC();
    DrawButton(dc, rect, drawn);
    dc.restoreDC(level);
}

// While locked, the caller's state is ignored; otherwise it is recorded, so storedState_ holds the
// state last drawn. The border comes last, because the background and bitmap fills would cover it.
void CQVButton::DrawButton(ui::DC& dc, const ui::Rect& rect, int state) {
    if (stateLocked_) {
        state = storedState_;
    } else {
        storedState_ = state;
    }
    dc.fillSolidRect(rect, background_.value_or(ui::sysColor(ui::COLOR_BTNFACE)));
    if (!bitmap().isNull()) {
        DrawBitmap(dc, rect, state == Pressed);
    }
    if (!icon().isNull()) {
        DrawIcon(dc, icon(), rect);
    }
    const QColor face = ui::sysColor(ui::COLOR_BTNFACE);
    const QColor shadow = ui::sysColor(ui::COLOR_BTNSHADOW);
    const QColor light = ui::sysColor(ui::COLOR_BTNHIGHLIGHT);
    if (flat_) {
        if (state == Pressed) {
            // Shadow at the top left and light at the bottom right look sunken; the Hot case swaps
            // them to look raised.
            ui::draw3dRect(dc, rect, shadow, light);
        } else if (state == Hot) {
            ui::draw3dRect(dc, rect, light, shadow);
        } else {
            // A border in the face colour hides the edge of a resting flat button. The focus
            // rectangle is drawn in this state only.
            ui::draw3dRect(dc, rect, face, face);
            if (hasFocus()) {
                ui::drawFocusRect(dc, rect);
            }
        }
        return;
    }
    const QColor dark = ui::sysColor(ui::COLOR_3DDKSHADOW);
    const bool down = state == Pressed;
    // Two nested edges give the raised look, the inner one a pixel further in, and pressing swaps
    // the colours of both. Hot looks the same as Normal in this style.
    ui::draw3dRect(dc, rect, down ? dark : light, down ? light : dark);
    ui::draw3dRect(dc, rect.inflated(-1, -1), down ? shadow : face, down ? face : shadow);
}

void CQVButton::DrawIcon(ui::DC& dc, const QIcon& icon, const ui::Rect& rect) {
    const QList<QSize> sizes = icon.availableSizes();
    // The first size the icon lists is used; an icon that lists none falls back to the system icon
    // size.
    const QSize size =
        sizes.isEmpty() ? QSize(ui::systemMetrics(ui::SM_CXICON), ui::systemMetrics(ui::SM_CYICON))
                        : sizes.front();
    const int cx = rect.left + rect.width() / 2;
    const int cy = rect.top + rect.height() / 2;
    // Centres the icon: 16 by 16 in an 80 by 24 button at the origin has its centre at (40, 12)
    // and is drawn at (32, 4).
    dc.drawImage(cx - size.width() / 2, cy - size.height() / 2,
                 icon.pixmap(size, isEnabled() ? QIcon::Normal : QIcon::Disabled).toImage());
}

// Draws the source_ part where it would lie if the whole picture were centred. For a 40 by 20
// picture in a 100 by 30 button at the origin, a part starting at (10, 5) lands at (40, 10).
void CQVButton::DrawBitmap(ui::DC& dc, const ui::Rect& rect, bool /*pressed*/) {
    dc.fillSolidRect(rect, ui::sysColor(ui::COLOR_BTNFACE));
    const QImage& picture = bitmap();
    // An empty source rectangle is stretched to the picture's size and stays so for later paints.
    if (source_.isEmpty()) {
        source_.right = source_.left + picture.width();
        source_.bottom = source_.top + picture.height();
    }
    // Where that part lies when the whole bitmap is centred.
    const int x = rect.left + (rect.width() - picture.width()) / 2 + source_.left;
    const int y = rect.top + (rect.height() - picture.height()) / 2 + source_.top;
    dc.drawImage(x, y, picture.copy(source_.left, source_.top, source_.width(), source_.height()));
}

QPoint CQVButton::CursorPos() const {
    return QCursor::pos();
}

void CQVButton::OnTimer(unsigned id) {
    if (id != kHoverTimer) {
        return;
    }
    const QRect window(mapToGlobal(QPoint(0, 0)), size());
    // A press ends hover tracking and drops the hover flag; the next mouse move on a flat button
    // starts the timer again.
    if (pressed_) {
        ui::killTimer(this, kHoverTimer);
        if (hot_) {
            hot_ = false;
            update();
        }
        return;
    }
    if (window.contains(CursorPos())) {
        // Repaints only when the flag changes, not on each tick.
        if (!hot_) {
            hot_ = true;
            repaint();
        }
    } else if (hot_) {
        hot_ = false;
        update();
    }
}

void CQVButton::mouseMoveEvent(QMouseEvent* event) {
    // Only the flat style draws Hot differently, so raised buttons need no timer.
    if (flat_) {
        ui::setTimer(this, kHoverTimer, kHoverPeriod, [this](unsigned id) { OnTimer(id); });
    }
    OwnerDrawButton::mouseMoveEvent(event);
}

void CQVButton::mousePressEvent(QMouseEvent* event) {
    // This flag is for OnTimer alone; the pressed look comes from the selected bit passed to
    // drawItem.
    if (event->button() == Qt::LeftButton) {
        pressed_ = true;
    }
    OwnerDrawButton::mousePressEvent(event);
}

void CQVButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        pressed_ = false;
    }
    OwnerDrawButton::mouseReleaseEvent(event);
}

// Returning true consumes the key. The click happens later, when the event loop delivers the two
// events in the order they were posted.
bool CQVButton::preTranslateKey(QKeyEvent& event) {
    if (event.type() != QEvent::KeyPress ||
        (event.key() != Qt::Key_Return && event.key() != Qt::Key_Enter)) {
        return OwnerDrawButton::preTranslateKey(event);
    }
    // A click at the client point (0, 0), as the mouse would make it.
    const QPointF origin(0, 0);
    const QPointF global = mapToGlobal(origin);
    // The event queue takes ownership of posted events.
    QCoreApplication::postEvent(
        this, std::make_unique<QMouseEvent>(QEvent::MouseButtonPress, origin, global,
                                            Qt::LeftButton, Qt::LeftButton, Qt::NoModifier)
                  .release());
    // The button list is empty here because the left button is no longer held once it is released.
    QCoreApplication::postEvent(
        this, std::make_unique<QMouseEvent>(QEvent::MouseButtonRelease, origin, global,
                                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier)
                  .release());
    return true;
}
