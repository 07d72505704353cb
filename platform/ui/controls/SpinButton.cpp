/*
 * Turns arrow clicks into edits of another widget's text. The position is not stored here: the
 * buddy's text is its sole home, so a step reads that text through pos(), adds one and writes it
 * back through setPos(), which clamps. Without a buddy a step changes nothing.
 */
#include "platform/ui/controls/SpinButton.h"

#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace zoq::platform::ui {

SpinButton::SpinButton(QWidget* parent)
    : QWidget(parent), up_(new QToolButton(this)), down_(new QToolButton(this)) {
    up_->setArrowType(Qt::UpArrow);
    down_->setArrowType(Qt::DownArrow);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (QToolButton* arrow : {up_, down_}) {
        arrow->setAutoRepeat(true);
        arrow->setFixedSize(18, 12);
        arrow->setFocusPolicy(Qt::NoFocus);
        layout->addWidget(arrow);
    }
    connect(up_, &QToolButton::clicked, this, [this] { step(1); });
    connect(down_, &QToolButton::clicked, this, [this] { step(-1); });
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Orders the two ends, since std::clamp in setPos() needs lower_ <= upper_. Text already in the
// buddy stays as it is until the next setPos().
void SpinButton::setRange(int lower, int upper) {
    lower_ = std::min(lower, upper);
    upper_ = std::max(lower, upper);
}

void SpinButton::setPos(int position) {
    if (buddy_ != nullptr) {
        buddy_->setText(QString::number(std::clamp(position, lower_, upper_)));
    }
}

int SpinButton::pos() const {
    bool number = false;
    const int value = buddy_ != nullptr ? buddy_->text().trimmed().toInt(&number) : 0;
    return number ? value : lower_;
}

void SpinButton::step(int delta) {
    // pos() does not clamp, setPos() does: with range 0 to 100, a typed 250 becomes 100 on either
    // arrow, and an empty edit becomes 1 on up.
    setPos(pos() + delta);
}

}  // namespace zoq::platform::ui
