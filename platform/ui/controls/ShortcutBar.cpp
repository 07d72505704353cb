/*
 * Stacks labelled bars from top to bottom, each followed by its pane, and shares the height left
 * over among the open panes. Bars and panes are created together from runtime classes and kept in
 * bars_, whose order is the order on screen. A press on a bar looks up its index and goes through
 * onBarClicked() to activateBar(), which lays the stack out again. Changing a bar's style or
 * toggle state only repaints that bar; its pane follows at the next layoutBars() or refreshBars().
 */
#include "platform/ui/controls/ShortcutBar.h"

#include <QMouseEvent>
#include <QPainter>

#include "platform/ui/framework/Guard.h"

namespace zoq::platform::ui {

ZOQ_UI_IMPLEMENT_CREATABLE(Bar, Object)
ZOQ_UI_IMPLEMENT_CREATABLE(ShortcutBar, Window)
ZOQ_UI_IMPLEMENT_CREATABLE(PlainWindow, Window)

// --- Bar ------------------------------------------------------------------

Bar::Bar() {
    // Qt then does not erase the bar before painting, so drawBar() has to fill the whole rectangle
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

ShortcutBar* Bar::shortcutBar() const {
    return dynamic_cast<ShortcutBar*>(parentWidget());
}

void Bar::setIndent(int pixels) {
    indent_ = pixels;
    update();
}

void Bar::setBarStyle(int kind) {
    kind_ = kind;
    update();
}

void Bar::setToggleState(int state) {
    toggleState_ = state;
    update();
}

int Bar::toggleBar() {
    if (kind_ != Toggle) {
        return 0;
    }
    // Any state other than 1 counts as closed and becomes 1. The returned 0 can thus mean either
    // just closed or not a toggle bar.
    setToggleState(toggleState_ == 1 ? 0 : 1);
    return toggleState_;
}

void Bar::setIcon(const QIcon& icon, int alignment) {
    icon_ = icon;
    iconAlignment_ = alignment;
    update();
}

void Bar::setIconAlignment(int alignment) {
    iconAlignment_ = alignment;
    update();
}

void Bar::setLabelColor(QColor color) {
    labelColor_ = color;
    update();
}

void Bar::setBackgroundColor(QColor color) {
    backgroundColor_ = color;
    update();
}

void Bar::setLabelFont(const QFont& font) {
    labelFont_ = font;
    update();
}

void Bar::setSizeHints(int minimum, int preferred, int maximum) {
    minimum_ = minimum;
    preferred_ = preferred;
    maximum_ = maximum;
}

bool Bar::sizeHints(int& minimum, int& preferred, int& maximum) const {
    minimum = minimum_;
    preferred = preferred_;
    maximum = maximum_;
    // The three values are written in either case; the answer tells whether at least one of them
    // is a real size, 1 or more.
    return minimum_ >= 1 || preferred_ >= 1 || maximum_ >= 1;
}

bool Bar::isPaneOpen() const {
    if (kind_ == LabelOnly) {
        return false;
    }
    return kind_ != Toggle || toggleState_ == 1;
}

void Bar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    runGuarded(
        "paint", [&] { drawBar(painter); }, true);
}

void Bar::drawBar(QPainter& painter) {
    painter.fillRect(rect(), palette().button());
    if (backgroundColor_.isValid()) {
        painter.fillRect(rect(), backgroundColor_);
    }
    QRect label = rect().adjusted(indent_ + 4, 0, -4, 0);
    if (!icon_.isNull()) {
        const int size = std::min(16, height());
        const int x = iconAlignment_ == IconRight ? width() - size - 4 : indent_ + 4;
        const QRect iconRect(x, (height() - size) / 2, size, size);
        icon_.paint(&painter, iconRect);
        // The label gives up the icon's side plus a gap. In a bar 200 wide and 20 high, an icon on
        // the right starts at 180 and the label ends at 176.
        if (iconAlignment_ == IconRight) {
            label.setRight(iconRect.left() - 4);
        } else {
            label.setLeft(iconRect.right() + 4);
        }
    }
    painter.setFont(labelFont());
    painter.setPen(labelColor_);
    const QString text = painter.fontMetrics().elidedText(QString::fromStdString(caption_),
                                                          Qt::ElideRight, label.width());
    painter.drawText(label, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
}

void Bar::mousePressEvent(QMouseEvent* event) {
    if (ShortcutBar* owner = shortcutBar()) {
        // Looked up on each press, because removing a bar shifts the indexes of those after it.
        const int index = owner->indexOf(this);
        const QPoint position = event->position().toPoint();
        runGuarded("bar click", [&] { owner->onBarClicked(index, position); });
    }
}

// --- ShortcutBar ----------------------------------------------------------

ShortcutBar::ShortcutBar() : barClass_(&Bar::classObject) {}
ShortcutBar::~ShortcutBar() = default;

void ShortcutBar::setBarClass(const RuntimeClass& barClass) {
    // Other classes are ignored and the former choice stays. Only bars added later are affected,
    // and since the address is kept, the class object must outlive this control.
    if (barClass.isDerivedFrom(Bar::classObject)) {
        barClass_ = &barClass;
    }
}

Bar* ShortcutBar::addBar(const RuntimeClass& paneClass, std::string_view caption,
                         CreateContext* context, int barId) {
    std::unique_ptr<Object> object = barClass_->createObject();
    auto* bar = dynamic_cast<Bar*>(object.get());
    if (bar == nullptr) {
        return nullptr;
    }
    // From here the Qt parent owns the bar. Until the cast has succeeded the unique_ptr keeps it,
    // so an object of the wrong kind is destroyed on return.
    static_cast<void>(object.release());
    bar->setParent(this);  // the shortcut bar owns its bars
    bar->id_ = barId;
    bar->caption_ = std::string(caption);
    bar->setBackgroundColor(background_);
    Window* pane = createWindow(paneClass, this, barId, context);
    if (pane == nullptr) {
        bar->deleteLater();
        return nullptr;
    }
    bar->pane_ = pane->widget();
    bars_.push_back(bar);
    // setParent() leaves a widget hidden, so the bar needs an explicit show(). The pane is shown
    // too, but layoutBars() hides it again if it gets no height.
    bar->show();
    bar->pane_->show();
    layoutBars();
    return bar;
}

void ShortcutBar::removeBar(int index) {
    Bar* removed = bar(index);
    if (removed == nullptr) {
        return;
    }
    bars_.erase(bars_.begin() + index);
    // Removing a bar destroys its pane with it.
    if (removed->pane_ != nullptr) {
        // Hidden at once but destroyed only when control is back in the event loop, so a click
        // handler may remove the very bar whose event is still running.
        removed->pane_->hide();
        removed->pane_->deleteLater();
    }
    removed->hide();
    removed->deleteLater();
    if (active_ >= barCount()) {
        active_ = -1;
    }
    layoutBars();
}

Bar* ShortcutBar::bar(int index) const {
    // Null for an index out of range, including the -1 of indexOf(); removeBar() and activateBar()
    // rely on this as their range check.
    return index >= 0 && index < barCount() ? bars_[std::size_t(index)] : nullptr;
}

int ShortcutBar::indexOf(const Bar* wanted) const {
    for (int i = 0; i < barCount(); ++i) {
        if (bars_[std::size_t(i)] == wanted) {
            return i;
        }
    }
    return -1;
}

Bar* ShortcutBar::barOfPane(const QWidget* pane) const {
    for (Bar* candidate : bars_) {
        if (candidate->pane_ == pane) {
            return candidate;
        }
    }
    return nullptr;
}

void ShortcutBar::activateBar(int index) {
    if (bar(index) == nullptr) {
        return;
    }
    active_ = index;
    layoutBars();
}

void ShortcutBar::onBarClicked(int index, QPoint) {
    activateBar(index);
}

void ShortcutBar::setBackgroundColor(QColor color) {
    // Kept as well as passed on, because addBar() gives it to later bars.
    background_ = color;
    for (Bar* each : bars_) {
        each->setBackgroundColor(color);
    }
    update();
}

void ShortcutBar::setLabelColor(QColor color) {
    for (Bar* each : bars_) {
        each->setLabelColor(color);
    }
}

void ShortcutBar::initBarFont() {}

std::vector<int> ShortcutBar::recalcPaneHeights(int available) {
    int open = 0;
    // Labels are paid for first, open or not, and the rest is split evenly. With 300 pixels, three
    // labels of 20 and two open panes, each pane gets 240 / 2 = 120. Division remainders stay
    // unused at the bottom, and when labels alone exceed the height every pane gets 0.
    for (Bar* each : bars_) {
        available -= each->labelHeight();
        open += each->isPaneOpen() ? 1 : 0;
    }
    std::vector<int> heights;
    for (Bar* each : bars_) {
        heights.push_back(each->isPaneOpen() && open > 0 ? std::max(available, 0) / open : 0);
    }
    return heights;
}

void ShortcutBar::layoutBars() {
    const std::vector<int> heights = recalcPaneHeights(height());
    int y = 0;
    for (std::size_t i = 0; i < bars_.size(); ++i) {
        Bar* each = bars_[i];
        each->setGeometry(0, y, width(), each->labelHeight());
        y += each->labelHeight();
        // A list shorter than bars_ counts as 0 for the missing entries, and a pane of height 0 is
        // hidden.
        const int paneHeight = i < heights.size() ? heights[i] : 0;
        if (each->pane_ != nullptr) {
            each->pane_->setGeometry(0, y, width(), paneHeight);
            each->pane_->setVisible(paneHeight > 0);
        }
        y += paneHeight;
    }
}

void ShortcutBar::refreshBars() {
    layoutBars();
    update();
    for (Bar* each : bars_) {
        if (each->pane_ != nullptr) {
            each->pane_->update();
        }
    }
}

void ShortcutBar::resizeEvent(QResizeEvent*) {
    layoutBars();
}

void ShortcutBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), background_);
}

}  // namespace zoq::platform::ui
