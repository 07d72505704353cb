/*
 * Draws the tool-bar pickers and passes the user's choices on to the frame that holds them. The
 * template keeps three flags, hot, pressed and held, which the mouse handlers and the hover timer
 * change and the drawing reads. A choice is first stored in the picker, then repainted, then
 * posted to the frame with the picker's control id. The colour picker also stays pressed while its
 * popup is open, until the closing notice clears it.
 */
#include "profile/inkpickers/CInkToolButtons.h"

#include <QCursor>
#include <QMouseEvent>
#include <QPalette>

#include "platform/ui/framework/CommonDialogs.h"
#include "platform/ui/framework/Frame.h"
#include "platform/ui/framework/Messages.h"

using zoq::platform::ui::DC;
using zoq::platform::ui::Rect;
namespace ui = zoq::platform::ui;

namespace {

// The drop-down triangle of the tool-bar pickers: 7 wide, 4 high.
void drawToolArrow(DC& dc, const Rect& rect) {
    // Each row loses a pixel at both ends: row 0 spans right - 8 to right - 1, 7 pixels, and row 3
    // spans right - 5 to right - 4, 1 pixel.
    const int y = rect.top + (rect.height() - 3) / 2;
    for (int row = 0; row < 4; ++row) {
        dc.fillSolidRect(Rect{rect.right - 8 + row, y + row, rect.right - 1 - row, y + row + 1},
                         Qt::black);
    }
}

void drawToolSeparator(DC& dc, const Rect& rect, const QPalette& colors) {
    dc.fillSolidRect(Rect{rect.right - 11, rect.top, rect.right - 10, rect.bottom},
                     colors.dark().color());
    dc.fillSolidRect(Rect{rect.right - 10, rect.top, rect.right - 9, rect.bottom},
                     colors.light().color());
}

// The tool pickers' swatch, shrunk to the bar's height.
Rect toolSwatch(const Rect& rect, int barHeight) {
    // The 13 pixels kept free on the right hold the arrow and the separator, whose leftmost column
    // is right - 11.
    Rect swatch{rect.left + 2, rect.top + 2, rect.right - 13, rect.bottom - 2};
    swatch = swatch.inflated(-1, 0);
    if (barHeight < swatch.height()) {
        const int shift = (swatch.height() - barHeight) / 2 + 1;
        swatch = swatch.inflated(0, -shift);
    }
    return swatch;
}

// The bottom and right lines are drawn last, so the top-right and bottom-left corners take the
// bottomRight colour.
void drawEdge(DC& dc, const Rect& rect, QColor topLeft, QColor bottomRight) {
    dc.fillSolidRect(Rect{rect.left, rect.top, rect.right, rect.top + 1}, topLeft);
    dc.fillSolidRect(Rect{rect.left, rect.top, rect.left + 1, rect.bottom}, topLeft);
    dc.fillSolidRect(Rect{rect.left, rect.bottom - 1, rect.right, rect.bottom}, bottomRight);
    dc.fillSolidRect(Rect{rect.right - 1, rect.top, rect.right, rect.bottom}, bottomRight);
}

// The frame a picker tells of its choices: the document window whose tool bar
// holds it, else the top-level window.
QWidget* ownerFrame(QWidget* button) {
    for (QWidget* w = button->parentWidget(); w != nullptr; w = w->parentWidget()) {
        if (dynamic_cast<ui::ChildFrame*>(w) != nullptr) {
            return w;
        }
    }
    // For a picker without a parent this is the picker itself, which is why callers compare the
    // result with this before posting.
    return button->window();
}

}  // namespace

template <class Button>
Rect CToolWndBtn<Button>::drawFrame(DC& dc, const Rect& rect, unsigned state) {
    const QPalette& colors = this->palette();
    dc.fillSolidRect(rect, colors.button().color());
    // Either source counts: the state passed in for this drawing, or pressed_, which outlasts the
    // click while a popup is open. Pressed wins over hot.
    const bool pressed = (state & ui::ODS_SELECTED) != 0 || pressed_;
    if (pressed) {
        drawEdge(dc, rect, colors.dark().color(), colors.light().color());
        // The face moves one pixel right and down, so all that is drawn in it shifts with the
        // press.
        return rect.inflated(-1, -1).offset(1, 1);
    }
    if (hot_) {
        drawEdge(dc, rect, colors.light().color(), colors.dark().color());
    }
    return rect.inflated(-1, -1);
}

template <class Button>
void CToolWndBtn<Button>::mouseMoveEvent(QMouseEvent* event) {
    // While the button is held, moves start no hover check, so the hot state stays as it was.
    if (!held_) {
        ui::setTimer(this, hoverTimer, hoverMilliseconds, [this](unsigned) { onHoverTimer(); });
    }
    Button::mouseMoveEvent(event);
}

template <class Button>
void CToolWndBtn<Button>::onHoverTimer() {
    // Each check runs once; the next mouse move starts another. The cursor is read now and not
    // taken from the move, so a check that fires after the pointer has left clears the hot state.
    ui::killTimer(this, hoverTimer);
    const bool inside = this->rect().contains(this->mapFromGlobal(QCursor::pos()));
    if (inside != hot_) {
        hot_ = inside;
        this->update();
    }
}

template <class Button>
void CToolWndBtn<Button>::mousePressEvent(QMouseEvent* event) {
    held_ = true;
    Button::mousePressEvent(event);
}

template <class Button>
void CToolWndBtn<Button>::mouseReleaseEvent(QMouseEvent* event) {
    // Both flags are cleared before the base handler runs, because that handler can open the
    // popup.
    hot_ = false;
    held_ = false;
    Button::mouseReleaseEvent(event);
}

// The member bodies are only in this source file, so a picker built on another button class needs
// its own instantiation here to link.
template class CToolWndBtn<CInkWidthButton>;
template class CToolWndBtn<CInkColorButton>;

// --- CInkWidthToolBtn -------------------------------------------------------

CInkWidthToolBtn::CInkWidthToolBtn(QWidget* parent) : CToolWndBtn(parent) {
    SetInkWidth(1);
}

void CInkWidthToolBtn::drawItem(DC& dc, const Rect& rect, unsigned state) {
    const Rect face = drawFrame(dc, rect, state);
    drawToolArrow(dc, face);
    if (IsHot() || IsPressed()) {
        drawToolSeparator(dc, face, palette());
    }
    dc.fillSolidRect(toolSwatch(face, GetInkWidth()), inkColorToQColor(GetColor()));
}

void CInkWidthToolBtn::OnWidthCommand(unsigned id) {
    // The base stores the new width first, so the message below carries it: command 3906 posts
    // width 7. The old width is not compared, so choosing the same width again posts again.
    CToolWndBtn::OnWidthCommand(id);
    repaint();
    if (QWidget* frame = ownerFrame(this); frame != nullptr && frame != this) {
        ui::postMessage(frame, ui::registerMessage(widthChangedMessage),
                        static_cast<std::uintptr_t>(controlId()), GetInkWidth());
    }
}

// --- CInkColorToolBtn -------------------------------------------------------

CInkColorToolBtn::CInkColorToolBtn(QWidget* parent) : CToolWndBtn(parent) {
    // This number serves both ways: received here it sets the picker's colour from lParam and
    // ignores wParam; posted to the frame it carries the control id in wParam.
    ui::onMessage(this, ui::windowMessage(colorChosenMessage),
                  [this](std::uintptr_t, std::intptr_t color) {
                      return OnColorChosen(static_cast<unsigned long>(color));
                  });
    ui::onMessage(this, ui::windowMessage(colorDialogMessage),
                  [this](std::uintptr_t, std::intptr_t) { return OnColorDialog(); });
    // Answers the message that CInkPopupColorWell posts on closing, and leaves the same state as
    // onPopupClosed.
    ui::onMessage(this, ui::registerMessage(CInkPopupColorWell::destroyMessage),
                  [this](std::uintptr_t, std::intptr_t) {
                      setPressed(false);
                      setHeld(false);
                      return std::intptr_t{0};
                  });
}

void CInkColorToolBtn::drawItem(DC& dc, const Rect& rect, unsigned state) {
    const Rect face = drawFrame(dc, rect, state);
    drawToolArrow(dc, face);
    if (IsHot() || IsPressed()) {
        drawToolSeparator(dc, face, palette());
    }
    // The face is taller than the swatch cut from it, so the swatch is not shrunk here. The
    // smaller fill on top leaves a black border one pixel wide.
    const Rect swatch = toolSwatch(face, face.height());
    dc.fillSolidRect(swatch, Qt::black);
    dc.fillSolidRect(swatch.inflated(-1, -1), color());
}

// Message 1125, the colour dialog and the popup's own choice all end here, so each of them updates
// the picker and tells the frame in the same way.
std::intptr_t CInkColorToolBtn::OnColorChosen(unsigned long color) {
    SetColor(color);
    repaint();
    if (QWidget* frame = ownerFrame(this); frame != nullptr && frame != this) {
        ui::postMessage(frame, ui::windowMessage(colorChosenMessage),
                        static_cast<std::uintptr_t>(controlId()),
                        static_cast<std::intptr_t>(color));
    }
    return 0;
}

std::intptr_t CInkColorToolBtn::OnColorDialog() {
    // A cancelled dialog gives no value, so the colour stays and nothing is posted.
    if (std::optional<QColor> chosen = ui::colorDialog(color(), this)) {
        OnColorChosen(inkColorFromQColor(*chosen));
    }
    return 0;
}

void CInkColorToolBtn::onPopupClosed() {
    setPressed(false);
    setHeld(false);
}

void CInkColorToolBtn::mouseReleaseEvent(QMouseEvent* event) {
    // The base call must come first: the popup's visibility means something only after the release
    // has been handled.
    CToolWndBtn::mouseReleaseEvent(event);
    // The release opened the popup well: drawn pressed while it is open.
    if (popup() != nullptr && popup()->isVisible()) {
        setPressed(true);
    }
}
