#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QImage>
#include <memory>

#include "platform/ui/framework/Window.h"
#include "platform/ui/gdi/DC.h"

// Buttons that draw themselves. OwnerDrawButton paints through drawItem()
// with a device context over a back buffer and the owner-draw state bits;
// a click sends the button's control id as a command to the nearest window
// above it. ColorWellButton shows a colour and drops down a PopupColorWell:
// a grid of colours and a "more colours" choice that opens the colour dialog.
namespace zoq::platform::ui {

enum : unsigned { ODS_SELECTED = 0x1, ODS_DISABLED = 0x4, ODS_FOCUS = 0x10 };

class OwnerDrawButton : public QAbstractButton, public Window {
    ZOQ_UI_DECLARE_CLASS(OwnerDrawButton)

public:
    explicit OwnerDrawButton(QWidget* parent = nullptr);
    QWidget* widget() override { return this; }
    using Window::create;  // not QWidget::create

    // The picture set on the button (an icon is QAbstractButton::setIcon).
    void setBitmap(const QImage& bitmap) {
        bitmap_ = bitmap;
        update();
    }
    const QImage& bitmap() const { return bitmap_; }

    // Draws the button; base: a plain raised or sunken face with the icon centred.
    virtual void drawItem(DC& dc, const Rect& rect, unsigned state);

    // The current picture of the button, as painting makes it (tests).
    QImage render();

protected:
    void paintEvent(QPaintEvent* event) override;
    QSize sizeHint() const override { return {24, 22}; }

private:
    QImage bitmap_;
};

class ColorWellButton;

class PopupColorWell : public QWidget {
public:
    explicit PopupColorWell(ColorWellButton* owner);
    ~PopupColorWell() override;

    static const std::vector<QColor>& standardColors();
    // Picks cell `index` of the grid (as a click does); -1 is "more colours".
    void choose(int index);

protected:
    // Base: tells the owner button that the well closed.
    virtual void onClosed();
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    ColorWellButton* owner_;
};

class ColorWellButton : public OwnerDrawButton {
    ZOQ_UI_DECLARE_CLASS(ColorWellButton)

public:
    explicit ColorWellButton(QWidget* parent = nullptr);
    ~ColorWellButton() override;

    QColor color() const { return color_; }
    void setColor(QColor color);

    // Opens the popup well below the button.
    void dropDown();
    PopupColorWell* popup() const { return popup_.get(); }

    // Base: takes the colour.
    virtual void onColorChosen(QColor color);
    // Base: the colour dialog on the current colour; a chosen colour is taken.
    virtual void onMoreColors();
    // Base: nothing.
    virtual void onPopupClosed();

    void drawItem(DC& dc, const Rect& rect, unsigned state) override;

protected:
    // The popup this button drops down; programs return their own kind.
    virtual std::unique_ptr<PopupColorWell> createPopup();

private:
    QColor color_ = Qt::black;
    std::unique_ptr<PopupColorWell> popup_;
};

}  // namespace zoq::platform::ui
