/*
 * Draws the ink colour button and runs the width picker built on it. The bar height in the base
 * class doubles as the ink width, so a width set by dialog data or by a menu command goes through
 * setBarHeight, which stores it and repaints. A click builds a temporary owner-drawn menu whose
 * items carry command ids; the chosen id comes back through the command range bound in the
 * constructor and is turned into a width again. Ids and widths are tied by id = firstWidthCommand
 * + width - 1.
 */
#include "profile/inkpickers/CInkButton.h"

#include <QPalette>
#include <array>

#include "platform/ui/framework/DataExchange.h"
#include "platform/ui/framework/Menu.h"

using zoq::platform::ui::DC;
using zoq::platform::ui::Rect;

// 0xFF8000 gives red 0, green 128, blue 255; bits above the low 24 are ignored.
QColor inkColorToQColor(unsigned long color) {
    return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                  static_cast<int>((color >> 16) & 0xFF));
}

// Alpha is dropped and the top byte stays zero. Each channel is widened before its shift so the
// whole sum is done in unsigned long.
unsigned long inkColorFromQColor(const QColor& color) {
    return static_cast<unsigned long>(color.red()) |
           (static_cast<unsigned long>(color.green()) << 8) |
           (static_cast<unsigned long>(color.blue()) << 16);
}

// --- CInkButton -------------------------------------------------------------

CInkButton::CInkButton(QWidget* parent) : OwnerDrawButton(parent) {}

void CInkButton::SetColor(unsigned long color) {
    color_ = color;
    update();
}

void CInkButton::setBarHeight(int height) {
    barHeight_ = height;
    // From here on resizeEvent leaves the height alone; without the flag a layout change would
    // overwrite the chosen width.
    heightSet_ = true;
    update();
}

void CInkButton::resizeEvent(QResizeEvent* event) {
    OwnerDrawButton::resizeEvent(event);
    // Until a value is set, the bar fills the swatch less a pixel each side.
    if (!heightSet_) {
        // A button 20 high has a swatch of 16, so the bar becomes 14. The lower limit of 1 covers
        // buttons too small to hold a swatch.
        barHeight_ = std::max(1, swatchRect(Rect{0, 0, width(), height()}).height() - 2);
    }
}

Rect CInkButton::swatchRect(const Rect& rect) {
    // The 13 pixels kept free on the right hold the separator and the arrow that drawItem paints
    // there.
    return Rect{rect.left + 3, rect.top + 2, rect.right - 13, rect.bottom - 2};
}

void CInkButton::drawItem(DC& dc, const Rect& rect, unsigned state) {
    OwnerDrawButton::drawItem(dc, rect, state);
    const QPalette& colors = palette();
    // The drop-down arrow: 5 wide, 3 high, pointing down.
    const int arrowTop = rect.top + (rect.height() - 3) / 2;
    // Each row loses a pixel at both ends, giving widths 5, 3 and 1.
    for (int row = 0; row < 3; ++row) {
        dc.fillSolidRect(
            Rect{rect.right - 7 + row, arrowTop + row, rect.right - 2 - row, arrowTop + row + 1},
            Qt::black);
    }
    // A dark line beside a light one looks like an engraved groove between swatch and arrow.
    dc.fillSolidRect(Rect{rect.right - 10, rect.top + 2, rect.right - 9, rect.bottom - 2},
                     colors.dark().color());
    dc.fillSolidRect(Rect{rect.right - 9, rect.top + 2, rect.right - 8, rect.bottom - 2},
                     colors.light().color());
    // A disabled button keeps its arrow and groove but shows neither ink colour nor focus frame.
    if ((state & zoq::platform::ui::ODS_DISABLED) != 0) {
        return;
    }
    Rect swatch = swatchRect(rect);
    // The 4 leaves room around the bar. With a swatch of 16 and a bar of 4, shift is (16 - 4 - 4)
    // / 2 = 4, so the black box is 8 high and the colour inside it 6. Bars of 12 or more fill the
    // swatch.
    if (barHeight_ < swatch.height() - 4) {
        const int shift = (swatch.height() - barHeight_ - 4) / 2;
        swatch = swatch.inflated(0, -shift);
    }
    dc.fillSolidRect(swatch, Qt::black);
    dc.fillSolidRect(swatch.inflated(-1, -1), inkColorToQColor(color_));
    if ((state & zoq::platform::ui::ODS_FOCUS) != 0) {
        dc.frameRect(rect.inflated(-1, -1), zoq::platform::ui::Brush{false, Qt::darkGray});
    }
}

// --- CInkWidthButton::CInkWidthMenu ----------------------------------------

CInkWidthButton::CInkWidthMenu::CInkWidthMenu()
    : menu_(std::make_unique<zoq::platform::ui::Menu>()) {}

// Defined here, where Menu is a complete type; the header only forward-declares it, and unique_ptr
// needs the full type to delete it.
CInkWidthButton::CInkWidthMenu::~CInkWidthMenu() = default;

void CInkWidthButton::CInkWidthMenu::AppendWidthItem(unsigned id, std::uintptr_t width) {
    // The callbacks keep this object's address, so the menu may only be shown while the object
    // lives. The width travels as item data and reaches DrawItem as the pen width.
    menu_->appendOwnerDrawItem(
        id, width,
        zoq::platform::ui::OwnerDrawItem{
            [this, id](std::uintptr_t) { return MeasureItem(id); },
            [this, id](DC& dc, const Rect& rect, unsigned state, std::uintptr_t data) {
                DrawItem(dc, rect, state, id, data);
            }});
}

QSize CInkWidthButton::CInkWidthMenu::MeasureItem(unsigned id) const {
    // Only the text item has a height of its own, and only once its text is set; other items use
    // the fixed size.
    if (id != textId_ || text_.empty()) {
        return {itemWidth_, itemHeight_};
    }
    // DT_CALCRECT measures without painting, so a one-pixel image is enough to get a drawing
    // context.
    QImage scratch(1, 1, QImage::Format_RGB32);
    DC dc(scratch);
    Rect bounds{0, 0, itemWidth_, 0};
    const int height = dc.drawText(text_, bounds,
                                   zoq::platform::ui::DT_CALCRECT | zoq::platform::ui::DT_CENTER |
                                       zoq::platform::ui::DT_WORDBREAK);
    // The extra 4 makes up for the 2 pixels DrawItem insets the text at top and bottom.
    return {itemWidth_, height + 4};
}

void CInkWidthButton::CInkWidthMenu::DrawItem(DC& dc, const Rect& rect, unsigned state, unsigned id,
                                              std::uintptr_t data) const {
    const QPalette palette;
    if ((state & zoq::platform::ui::ODS_SELECTED) != 0) {
        // A raised push button.
        dc.fillSolidRect(rect, palette.button().color());
        dc.fillSolidRect(Rect{rect.left, rect.top, rect.right, rect.top + 1},
                         palette.light().color());
        dc.fillSolidRect(Rect{rect.left, rect.top, rect.left + 1, rect.bottom},
                         palette.light().color());
        dc.fillSolidRect(Rect{rect.left, rect.bottom - 1, rect.right, rect.bottom},
                         palette.dark().color());
        dc.fillSolidRect(Rect{rect.right - 1, rect.top, rect.right, rect.bottom},
                         palette.dark().color());
    } else {
        dc.fillSolidRect(rect, palette.button().color());
    }
    // Two separate marks: the selected state raises the background, while the item matching
    // current_ gets the highlighted text colour.
    const QColor color =
        id == current_ ? palette.highlightedText().color() : palette.buttonText().color();
    if (id == textId_ && !text_.empty()) {
        Rect textRect = rect.inflated(-2, -2);
        dc.setTextColor(color);
        dc.setBkMode(zoq::platform::ui::TRANSPARENT);
        dc.drawText(text_, textRect,
                    zoq::platform::ui::DT_CENTER | zoq::platform::ui::DT_WORDBREAK);
        return;
    }
    const int w = rect.width();
    const int h = rect.height();
    // End points and control points of one S-shaped curve. An 80 by 20 item at the origin gives
    // (15,10), (40,4), (40,16), (65,10).
    const std::array<QPoint, 4> curve{
        QPoint(rect.left + 15, rect.top + h / 2), QPoint(rect.left + w / 2, rect.top + 4),
        QPoint(rect.right - w / 2, rect.bottom - 4), QPoint(rect.right - 15, rect.bottom - h / 2)};
    // Item data of 0 is drawn one pixel wide.
    const int width = data != 0 ? static_cast<int>(data) : 1;
    const auto old =
        dc.selectPen(zoq::platform::ui::Pen{zoq::platform::ui::PS_SOLID, width, color});
    dc.polyBezier(curve);
    // The context belongs to the caller, so its previous pen goes back.
    dc.selectPen(old);
}

QImage CInkWidthButton::CInkWidthMenu::RenderItem(unsigned id, std::uintptr_t data,
                                                  bool selected) const {
    // Uses the same measuring and drawing methods as the menu callbacks, so the image follows any
    // change to them.
    const QSize size = MeasureItem(id);
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    DC dc(image);
    DrawItem(dc, Rect{0, 0, size.width(), size.height()},
             selected ? zoq::platform::ui::ODS_SELECTED : 0u, id, data);
    return image;
}

// --- CInkWidthButton --------------------------------------------------------

CInkWidthButton::CInkWidthButton(QWidget* parent) : CInkButton(parent) {
    connect(this, &QAbstractButton::clicked, this, [this] { ShowWidthMenu(); });
    // The lambda makes a virtual call, so a derived picker's OnWidthCommand gets these ids too.
    onCommandRange(firstWidthCommand, lastWidthCommand,
                   [this](unsigned id) { OnWidthCommand(id); });
}

void CInkWidthButton::SetInkWidth(int width) {
    setBarHeight(width);
}

void CInkWidthButton::OnWidthCommand(unsigned id) {
    // Command 3904 gives 3904 - 3900 + 1 = 5. The subtraction is unsigned and relies on ids not
    // below firstWidthCommand, which the bound range ensures.
    SetInkWidth(static_cast<int>(id - firstWidthCommand) + 1);
}

void CInkWidthButton::ShowWidthMenu() {
    CInkWidthMenu menu;
    // Width 5 marks item 3904. Width 16 maps to 3915, which has no menu item, so nothing is
    // marked.
    menu.SetCurrentItem(static_cast<unsigned>(GetInkWidth()) + firstWidthCommand - 1);
    menu.SetItemSize(width(), 20);
    for (int width = 1; width <= menuWidths; ++width) {
        menu.AppendWidthItem(firstWidthCommand + static_cast<unsigned>(width) - 1,
                             static_cast<std::uintptr_t>(width));
    }
    // Opens one pixel below the button's bottom edge, with this button passed as the target whose
    // command range handles the choice.
    menu.menu().track(0, mapToGlobal(QPoint(0, height() + 1)), this);
}

void DDX_InkWidth(zoq::platform::ui::DataExchange& dx, CInkWidthButton* button, int& width) {
    if (button == nullptr) {
        return;
    }
    // Saving copies from button to variable, loading the other way; with a null button the
    // variable keeps its value.
    if (dx.saving()) {
        width = button->GetInkWidth();
    } else {
        button->SetInkWidth(width);
    }
}
