#pragma once

#include <QColor>

#include "profile/inkpickers/CInkButton.h"
#include "profile/inkpickers/CInkColorButton.h"

class QEnterEvent;
class QMouseEvent;

// A picker hosted on a tool bar: drawn flat until the mouse is over it (hot)
// or it is pressed, with hover tracked by a short timer.
template <class Button>
class CToolWndBtn : public Button {
public:
    static constexpr unsigned hoverTimer = 3456;
    static constexpr int hoverMilliseconds = 100;

    explicit CToolWndBtn(QWidget* parent = nullptr) : Button(parent) {
        this->setMouseTracking(true);
    }

    bool IsHot() const { return hot_; }
    bool IsPressed() const { return pressed_; }
    bool IsHeld() const { return held_; }

protected:
    // The frame: flat, sunken when pressed, raised when hot; answers the face
    // rectangle inside it.
    zoq::platform::ui::Rect drawFrame(zoq::platform::ui::DC& dc,
                                      const zoq::platform::ui::Rect& rect, unsigned state);
    void setPressed(bool pressed) {
        pressed_ = pressed;
        this->update();
    }
    void setHeld(bool held) { held_ = held; }

    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void onHoverTimer();

    bool hot_ = false;
    bool pressed_ = false;
    bool held_ = false;
};

// The tool-bar width picker: every width chosen is posted once to the frame
// as "INK_WELL_WIDTH_CHANGED" (wParam the control id, lParam the width).
class CInkWidthToolBtn : public CToolWndBtn<CInkWidthButton> {
public:
    static constexpr const char* widthChangedMessage = "INK_WELL_WIDTH_CHANGED";

    explicit CInkWidthToolBtn(QWidget* parent = nullptr);
    void drawItem(zoq::platform::ui::DC& dc, const zoq::platform::ui::Rect& rect,
                  unsigned state) override;

protected:
    void OnWidthCommand(unsigned id) override;
};

// The tool-bar colour picker: a chosen colour is posted to the frame as
// message 1125 (wParam the control id, lParam the colour); message 1126 opens
// the colour dialog on the current colour.
class CInkColorToolBtn : public CToolWndBtn<CInkColorButton> {
public:
    static constexpr int colorChosenMessage = 1125;  // WM_USER + 101
    static constexpr int colorDialogMessage = 1126;  // WM_USER + 102

    explicit CInkColorToolBtn(QWidget* parent = nullptr);
    void drawItem(zoq::platform::ui::DC& dc, const zoq::platform::ui::Rect& rect,
                  unsigned state) override;

    std::intptr_t OnColorChosen(unsigned long color);
    std::intptr_t OnColorDialog();

    void onColorChosen(QColor color) override { OnColorChosen(inkColorFromQColor(color)); }
    void onMoreColors() override { OnColorDialog(); }
    void onPopupClosed() override;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};
