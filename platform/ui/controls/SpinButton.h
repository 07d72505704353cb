#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

// Up and down arrows bound to an edit that holds a whole number. The arrows
// step the edit's number within the range; the edit itself takes any text,
// so a dialog can check what was typed (a spin box would refuse it).
namespace zoq::platform::ui {

class SpinButton : public QWidget {
public:
    explicit SpinButton(QWidget* parent = nullptr);

    // The edit the arrows change; null detaches.
    void setBuddy(QLineEdit* buddy) { buddy_ = buddy; }
    QLineEdit* buddy() const { return buddy_; }
    void setRange(int lower, int upper);
    int lower() const { return lower_; }
    int upper() const { return upper_; }
    // Writes the number into the buddy, clamped to the range.
    void setPos(int position);
    // The buddy's number, or the lower end when it holds none.
    int pos() const;

    // One step up (+1) or down (-1), as the arrows do.
    void step(int delta);

private:
    QLineEdit* buddy_ = nullptr;
    QToolButton* up_;
    QToolButton* down_;
    int lower_ = 0;
    int upper_ = 100;
};

}  // namespace zoq::platform::ui
