#pragma once

#include <QColor>
#include <QPoint>
#include <optional>

#include "platform/ui/controls/OwnerDrawButton.h"

// The program's push button for icons and bitmaps. It draws the picture
// centred and either a classic raised border or, in flat mode, a border shown
// only while the mouse rests on it (tracked by timer 50) or while it is
// pressed. Enter on the focused button clicks it.
class CQVButton : public zoq::platform::ui::OwnerDrawButton {
public:
    static constexpr unsigned kHoverTimer = 50;
    static constexpr int kHoverPeriod = 50;  // ms
    enum State : int { Normal = 0, Pressed = 1, Hot = 2 };

    explicit CQVButton(QWidget* parent = nullptr);
    ~CQVButton() override;

    void SetFlat(bool flat) { flat_ = flat; }
    bool IsFlat() const { return flat_; }
    bool IsHot() const { return hot_; }
    // The face colour behind the picture; none: the system's button face.
    void SetBackgroundColor(std::optional<QColor> color) { background_ = color; }
    // While locked every drawing uses `state`; unlocked, drawings record theirs.
    void SetStateLock(bool locked, int state = Normal);
    int GetStoredState() const { return storedState_; }
    // The part of the bitmap to draw; an empty rectangle draws all of it.
    void SetSourceRect(const zoq::platform::ui::Rect& rect) { source_ = rect; }

    void drawItem(zoq::platform::ui::DC& dc, const zoq::platform::ui::Rect& rect,
                  unsigned state) override;
    virtual void DrawIcon(zoq::platform::ui::DC& dc, const QIcon& icon,
                          const zoq::platform::ui::Rect& rect);
    virtual void DrawBitmap(zoq::platform::ui::DC& dc, const zoq::platform::ui::Rect& rect,
                            bool pressed);
    virtual void DrawButton(zoq::platform::ui::DC& dc, const zoq::platform::ui::Rect& rect,
                            int state);

    // Hover tracking, one timer tick.
    void OnTimer(unsigned id);
    bool preTranslateKey(QKeyEvent& event) override;

protected:
    // Where the mouse is, in screen coordinates (tests script it).
    virtual QPoint CursorPos() const;

    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool hot_ = false;
    bool pressed_ = false;
    std::optional<QColor> background_;
    bool stateLocked_ = false;
    int storedState_ = Normal;
    bool flat_ = false;
    zoq::platform::ui::Rect source_;
};
