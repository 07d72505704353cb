#include "recognition/penapi/pages/WordSpacesDialog.h"

#include <QAbstractButton>
#include <QLabel>
#include <QSlider>

#include "platform/ui/framework/CommonDialogs.h"

namespace zoq::rec::vorn::pages {

namespace ui = platform::ui;

namespace {

constexpr int kMinimum = 1;
constexpr int kMaximum = 200;
constexpr int kTicks = 20;
// Sample pixels per unit of spacing: the samples stay inside their frame at
// the largest spacing.
constexpr double kScale = 0.4;

}  // namespace

WordSpacesDialog::WordSpacesDialog(std::optional<WordSpaces> spaces, const QString& root,
                                   QWidget* parent)
    : Dialog(kWordSpacesTemplate, parent), spaces_(spaces) {
    setTemplateRoot(root);
}

bool WordSpacesDialog::onInitDialog() {
    Dialog::onInitDialog();
    if (!spaces_) {
        endDialog(ui::IDCANCEL);
        return true;
    }
    const int values[] = {int(spaces_->horizontal), int(spaces_->vertical)};
    for (int i = 0; i < 2; ++i) {
        auto* slider = control<QSlider>(i == 0 ? kHorizontalSlider : kVerticalSlider);
        if (slider == nullptr) {
            continue;
        }
        slider->setRange(kMinimum, kMaximum);
        slider->setTickInterval(kTicks);
        slider->setTickPosition(QSlider::TicksBelow);
        // Down is wider, as the samples below it move.
        slider->setInvertedAppearance(i == 1);
        slider->setValue(values[i]);
        onNotify(ui::controlIdOf(slider), ui::Notify::Changed, [this] { showSpaces(); });
    }
    // OK and Cancel side by side, centred at the bottom.
    auto* ok = control<QAbstractButton>(ui::IDOK);
    auto* cancel = control<QAbstractButton>(ui::IDCANCEL);
    if (ok != nullptr && cancel != nullptr && ok->parentWidget() != nullptr) {
        const int gap = 10;
        const int width = ok->width() + gap + cancel->width();
        const int left = (ok->parentWidget()->width() - width) / 2;
        ok->move(left, ok->y());
        cancel->move(left + ok->width() + gap, ok->y());
    }
    showSpaces();
    return true;
}

void WordSpacesDialog::showSpaces() {
    const auto* horizontal = control<QSlider>(kHorizontalSlider);
    const auto* vertical = control<QSlider>(kVerticalSlider);
    if (horizontal == nullptr || vertical == nullptr) {
        return;
    }
    const int x = horizontal->value();
    const int y = vertical->value();
    if (auto* text = control<QLabel>(kHorizontalText)) {
        text->setNum(x);
    }
    if (auto* text = control<QLabel>(kVerticalText)) {
        text->setNum(y);
    }
    // The first sample stays; the others sit right of it, below it and
    // diagonally, at the chosen spaces.
    const QWidget* first = control(kFirstSample);
    if (first == nullptr) {
        return;
    }
    const int dx = first->width() + int(x * kScale);
    const int dy = first->height() + int(y * kScale);
    const QPoint offsets[] = {{dx, 0}, {0, dy}, {dx, dy}};
    for (int i = 0; i < 3; ++i) {
        if (QWidget* sample = control(kFirstSample + 1 + i)) {
            sample->move(first->pos() + offsets[i]);
        }
    }
}

void WordSpacesDialog::onOK() {
    const auto* horizontal = control<QSlider>(kHorizontalSlider);
    const auto* vertical = control<QSlider>(kVerticalSlider);
    if (horizontal != nullptr && vertical != nullptr) {
        spaces_ = WordSpaces{unsigned(horizontal->value()), unsigned(vertical->value())};
    }
    endDialog(ui::IDOK);
}

}  // namespace zoq::rec::vorn::pages
