/*
 * Draws buttons into an off-screen image that is then copied to the screen, and runs a colour
 * button with its drop-down grid. A click sends the control id as a command and, on a colour
 * button, then opens the popup. A release in the popup becomes a cell index for choose(), which
 * calls back into the button with a colour or a wish for more. The button owns the popup and the
 * popup points back at it, so the button must outlive it.
 */
#include "platform/ui/controls/OwnerDrawButton.h"

#include <QMouseEvent>
#include <QPainter>

#include "platform/ui/framework/CommonDialogs.h"
#include "platform/ui/framework/Guard.h"

namespace zoq::platform::ui {

ZOQ_UI_IMPLEMENT_CREATABLE(OwnerDrawButton, Window)
ZOQ_UI_IMPLEMENT_CREATABLE(ColorWellButton, OwnerDrawButton)

namespace {
constexpr int kColumns = 8;
constexpr int kCell = 18;

// The window above `widget` that takes its commands.
QWidget* commandWindow(QWidget* widget) {
    // Starts at the parent, because the button is a Window itself and would otherwise be its own
    // target.
    for (QWidget* w = widget->parentWidget(); w != nullptr; w = w->parentWidget()) {
        if (windowOf(w) != nullptr) {
            return w;
        }
    }
    return nullptr;
}
}  // namespace

// --- OwnerDrawButton ------------------------------------------------------

OwnerDrawButton::OwnerDrawButton(QWidget* parent) : QAbstractButton(parent) {
    connect(this, &QAbstractButton::clicked, this, [this] {
        // Id 0 means no command. Qt runs slots in connection order, and this connection is made
        // before the one in ColorWellButton's constructor, so the command goes out before the
        // popup opens.
        if (controlId() != 0) {
            if (QWidget* target = commandWindow(this)) {
                sendCommand(target, unsigned(controlId()));
            }
        }
    });
}

QImage OwnerDrawButton::render() {
    // At least 1 by 1, since a QImage of zero size is null and cannot be painted on.
    QImage buffer(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    buffer.fill(palette().button().color());
    DC dc(buffer, logicalDpiX(), logicalDpiY());
    unsigned state = 0;
    state |= isDown() || isChecked() ? ODS_SELECTED : 0u;
    state |= isEnabled() ? 0u : ODS_DISABLED;
    state |= hasFocus() ? ODS_FOCUS : 0u;
    runGuarded(
        "paint",
        [&] {
            drawItem(dc, Rect{0, 0, width(), height()}, state);
        },
        true);
    return buffer;
}

void OwnerDrawButton::paintEvent(QPaintEvent*) {
    const QImage buffer = render();
    QPainter(this).drawImage(0, 0, buffer);
}

void OwnerDrawButton::drawItem(DC& dc, const Rect& rect, unsigned state) {
    const QPalette& colors = palette();
    dc.fillSolidRect(rect, colors.button().color());
    if (!bitmap_.isNull()) {
        dc.drawImage(rect.left + (rect.width() - bitmap_.width()) / 2,
                     rect.top + (rect.height() - bitmap_.height()) / 2, bitmap_);
    }
    if (!icon().isNull()) {
        const QSize size = iconSize();
        dc.drawImage(rect.left + (rect.width() - size.width()) / 2,
                     rect.top + (rect.height() - size.height()) / 2,
                     icon().pixmap(size, isEnabled() ? QIcon::Normal : QIcon::Disabled).toImage());
    }
    const bool pressed = (state & ODS_SELECTED) != 0;
    const QColor light = colors.light().color();
    const QColor dark = colors.dark().color();
    // Pressing swaps the two edge colours, which makes the face look sunken. The bottom and right
    // edges come last and take the shared corners.
    dc.fillSolidRect({rect.left, rect.top, rect.right, rect.top + 1}, pressed ? dark : light);
    dc.fillSolidRect({rect.left, rect.top, rect.left + 1, rect.bottom}, pressed ? dark : light);
    dc.fillSolidRect({rect.left, rect.bottom - 1, rect.right, rect.bottom}, pressed ? light : dark);
    dc.fillSolidRect({rect.right - 1, rect.top, rect.right, rect.bottom}, pressed ? light : dark);
}

// --- PopupColorWell -------------------------------------------------------

const std::vector<QColor>& PopupColorWell::standardColors() {
    static const std::vector<QColor> colors = [] {
        std::vector<QColor> list;
        const int levels[] = {0, 128, 255};
        // Blue runs fastest, then green, then red, so index 5 is (0, 128, 255). The index is also
        // the cell's place in the grid, so reordering the list moves colours on screen.
        for (int r : levels) {
            for (int g : levels) {
                for (int b : levels) {
                    list.emplace_back(r, g, b);
                }
            }
        }
        for (int grey : {64, 96, 160, 192, 224}) {
            list.emplace_back(grey, grey, grey);
        }
        return list;  // 27 + 5 = 32 cells, 4 rows of 8
    }();
    return colors;
}

PopupColorWell::PopupColorWell(ColorWellButton* owner)
    : QWidget(nullptr, Qt::Popup), owner_(owner) {
    // Rounds up to whole rows: (32 + 7) / 8 = 4. The well is then 148 by 96 pixels, with a margin
    // of 2 around the grid and 20 for the text row.
    const int rows = int(standardColors().size() + kColumns - 1) / kColumns;
    setFixedSize(kColumns * kCell + 4, rows * kCell + 4 + 20);
}

PopupColorWell::~PopupColorWell() = default;

void PopupColorWell::choose(int index) {
    const auto& colors = standardColors();
    if (index < 0) {
        // The colour dialog is modal: the well closes first.
        hide();
        runGuarded("colour well", [&] { owner_->onMoreColors(); });
        return;
    }
    if (std::size_t(index) < colors.size()) {
        // The colour is reported before the well hides, so onColorChosen() runs ahead of
        // onPopupClosed(); for more colours the order is reversed. An index past the last colour
        // just closes the well.
        runGuarded("colour well", [&] { owner_->onColorChosen(colors[std::size_t(index)]); });
    }
    hide();
}

void PopupColorWell::onClosed() {
    owner_->onPopupClosed();
}

void PopupColorWell::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    runGuarded("colour well", [&] { onClosed(); });
}

void PopupColorWell::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    const auto& colors = standardColors();
    for (std::size_t i = 0; i < colors.size(); ++i) {
        const int x = 2 + int(i) % kColumns * kCell;
        const int y = 2 + int(i) / kColumns * kCell;
        painter.fillRect(QRect(x + 2, y + 2, kCell - 4, kCell - 4), colors[i]);
        painter.setPen(Qt::gray);
        painter.drawRect(QRect(x + 2, y + 2, kCell - 5, kCell - 5));
    }
    painter.setPen(palette().windowText().color());
    painter.drawText(QRect(0, height() - 20, width(), 20), Qt::AlignCenter, tr("More colours..."));
}

void PopupColorWell::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint() - QPoint(2, 2);
    // With the margin taken off, four rows end at y = 72, which is height() - 24; from there down
    // is the text row.
    if (p.y() >= height() - 24) {
        choose(-1);
        return;
    }
    // Tested before dividing, because integer division rounds towards zero and would put -1 into
    // column 0.
    if (p.x() < 0 || p.y() < 0 || p.x() >= kColumns * kCell) {
        hide();
        return;
    }
    // A release at (40, 25) gives p = (38, 23), so 1 * 8 + 2 = cell 10.
    choose(p.y() / kCell * kColumns + p.x() / kCell);
}

// --- ColorWellButton ------------------------------------------------------

ColorWellButton::ColorWellButton(QWidget* parent) : OwnerDrawButton(parent) {
    connect(this, &QAbstractButton::clicked, this, [this] { dropDown(); });
}

ColorWellButton::~ColorWellButton() = default;

void ColorWellButton::setColor(QColor color) {
    color_ = color;
    update();
}

void ColorWellButton::dropDown() {
    // Made on first use and then kept. Calling the virtual createPopup() from the constructor
    // would miss a derived class's override.
    if (!popup_) {
        popup_ = createPopup();
    }
    popup_->move(mapToGlobal(QPoint(0, height())));
    popup_->show();
}

std::unique_ptr<PopupColorWell> ColorWellButton::createPopup() {
    return std::make_unique<PopupColorWell>(this);
}

void ColorWellButton::onColorChosen(QColor color) {
    setColor(color);
}

void ColorWellButton::onMoreColors() {
    // An empty result keeps the current colour. A choice goes through onColorChosen(), so one
    // override sees colours from both grid and dialog.
    if (std::optional<QColor> chosen = colorDialog(color_, this)) {
        onColorChosen(*chosen);
    }
}

void ColorWellButton::onPopupClosed() {}

void ColorWellButton::drawItem(DC& dc, const Rect& rect, unsigned state) {
    OwnerDrawButton::drawItem(dc, rect, state);
    if ((state & ODS_DISABLED) != 0) {
        return;
    }
    const Rect swatch{rect.left + 3, rect.top + 3, rect.right - 3, rect.bottom - 3};
    dc.fillSolidRect(swatch, Qt::black);
    dc.fillSolidRect(swatch.inflated(-1, -1), color_);
}

}  // namespace zoq::platform::ui
