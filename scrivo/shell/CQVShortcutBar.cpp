/*
 * Draws navigation bars with a toggle icon and decides what a click or an activation does to their
 * panes. A click on the toggle icon only flips the bar; elsewhere it goes through activateBar,
 * which opens the bar, shows the panes, moves the focus and then tells the parent. Pane heights
 * are worked out apart from the widgets: recalcPaneHeights collects the figures of the bars and
 * SharePaneHeights does the arithmetic. The rectangle that places the toggle icon also serves for
 * the click test.
 */
#include "scrivo/shell/CQVShortcutBar.h"

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "platform/ui/framework/Messages.h"
#include "platform/ui/gdi/SystemLook.h"
#include "scrivo/shell/ImageStrip.h"

namespace ui = zoq::platform::ui;

ZOQ_UI_IMPLEMENT_CREATABLE(CQVBar, zoq::platform::ui::Bar)
ZOQ_UI_IMPLEMENT_CREATABLE(CQVShortcutBar, zoq::platform::ui::ShortcutBar)

namespace {

constexpr QRgb kGreenMask = 0x00FF00;
constexpr int kToggleCellWidth = 16;
constexpr int kIconSize = 16;
constexpr int kBoldWeight = 600;
constexpr int kBoldPointSize = 10;

}  // namespace

// --- CQVBar -----------------------------------------------------------------

CQVBar::CQVBar() {
    // The strip's first cell is the open icon, the second the closed one. With fewer than two
    // cells both stay null, so GetToggleIconRect is empty and a click anywhere activates the bar.
    const std::vector<QIcon> icons = LoadIconStrip(kToggleBitmap, kToggleCellWidth, kGreenMask);
    if (icons.size() >= 2) {
        openIcon_ = icons[0];
        closedIcon_ = icons[1];
    }
    setIconAlignment(IconRight);
}

void CQVBar::setBarStyle(int kind) {
    // The old style is compared before the base class gets the new one. A bar that becomes Toggle
    // starts with the closed icon, and setToggleState swaps it only while the style is Toggle, so
    // set the style before the state.
    if (kind != barStyle()) {
        toggleIcon_ = kind == Toggle ? closedIcon_ : QIcon();
    }
    Bar::setBarStyle(kind);
}

void CQVBar::setToggleState(int state) {
    if (state != toggleState() && barStyle() == Toggle) {
        toggleIcon_ = state == 1 ? openIcon_ : closedIcon_;
    }
    Bar::setToggleState(state);
}

QRect CQVBar::placed(QSize size, int x) const {
    // Centres on the bar's height: a 16-pixel icon in a 24-pixel bar sits at y = 4, or at 5 while
    // pressed.
    QRect area(QPoint(x, (height() - size.height()) / 2), size);
    return pressed_ ? area.translated(1, 1) : area;
}

QRect CQVBar::GetToggleIconRect() const {
    if (toggleIcon_.isNull()) {
        return {};
    }
    return placed(QSize(kToggleCellWidth, kIconSize), indent() + kIconMargin);
}

QRect CQVBar::GetIconRect() const {
    if (icon().isNull()) {
        return {};
    }
    const QSize size(kIconSize, kIconSize);
    const int x = iconAlignment() == IconRight ? width() - size.width() - kIconMargin
                                               : indent() + kIconMargin;
    return placed(size, x);
}

void CQVBar::drawBar(QPainter& painter) {
    painter.fillRect(rect(), palette().button());
    if (backgroundColor().isValid()) {
        painter.fillRect(rect(), backgroundColor());
    }
    const QRect toggleRect = GetToggleIconRect();
    const QRect iconRect = GetIconRect();
    if (!toggleIcon_.isNull()) {
        toggleIcon_.paint(&painter, toggleRect);
    }
    if (!icon().isNull()) {
        icon().paint(&painter, iconRect);
    }
    QRect label = rect().adjusted(indent() + kIconMargin, 0, -kIconMargin, 0);
    // The label gives way to the icons it would run into.
    for (const QRect& taken : {toggleRect, iconRect}) {
        if (taken.isNull() || !taken.intersects(label)) {
            continue;
        }
        if (taken.left() > label.left()) {
            label.setRight(taken.left() - kIconMargin);
        } else {
            label.setLeft(taken.right() + 1 + kIconMargin);
        }
    }
    if (pressed_) {
        label.translate(1, 1);
    }
    QFont font = labelFont();
    if (auto* owner = dynamic_cast<CQVShortcutBar*>(shortcutBar()); owner && owner->boldFont()) {
        font = *owner->boldFont();
    }
    painter.setFont(font);
    painter.setPen(labelColor());
    const QString text = painter.fontMetrics().elidedText(QString::fromStdString(caption()),
                                                          Qt::ElideRight, label.width());
    painter.drawText(label, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
}

void CQVBar::mousePressEvent(QMouseEvent* event) {
    pressed_ = true;
    update();
    Bar::mousePressEvent(event);
}

void CQVBar::mouseReleaseEvent(QMouseEvent* event) {
    pressed_ = false;
    update();
    Bar::mouseReleaseEvent(event);
}

// --- pane heights -----------------------------------------------------------

std::vector<int> SharePaneHeights(const std::vector<PaneSpec>& bars, int height) {
    using ui::Bar;
    int labelSum = 0;
    int openCount = 0;
    for (const PaneSpec& bar : bars) {
        labelSum += bar.labelHeight;
        openCount += bar.kind == Bar::Toggle && bar.toggleState == 1 ? 1 : 0;
    }
    // With height 360 and three labels of 20, 300 pixels are left and evenShare is 100. Take one
    // open bar with hints 50, 100 and 120, one open without hints and one closed: the minimums add
    // up to 150, the preferred heights to 200, and 150 is spare. The first comes to 50 + 75 = 125,
    // is capped at 120 and passes on 5; the second gets 100 + 75 + 5 = 180.
    const int available = height - labelSum;
    const int count = int(bars.size());
    const int evenShare = count > 0 ? available / count : 0;
    const int openShare = openCount > 0 ? std::max(available / openCount, 1) : 1;

    struct Hints {
        int minimum;
        int preferred;
        int maximum;
        bool free;
    };
    std::vector<Hints> hints;
    long long minimumSum = 0;
    long long preferredSum = 0;
    int freeCount = 0;
    for (const PaneSpec& bar : bars) {
        Hints own{bar.minimum, bar.preferred, bar.maximum, !bar.hasHints};
        if (own.free) {
            // A bar without hints asks for an even share among all bars, closed ones included, and
            // may grow to the whole space.
            own = Hints{evenShare, evenShare, available, true};
        }
        hints.push_back(own);
        if (bar.kind == Bar::Toggle && bar.toggleState == 1) {
            minimumSum += own.minimum;
            preferredSum += own.preferred;
            freeCount += own.free ? 1 : 0;
        }
    }
    const bool fits = minimumSum <= available;
    const long long spare = available - minimumSum;

    std::vector<int> heights(bars.size(), 0);
    long long overflow = 0;
    for (std::size_t i = 0; i < bars.size(); ++i) {
        const PaneSpec& bar = bars[i];
        const Hints& own = hints[i];
        if (bar.kind == Bar::LabelOnly || (bar.kind == Bar::Toggle && bar.toggleState != 1)) {
            continue;
        }
        if (bar.kind != Bar::Toggle) {
            heights[i] = openShare;
            continue;
        }
        if (!fits) {
            // Minimums of 100 and 300 in 200 pixels shrink to 50 and 150. The test keeps a sum of
            // zero out of the division.
            heights[i] = minimumSum > 0
                             ? int(double(own.minimum) / double(minimumSum) * double(available))
                             : 0;
            continue;
        }
        long long pane = own.minimum;
        if (preferredSum > 0) {
            pane += (long long)(double(own.preferred) / double(preferredSum) * double(spare));
        }
        if (pane > own.maximum) {
            overflow += pane - own.maximum;
            pane = own.maximum;
        }
        heights[i] = int(pane);
    }
    if (overflow != 0 && freeCount > 0) {
        for (std::size_t i = 0; i < bars.size(); ++i) {
            if (hints[i].free && bars[i].kind == Bar::Toggle && bars[i].toggleState == 1) {
                // Whole-pixel division: an excess of 5 over two bars adds 2 to each and leaves one
                // pixel unused.
                heights[i] += int(overflow / freeCount);
            }
        }
    }
    for (int& pane : heights) {
        pane = std::max(pane, 0);
    }
    return heights;
}

// --- CQVShortcutBar ---------------------------------------------------------

void CQVShortcutBar::activateBar(int index) {
    // Only a closed toggle bar is flipped, since toggleBar on an open one would close it.
    if (auto* own = dynamic_cast<CQVBar*>(bar(index));
        own != nullptr && own->barStyle() == ui::Bar::Toggle && own->toggleState() == 0) {
        own->toggleBar();
    }
    ShortcutBar::activateBar(index);
    ShowPanes(index);
    if (QWidget* parent = parentWidget()) {
        // Only the low 16 bits of the index are sent, so an index of -1 arrives as 65535.
        ui::sendMessage(parent, ui::registerMessage(kActivateMessage),
                        std::uintptr_t(index) & 0xFFFFU, 0);
    }
}

void CQVShortcutBar::ShowPanes(int index) {
    for (int i = 0; i < barCount(); ++i) {
        if (QWidget* pane = bar(i)->pane()) {
            // A closed bar's pane is shown too; SharePaneHeights gives it no height.
            pane->show();
        }
    }
    const ui::Bar* active = bar(index);
    QWidget* pane = active != nullptr ? active->pane() : nullptr;
    // A nested bar may have given the focus inside this pane already.
    const QWidget* focus = QApplication::focusWidget();
    // With no focus widget at all, isAncestorOf answers false and the pane takes the focus.
    if (pane != nullptr && focus != pane && !pane->isAncestorOf(focus)) {
        pane->setFocus(Qt::OtherFocusReason);
    }
}

void CQVShortcutBar::changeEvent(QEvent* event) {
    ShortcutBar::changeEvent(event);
    if (event->type() == QEvent::PaletteChange ||
        event->type() == QEvent::ApplicationPaletteChange) {
        setLabelColor(ui::sysColor(ui::COLOR_MENUTEXT));
        setBackgroundColor(ui::sysColor(ui::COLOR_WINDOW));
    }
}

void CQVShortcutBar::initBarFont() {
    // The font is copied from the first bar, so a call with no bars leaves it unset for a later
    // call to make; once made, it is kept.
    if (barCount() < 1 || boldFont_) {
        return;
    }
    QFont font = bar(0)->labelFont();
    font.setWeight(QFont::Weight(kBoldWeight));
    // Points to pixels, with 36 as half of 72 to round: at 120 dpi, (1200 + 36) / 72 gives 17.
    font.setPixelSize((kBoldPointSize * logicalDpiY() + 36) / 72);
    boldFont_ = font;
    update();
}

std::vector<int> CQVShortcutBar::recalcPaneHeights(int available) {
    std::vector<PaneSpec> specs;
    for (int i = 0; i < barCount(); ++i) {
        const ui::Bar* each = bar(i);
        PaneSpec spec;
        spec.labelHeight = each->labelHeight();
        spec.kind = each->barStyle();
        spec.toggleState = each->toggleState();
        // Entry i must stay bar i, as the heights come back in the same order. A false answer
        // makes SharePaneHeights ignore the three figures.
        spec.hasHints = each->sizeHints(spec.minimum, spec.preferred, spec.maximum);
        specs.push_back(spec);
    }
    return SharePaneHeights(specs, available);
}

void CQVShortcutBar::onBarClicked(int index, QPoint position) {
    auto* own = dynamic_cast<CQVBar*>(bar(index));
    // The position is tested against the bar's own rectangle, so it has to be in the bar's
    // coordinates.
    if (own != nullptr && own->barStyle() == ui::Bar::Toggle &&
        own->GetToggleIconRect().contains(position)) {
        own->toggleBar();
        refreshBars();
        return;
    }
    activateBar(index);
}
